#pragma once
// Timed settlement events: tribute, travellers, births, random events and raids.

namespace thornmere {

struct GameState;

inline constexpr float TRIBUTE_PERIOD = 38.0f;
inline constexpr float TRAVELER_PERIOD = 28.0f;
inline constexpr float GENERATION_PERIOD = 70.0f;
inline constexpr float EVENT_PERIOD = 85.0f;
inline constexpr float RAID_PERIOD = 95.0f;

void collect_tribute(GameState& game, float t);
void admit_traveler(GameState& game, float t);
void raise_new_generation(GameState& game, float t);
void roll_random_event(GameState& game, float t);
void roll_raid(GameState& game, float t);

}  // namespace thornmere
