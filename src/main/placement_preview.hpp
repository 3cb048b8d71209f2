#pragma once
// The ghost of the building the player is about to place, recomputed every frame.

#include <optional>

#include "main/app_state.hpp"
#include "renderer/box_instance.hpp"

namespace thornmere {

// None unless a building kind is selected and the cursor is not over the HUD.
std::optional<PlacementPreview> compute_placement_preview(const AppState& app);

}  // namespace thornmere
