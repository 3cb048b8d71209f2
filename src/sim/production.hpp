#pragma once
// Finished buildings working on their own clocks, and the watchtowers' arrows.

#include <vector>

#include "sim/game_state.hpp"

namespace thornmere {

inline constexpr int32_t STORAGE_BASE = 60;
inline constexpr int32_t HOUSING_BASE = 2;

struct TowerSource {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// Relations that earn the market a trade bonus: TradePartner, Alliance, Vassal.
bool market_relation_bonus(Relation relation);

// Advances every complete building's production timer and fires the cycles that are due.
// Returns the watchtowers whose cycle fired, in building order.
std::vector<TowerSource> run_production(GameState& game, float t);

// Each source shoots at the first threat within 62 units in x and z.
void fire_watchtowers(GameState& game, const std::vector<TowerSource>& sources);

}  // namespace thornmere
