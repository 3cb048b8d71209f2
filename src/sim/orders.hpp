#pragma once
// The player's right-click orders to the selected villagers, and the group formations.

#include <cstdint>

#include "sim/records.hpp"

namespace thornmere {

struct GameState;

struct FormationOffset {
    float x = 0.0f;
    float z = 0.0f;
};

// The slot of the i-th of n selected units (selection order) relative to the ordered point.
FormationOffset formation_offset(Formation formation, uint32_t i, uint32_t n);

// Attack, build, gather or move order at the ground point (x, z), whichever fits first.
void command_selected_units(GameState& game, float x, float z);

}  // namespace thornmere
