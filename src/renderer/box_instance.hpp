#pragma once
// Box instances: everything in the world that is not a voxel is drawn as instanced boxes.

#include <array>
#include <cstdint>
#include <vector>

#include "voxel_grid/building_kind.hpp"

namespace thornmere {

struct GameState;

// One box instance, 48 bytes, laid out as the shader's per-instance attributes.
struct BoxInstIn {
    float center_yaw[4];     // world centre xyz, yaw about +Y in radians
    float size_emissive[4];  // edge lengths xyz, emissive strength
    float color_alpha[4];    // display (sRGB) colour, alpha (< 0.99: unlit, translucent)
};
static_assert(sizeof(BoxInstIn) == 48);

// The placement ghost of one frame.
struct PlacementPreview {
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;
    BuildingKind kind{};
    bool valid = false;
};

// A blueprint voxel's offset from the building's origin, as the ghost draws it.
struct GhostCell {
    int32_t dx = 0;
    int32_t dy = 0;
    int32_t dz = 0;
};

// The two lists rebuilt every frame; kept across frames so their storage is reused.
struct BoxLists {
    std::vector<BoxInstIn> opaque;
    std::vector<BoxInstIn> translucent;

    // Frame-to-frame scratch: the selected ids, sorted, so the marker test is a binary search
    // however many villagers a drag selected.
    std::vector<uint32_t> sorted_selection;
    // The ghost's sampled blueprint cells per kind, generated the first time the kind is
    // previewed: running a blueprint generator every frame would dominate the list build.
    std::array<std::vector<GhostCell>, BUILDING_KIND_COUNT> ghost_cells;
    std::array<bool, BUILDING_KIND_COUNT> ghost_cached{};
};

// Rebuilds both lists from the game state. `time` is the renderer's animation clock.
void build_box_lists(BoxLists& lists, const GameState& game, const PlacementPreview* preview, float time);

}  // namespace thornmere
