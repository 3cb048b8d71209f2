#pragma once
// Wolves and raiders: spawning, movement, attacks, death and rewards; soldiers' targeting and
// the villagers' Fighting step.

#include <cstddef>
#include <cstdint>

#include "sim/records.hpp"

namespace thornmere {

struct GameState;

inline constexpr float WOLF_HP = 65.0f;
inline constexpr float RAIDER_HP = 110.0f;
inline constexpr float WOLF_SPEED = 9.0f;
inline constexpr float RAIDER_SPEED = 7.2f;

// Appends n threats in a short diagonal line around one point on the circle of radius 88
// about the map's middle (one random draw).
void spawn_threats(GameState& game, uint32_t n, bool raider);

// Moves and attacks with every threat, removes the dead and pays one reward per tick.
void update_threats(GameState& game, float t);

// 1.25 while at least one villager is a Captain, else 1.0.
float captain_factor(const GameState& game);
// Damage of one attack by a villager of this job.
float soldier_damage(Job job, float captain_factor);
// Squared reach within which a villager of this job attacks instead of closing in.
float attack_range_sq(Job job);
// Walking factor while closing in on a threat.
float attack_move_factor(Job job);

// Soldier targeting: a soldier not already Fighting goes after the nearest threat, however far.
// Does nothing for other jobs or while no threat exists.
void target_nearest_threat(GameState& game, std::size_t index);

// One Fighting step of villager `index`: close in, then strike or shoot when the cooldown allows.
void update_fighting(GameState& game, std::size_t index, float t, float captain_factor);

}  // namespace thornmere
