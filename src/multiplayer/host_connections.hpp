#pragma once
// The host's HTTP transport: binding the listening socket, serving every connection from the
// host server thread, and stopping it (tests and benchmarks).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "multiplayer/state.hpp"

namespace thornmere {

inline constexpr std::size_t MAX_COMMAND_BODY = 64 * 1024;  // peers send well under 1 KiB
// Request line and header fields together; a heartbeat needs about 100 bytes.
inline constexpr std::size_t MAX_REQUEST_HEADER = 8 * 1024;
// Longest time a request may take to arrive from its first byte (header and body), an answer
// to be taken by the peer, and a kept-alive connection to stay silent: a silent or slow client
// holds only its own connection.
inline constexpr std::chrono::seconds HOST_IO_TIMEOUT{2};
// Connections held at once; past this the one heard from longest ago is closed for the newcomer.
inline constexpr std::size_t HOST_MAX_CONNECTIONS = 1024;
// Descriptors of the process's limit that stay free however many peers connect: saving,
// loading and screenshots open their files meanwhile.
inline constexpr std::size_t HOST_DESCRIPTOR_RESERVE = 64;
// Wait before accepting again after an accept failed with nothing to give up for it.
inline constexpr std::chrono::milliseconds HOST_ACCEPT_RETRY_PAUSE{50};

// The server's time limits and connection cap; tests and benchmarks shorten or widen them.
struct HostLimits {
    std::chrono::milliseconds request_deadline = HOST_IO_TIMEOUT;  // from a request's first byte
    std::chrono::milliseconds write_deadline = HOST_IO_TIMEOUT;    // for writing one answer
    std::chrono::milliseconds idle_timeout = HOST_IO_TIMEOUT;      // between requests
    std::chrono::milliseconds accept_retry_pause = HOST_ACCEPT_RETRY_PAUSE;
    // Lowered further at bind time to keep HOST_DESCRIPTOR_RESERVE of the open-file limit free.
    std::size_t max_connections = HOST_MAX_CONNECTIONS;
};

// The connections a host may hold, never fewer than one, so that HOST_DESCRIPTOR_RESERVE of a
// soft open-file limit of `soft_limit` descriptors stay free: `open` are taken already (the
// listening socket and the host's own among them), one per connection, and one more for a
// newcomer accepted before the connection it replaces is closed.
std::size_t connection_cap(std::size_t max_connections, std::size_t soft_limit, std::size_t open);

// A bound, not yet serving HTTP server.
class HostServer;

struct HostBind {
    std::shared_ptr<HostServer> server;  // empty when binding failed
    uint16_t port = 0;                   // the bound port (the chosen one for port 0)
    std::string error;                   // the system's text when binding failed
};

// Binds to `address`:`port` (port 0: any free port) and starts listening.
HostBind bind_host_server(const std::string& address, uint16_t port, const HostLimits& limits = {});

// Body of the host server thread: serves every connection from this one thread, answering
// one request at a time, until the server is stopped. Give it the thread's only reference: it
// lets go of the server before stop_host_server returns.
void run_host_server(std::shared_ptr<HostServer> server, MultiplayerHandle mp);

// Makes a server that run_host_server serves (or is about to) close its connections, and waits
// until the host thread has let go of it: then dropping the caller's last reference closes every
// descriptor of the host. A host thread still holding on after a minute ends the program. For
// tests and benchmarks (the game never stops its server).
void stop_host_server(HostServer& server);

}  // namespace thornmere
