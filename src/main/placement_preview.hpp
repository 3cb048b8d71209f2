#pragma once
// The ghost of the building the player is about to place, recomputed every frame.

#include <cstdint>
#include <optional>

#include "main/app_state.hpp"
#include "renderer/box_instance.hpp"

namespace thornmere {

// Where a building of `kind` goes when placed at the picked ground point (x, z): the cursor's
// column, and the origin (the footprint's corner of least x and z) half the footprint before
// it, so the column is the centre of the odd footprint. A placing click and the ghost both
// use this one rule, so the ghost stands exactly where the click builds.
struct PlacementSpot {
    int32_t column_x = 0;
    int32_t column_z = 0;
    int32_t origin_x = 0;
    int32_t origin_z = 0;
};
PlacementSpot placement_spot(BuildingKind kind, float x, float z);

// None unless a building kind is selected and the cursor is not over the HUD.
std::optional<PlacementPreview> compute_placement_preview(const AppState& app);

}  // namespace thornmere
