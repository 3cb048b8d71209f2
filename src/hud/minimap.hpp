#pragma once
// The 168 x 168 top-down picture of the world in the HUD's bottom-right corner.

#include <cstdint>

#include "hud/hud_canvas.hpp"
#include "sim/game_state.hpp"

namespace thornmere {

inline constexpr int32_t MINIMAP_SIZE = 168;
// Types the terrain sampling looks through (bit t for type t < 32): Air, both leaves,
// bush leaves, berries, both flowers, stems. Types above 31 are never skipped.
inline constexpr uint32_t MINIMAP_SKIP_TYPES = 0x983C0001u;

constexpr bool minimap_skips(uint8_t type) {
    return type < 32 && ((MINIMAP_SKIP_TYPES >> type) & 1u) != 0;
}

// Colour of a column whose top (non-skipped) voxel at height y has the given type.
uint32_t minimap_color(const VoxelGrid& grid, int32_t x, int32_t y, int32_t z, uint8_t type);

// Frame, terrain, markers and camera box; stores the picture rectangle in the canvas.
void draw_minimap(HudCanvas& canvas, const GameState& game, float camera_x, float camera_z);

}  // namespace thornmere
