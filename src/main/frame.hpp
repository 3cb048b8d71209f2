#pragma once
// One frame of the windowed game, run on every redraw request.

#include "main/app_state.hpp"

namespace thornmere {

void run_frame(AppState& app);

}  // namespace thornmere
