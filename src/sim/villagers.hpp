#pragma once
// Creating villagers and the walking step every moving state uses.

#include <cstddef>
#include <cstdint>

#include "sim/game_state.hpp"

namespace thornmere {

extern const char* const villager_first_names[20];  // by (id - 1) mod 20
extern const char* const family_names[6];
extern const char* const personality_traits[5];
extern const float hair_colors[5][3];
extern const float skin_colors[3][3];

inline constexpr float knight_walk_factor = 1.45f;

// Appends a villager at (x, z) and returns its id. Draws family, trait, hair, skin, then the
// age for generation <= 1, then the animation phase.
uint32_t spawn_villager(GameState& game, float x, float z, Job job, uint32_t generation);

// One walking step of villager `index` toward (tx, tz). True when it already stood within 1.4
// of the target (it then does not move).
bool move_villager_toward(GameState& game, std::size_t index, float tx, float tz, float dt, float factor);

}  // namespace thornmere
