#pragma once

#include <optional>
#include <string>

#include "renderer/renderer.hpp"

namespace thornmere {

// Renders one frame off screen at the renderer's size and format and writes it as an RGBA
// PNG. Returns an error text on failure.
std::optional<std::string> save_screenshot(Renderer& renderer, const std::string& path, const OrbitCamera& camera,
                                           GameState& game);

// Renders one frame into an off-screen target and reads it back as tight RGBA rows, top row
// first, every alpha 255 (what save_screenshot encodes).
std::vector<uint8_t> render_to_pixels(Renderer& renderer, const OrbitCamera& camera, GameState& game);

}  // namespace thornmere
