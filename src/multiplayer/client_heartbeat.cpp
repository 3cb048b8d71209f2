/*
 * Keeps a joining game in step with its host by polling. The heartbeat thread runs one cycle,
 * sleeps for the period and repeats. A cycle reads the player name under the lock, drops the lock
 * for the whole network exchange, opens a fresh connection and sends a GET, then parses the
 * answer's body as a snapshot. It locks again to store the snapshot and set the status to
 * Connected, or to set Reconnecting on any failure. A broken lock means "Guest" as the name and no
 * change to the state.
 */
#include "multiplayer/client_heartbeat.hpp"

#include <thread>

#include "multiplayer/records.hpp"
#include "multiplayer/socket.hpp"
#include "save_game/utf8.hpp"

namespace thornmere {

std::string heartbeat_request_text(std::string_view player_name, std::string_view host) {
    std::string req = "GET /heartbeat?player=";
    req += player_name;
    req += " HTTP/1.1\r\nHost: ";
    req += host;
    // With Connection: close the host ends the answer by closing, and that close is what
    // fetch_snapshot waits for.
    req += "\r\nConnection: close\r\n\r\n";
    return req;
}

std::optional<SessionSnapshot> snapshot_from_answer(std::string_view answer) {
    if (!is_valid_utf8(answer)) return std::nullopt;
    static constexpr std::string_view BLANK_LINE = "\r\n\r\n";
    // For "...\r\n\r\nBODY" the body is "BODY". When no second blank line follows, find gives npos
    // and the whole rest is kept.
    const std::size_t first = answer.find(BLANK_LINE);
    if (first == std::string_view::npos) return std::nullopt;
    std::string_view body = answer.substr(first + BLANK_LINE.size());
    body = body.substr(0, body.find(BLANK_LINE));
    return read_session_snapshot(body);
}

namespace {

std::optional<SessionSnapshot> fetch_snapshot(const std::string& host, const std::string& player_name,
                                              std::chrono::milliseconds read_timeout) {
    std::optional<TcpStream> stream = TcpStream::connect(host);
    if (!stream) return std::nullopt;
    stream->set_receive_timeout(read_timeout);  // a refusal leaves the system's default
    if (!stream->send_all(heartbeat_request_text(player_name, host))) return std::nullopt;
    std::string answer;
    // A timeout, or an answer past MAX_HEARTBEAT_ANSWER, ends in something other than Closed and
    // fails the cycle.
    if (stream->receive_until_close(answer, MAX_HEARTBEAT_ANSWER) != ReceiveEnd::Closed) return std::nullopt;
    stream->close();
    return snapshot_from_answer(answer);
}

}  // namespace

bool run_heartbeat_cycle(SharedMultiplayer& mp, const std::string& host, std::chrono::milliseconds read_timeout) {
    std::string player_name;
    {
        MpLock lock(mp);
        player_name = lock.broken() ? "Guest" : lock.state().player_name;
    }

    std::optional<SessionSnapshot> received = fetch_snapshot(host, player_name, read_timeout);

    MpLock lock(mp);
    if (lock.broken()) return received.has_value();
    MultiplayerState& s = lock.state();
    if (!received) {
        // A failed cycle keeps the last snapshot and changes only the status.
        s.status = ConnectionStatus{ConnectionKind::Reconnecting, 0, host};
        return false;
    }
    // The log line is written only on the change into Connected, not on every successful
    // heartbeat.
    if (s.status.kind != ConnectionKind::Connected)
        queue_log_line(s, "Connected & synced with " + received->settlement_name + "!");
    s.status = ConnectionStatus{ConnectionKind::Connected, 0, host};
    s.snapshot = std::move(*received);
    return true;
}

void run_client_heartbeat(const std::string& host, MultiplayerHandle mp, HeartbeatTiming timing,
                          std::function<bool()> keep_running) {
    for (;;) {
        // The result is dropped here; the status in the shared state records it. The stop test
        // comes after the sleep, so stopping can take up to one period.
        run_heartbeat_cycle(*mp, host, timing.read_timeout);
        std::this_thread::sleep_for(timing.period);
        if (keep_running && !keep_running()) return;
    }
}

}  // namespace thornmere
