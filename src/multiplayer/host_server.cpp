/*
 * Turns one host request into its reply text: the URL prefix picks a heartbeat, a command or, for
 * anything else, the session snapshot. Each answer holds the multiplayer lock only for its own
 * update or read, and a broken lock yields a fixed fallback reply. Heartbeats stamp the sender's
 * name with `now`, and commands are either dropped as duplicates by message id or logged.
 */
#include "multiplayer/host_server.hpp"

#include <algorithm>

#include "multiplayer/records.hpp"
#include "save_game/utf8.hpp"

namespace thornmere {

namespace {

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }
bool is_heartbeat_url(std::string_view url) { return url.size() >= 10 && starts_with(url, "/heartbeat"); }
bool is_command_url(std::string_view url) { return !is_heartbeat_url(url) && url.size() >= 8 && starts_with(url, "/command"); }

std::string answer_heartbeat(SharedMultiplayer& mp, std::string_view url, MpClock::time_point now) {
    std::string name = heartbeat_player_name(url);
    MpLock lock(mp);
    if (lock.broken()) return "{}";
    MultiplayerState& s = lock.state();
    // New names join only while the map holds fewer than MP_MAX_PLAYERS - 1 entries. Once it is
    // full, a heartbeat refreshes only a name already present, and an unknown name is ignored.
    if (s.players.size() + 1 < MP_MAX_PLAYERS) {
        s.players[std::move(name)] = now;
    } else if (auto it = s.players.find(name); it != s.players.end()) {
        it->second = now;
    }
    return write_session_snapshot_json(s.snapshot);
}

std::string answer_command(SharedMultiplayer& mp, std::string_view body) {
    // A body that is not valid UTF-8 is parsed as if it were empty, instead of being handed to the
    // JSON reader.
    if (!is_valid_utf8(body)) body = {};
    std::optional<NetCommand> cmd = read_net_command(body);
    if (!cmd) return R"({"ok":false,"error":"bad json"})";
    MpLock lock(mp);
    if (lock.broken()) return R"({"ok":false})";
    MultiplayerState& s = lock.state();
    if (!s.seen_msg_ids.insert(cmd->msg_id)) return R"({"ok":true,"dedup":true})";
    // std::max keeps last_msg_id from going back when a lower id arrives after a higher one.
    s.snapshot.last_msg_id = std::max(s.snapshot.last_msg_id, cmd->msg_id);
    queue_log_line(s, "[MP] " + cmd->sender + ": " + cmd->action);
    return R"({"ok":true,"dedup":false})";
}

std::string answer_snapshot(SharedMultiplayer& mp) {
    MpLock lock(mp);
    if (lock.broken()) return "{}";
    return write_session_snapshot_json(lock.state().snapshot);
}

}  // namespace

std::string heartbeat_player_name(std::string_view url) {
    static constexpr std::string_view KEY = "player=";
    const std::size_t at = url.find(KEY);
    if (at == std::string_view::npos) return "Guest";
    std::string_view piece = url.substr(at + KEY.size());
    piece = piece.substr(0, piece.find(KEY));
    piece = piece.substr(0, piece.find('&'));
    return std::string(piece);
}

std::string answer_host_request(SharedMultiplayer& mp, std::string_view url, std::string_view body,
                                MpClock::time_point now) {
    if (is_heartbeat_url(url)) return answer_heartbeat(mp, url, now);
    if (is_command_url(url)) return answer_command(mp, body);
    return answer_snapshot(mp);
}

}  // namespace thornmere
