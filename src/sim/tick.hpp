#pragma once
// One simulation step and the day clock with its seasons and weather.

#include "sim/game_state.hpp"

namespace thornmere {

inline constexpr float MAX_TICK_SECONDS = 0.15f;
inline constexpr float HOURS_PER_SECOND = 0.15f;  // a 24-hour day lasts 160 simulated seconds

bool is_night(float time_of_day);  // after 20.5 or before 6

// Advances the whole simulation by dt x game_speed, capped at MAX_TICK_SECONDS.
// A paused game (step <= 0) changes nothing at all.
void sim_tick(GameState& game, float dt);

void advance_clock(GameState& game, float t);
void update_weather(GameState& game, float t);

}  // namespace thornmere
