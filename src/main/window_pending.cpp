// Placeholder until the window layer lands.
#include "main/app_state.hpp"
#include "main/frame.hpp"

namespace thornmere {

void configure_surface(WindowSurface&, const SurfaceConfig&) {}

}  // namespace thornmere

namespace thornmere {

void run_frame(AppState&) {}

}  // namespace thornmere
