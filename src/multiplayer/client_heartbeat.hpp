#pragma once
// The joining side of a session: one heartbeat request every HEARTBEAT_PERIOD to the host,
// taking its snapshot and keeping the status Connected or Reconnecting.

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "multiplayer/state.hpp"

namespace thornmere {

// Answers past this are not read further and fail the cycle.
inline constexpr std::size_t MAX_HEARTBEAT_ANSWER = 1024 * 1024;

struct HeartbeatTiming {
    std::chrono::milliseconds read_timeout = HEARTBEAT_READ_TIMEOUT;
    std::chrono::milliseconds period = HEARTBEAT_PERIOD;
};

// The exact request of one heartbeat.
std::string heartbeat_request_text(std::string_view player_name, std::string_view host);

// The snapshot in a whole answer: the body between the first blank line and the second (or
// the end), read as a snapshot. Empty when the answer is not valid UTF-8, has no blank line or
// the body is refused.
std::optional<SessionSnapshot> snapshot_from_answer(std::string_view answer);

// One cycle against `host` ("host:port"): name, request, answer, status. True on success.
bool run_heartbeat_cycle(SharedMultiplayer& mp, const std::string& host, std::chrono::milliseconds read_timeout);

// Body of the client heartbeat thread: cycles forever, pausing `timing.period` after each cycle.
// A given `keep_running` is asked after each pause (the game gives none and never stops it).
void run_client_heartbeat(const std::string& host, MultiplayerHandle mp, HeartbeatTiming timing = {},
                          std::function<bool()> keep_running = {});

}  // namespace thornmere
