#pragma once
// Starting a session: hosting on MP_PORT or joining the host on this machine. Both answer
// through the status line of the given sink.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "multiplayer/client_heartbeat.hpp"
#include "multiplayer/host_server.hpp"
#include "multiplayer/state.hpp"
#include "sim/effects.hpp"

namespace thornmere {

// Both hosting calls return the started server (empty when binding failed) so a caller can
// stop it (the game never does), and the bound port.
HostBind host_session(const MultiplayerHandle& mp, EffectSink& status);
void join_session(const MultiplayerHandle& mp, EffectSink& status);

// host_session on a given address and port (port 0: any free port), with the given limits.
HostBind host_session_at(const MultiplayerHandle& mp, EffectSink& status, const std::string& address, uint16_t port,
                         const HostLimits& limits = {});

// join_session towards a given host text with the given timing; `keep_running` as in
// run_client_heartbeat.
void join_session_to(const MultiplayerHandle& mp, EffectSink& status, const std::string& host,
                     HeartbeatTiming timing = {}, std::function<bool()> keep_running = {});

}  // namespace thornmere
