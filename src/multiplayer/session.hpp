#pragma once
// Starting a session: hosting on MP_PORT or joining the host on this machine. Both answer
// through the status line of the given sink.

#include "multiplayer/state.hpp"
#include "sim/effects.hpp"

namespace thornmere {

void host_session(const MultiplayerHandle& mp, EffectSink& status);
void join_session(const MultiplayerHandle& mp, EffectSink& status);

}  // namespace thornmere
