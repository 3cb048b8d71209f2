#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "main/command_line.hpp"
#include "voxel_grid/orbit_camera.hpp"

namespace thornmere {

// The whole program: reads the command line and runs one mode. Returns the exit status.
int app_main(int argc, char** argv);

// The windowed game until the player closes the window: exit status 0, nothing saved.
int run_windowed_game(bool demo);

// The fixed camera of the screenshot mode.
OrbitCamera screenshot_camera(bool demo);

// Builds and advances a game, renders one frame off screen with the HUD and writes the PNG.
// Returns only on success; every failure is fatal.
void run_screenshot_mode(const ShotRequest& shot, bool demo);

}  // namespace thornmere
