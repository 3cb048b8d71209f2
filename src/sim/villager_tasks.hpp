#pragma once
// Per-tick villager update: cure, needs, rest, soldier targeting and the state machine.

#include <cstddef>

#include "sim/game_state.hpp"

namespace thornmere {

// Values fixed once per tick, before the first villager is updated.
struct VillagerTickContext {
    bool night = false;
    float tools_work_factor = 1.0f;  // 1.35 while tools > 0
    float clothes_factor = 1.0f;     // 0.45 while clothes > 0
    int32_t storage_capacity = 60;
    bool cure_possible = false;
    float captain_factor = 1.0f;     // soldiers' damage multiplier while a Captain lives
};

VillagerTickContext make_villager_tick_context(const GameState& game);

// Warmth lost per second by weather: Sunny 0.15, Rain 0.6, Snow 1.1.
float weather_cold_rate(Weather weather);

// Updates every villager in list order (step 11 of the tick).
void update_villagers(GameState& game, float t);
void update_villager(GameState& game, const VillagerTickContext& ctx, std::size_t index, float t);

// Picks an idle villager's next task by its job and the stocks.
void choose_task(GameState& game, std::size_t index);

}  // namespace thornmere
