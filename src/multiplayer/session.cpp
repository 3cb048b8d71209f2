/*
 * Starts a session from the game's side. Hosting binds the server first, then records the Hosting
 * status, the session id and a log line in the shared record, and hands the server to a detached
 * thread running run_host_server. Joining records a Reconnecting status and starts a detached
 * heartbeat thread. Both report through the sink's status line, and both skip the record update
 * when the record is marked broken, but they still start their thread.
 */
#include "multiplayer/session.hpp"

#include "multiplayer/spawn.hpp"

namespace thornmere {

HostBind host_session(const MultiplayerHandle& mp, EffectSink& status) {
    return host_session_at(mp, status, MP_BIND_ADDRESS, MP_PORT);
}

HostBind host_session_at(const MultiplayerHandle& mp, EffectSink& status, const std::string& address, uint16_t port,
                         const HostLimits& limits) {
    HostBind bind = bind_host_server(address, port, limits);
    // A failed bind returns before the record is touched, so the status stays as it was, no thread
    // starts, and the error text goes to the status line.
    if (!bind.server) {
        status.set_status_message("Host bind failed: " + bind.error);
        return bind;
    }
    // The port comes from the bind result rather than the argument. With port 0, the session id
    // and the messages name the port in bind.port, e.g. "HOST-41234".
    const std::string port_text = std::to_string(bind.port);
    {
        MpLock lock(*mp);
        if (!lock.broken()) {
            MultiplayerState& s = lock.state();
            s.status = ConnectionStatus{ConnectionKind::Hosting, bind.port, {}};
            s.snapshot.session_id = "HOST-" + port_text;
            queue_log_line(s, "Hosting MP session on port " + port_text + " (max " + std::to_string(MP_MAX_PLAYERS) +
                                  " players)");
        }
    }
    // The lambda keeps its own copy of the handle, so the shared record stays alive for as long as
    // the server thread runs.
    spawn_detached([server = bind.server, mp]() mutable { run_host_server(std::move(server), std::move(mp)); });
    status.set_status_message("Hosting MP session on port " + port_text + "!");
    return bind;
}

void join_session(const MultiplayerHandle& mp, EffectSink& status) {
    join_session_to(mp, status, "127.0.0.1:" + std::to_string(MP_PORT));
}

void join_session_to(const MultiplayerHandle& mp, EffectSink& status, const std::string& host, HeartbeatTiming timing,
                     std::function<bool()> keep_running) {
    {
        MpLock lock(*mp);
        if (!lock.broken()) {
            MultiplayerState& s = lock.state();
            // Port stays 0 and the given host text is stored.
            s.status = ConnectionStatus{ConnectionKind::Reconnecting, 0, host};
            queue_log_line(s, "Connecting to " + host + "...");
        }
    }
    spawn_detached([host, mp, timing, keep_running = std::move(keep_running)] {
        run_client_heartbeat(host, mp, timing, keep_running);
    });
    status.set_status_message("Connecting to " + host + " (auto-reconnect enabled)");
}

}  // namespace thornmere
