#pragma once
// The two per-frame steps that pass values between the game and the network threads.

#include "multiplayer/state.hpp"
#include "sim/game_state.hpp"

namespace thornmere {

// Copies the settlement's summary into the shared snapshot and drops remote players not heard
// from for PLAYER_TIMEOUT. Publishes nothing when the record is marked broken.
void publish_session_snapshot(SharedMultiplayer& mp, const GameState& game);
// The same with the clock read by the caller (tests step time without waiting).
void publish_session_snapshot(SharedMultiplayer& mp, const GameState& game, MpClock::time_point now);

// Moves the queued network lines into the game log (newest 7 kept). Moves nothing when the
// record is marked broken.
void drain_network_log(SharedMultiplayer& mp, GameState& game);

}  // namespace thornmere
