#pragma once
// The two questions the input handler asks of the last painted frame.

#include "hud/game_action.hpp"
#include "hud/hud_canvas.hpp"

namespace thornmere {

// True when a cursor at window position (x, y) is over the interface: the top and bottom
// bands, the minimap picture, or a click region.
bool point_over_hud(const HudCanvas& canvas, float x, float y);

// The action of a left click at (x, y): a minimap jump, the action of the last registered
// region containing the point, or an action of kind 255.
GameAction hud_click_action(const HudCanvas& canvas, float x, float y);

}  // namespace thornmere
