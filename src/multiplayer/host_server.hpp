#pragma once
// The host side of a session: the HTTP server on the loopback address, its three kinds of
// request (heartbeat, command, anything else) and the reply texts.

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "multiplayer/state.hpp"

namespace thornmere {

inline constexpr std::size_t MAX_COMMAND_BODY = 64 * 1024;  // peers send well under 1 KiB
// Longest wait for a request's bytes or for the peer to take the answer: a silent or slow
// client holds only its own connection.
inline constexpr std::chrono::seconds HOST_IO_TIMEOUT{2};
// Connections served at once (each waits at most HOST_IO_TIMEOUT for a silent peer); requests
// are still handled one at a time.
inline constexpr std::size_t HOST_CONNECTION_THREADS = 8;

// The name a heartbeat URL announces: the text after the first "player=" up to the next
// "player=" and cut at its first "&"; "Guest" without any "player=". Not percent-decoded.
std::string heartbeat_player_name(std::string_view url);

// The reply text to one request, routed by the leading bytes of its URL (the target as
// received). `body` is the raw request body (commands only). Takes the lock as needed.
std::string answer_host_request(SharedMultiplayer& mp, std::string_view url, std::string_view body,
                                MpClock::time_point now);

// A bound, not yet serving HTTP server.
class HostServer;

struct HostBind {
    std::shared_ptr<HostServer> server;  // empty when binding failed
    uint16_t port = 0;                   // the bound port (the chosen one for port 0)
    std::string error;                   // the system's text when binding failed
};

// Binds to `address`:`port` (port 0: any free port).
HostBind bind_host_server(const std::string& address, uint16_t port);

// Body of the host server thread: serves until the server fails or is stopped, answering
// one request at a time.
void run_host_server(std::shared_ptr<HostServer> server, MultiplayerHandle mp);

// Makes a serving (or about to serve) server return from run_host_server and waits until its
// connections have ended; for tests and benchmarks (the game never stops its server).
void stop_host_server(HostServer& server);

}  // namespace thornmere
