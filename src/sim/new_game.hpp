#pragma once
// A new game and the prepared demo settlement.

#include <vector>

#include "sim/game_state.hpp"

namespace thornmere {

// The three rival kingdoms every game starts with, all Neutral with tribute_timer 30.
std::vector<Kingdom> starting_kingdoms();

// Generated terrain, a Campfire, two settlers, three kingdoms and the starting stocks.
GameState new_game();

// Turns a fresh new game into the prepared demo village.
void setup_demo_settlement(GameState& game);

}  // namespace thornmere
