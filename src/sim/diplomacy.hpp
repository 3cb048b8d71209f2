#pragma once
// Player commands that change the settlement's standing at once: diplomacy toward a rival
// kingdom, buying a siege catapult, and job assignment for the selected villagers.

#include <cstdint>

#include "sim/effects.hpp"
#include "sim/records.hpp"

namespace thornmere {

struct GameState;

// The variant name: "Gift", "Trade", "Alliance", "Vassal", "War"; "" for an unknown byte.
const char* fmt_diplomacy_action(DiplomacyAction action);

// Applies the action to the first kingdom with this id (if any) and always announces
// "diplomacy:{id}:{action}" through the sink. Texts go to the message log.
void apply_diplomacy(GameState& game, EffectSink& effects, DiplomacyAction action, uint32_t kingdom_id);

// Buys a catapult for 20 wood, 12 stone and 20 gold and sets it down in the row at z 184.
void build_catapult(GameState& game, EffectSink& effects);

// Every selected villager takes the job and restarts from Idle 0.1.
void assign_job(GameState& game, Job job);

}  // namespace thornmere
