// Placeholder until the window layer lands.
#include "main/app_state.hpp"

namespace thornmere {

void configure_surface(WindowSurface&, const SurfaceConfig&) {}

}  // namespace thornmere
