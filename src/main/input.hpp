#pragma once
// The handler of the game window's events: resizing, closing, keys, cursor, wheel and buttons
// change the AppState or become world edits, orders and game actions; a redraw runs a frame.

#include "main/app_state.hpp"
#include "main/window_event.hpp"

namespace thornmere {

void handle_window_event(AppState& app, EventLoopControl& loop, const WindowEvent& event);

}  // namespace thornmere
