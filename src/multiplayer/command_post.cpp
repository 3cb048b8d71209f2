/*
 * Numbers and sends the local player's commands. Under the lock, send_net_command takes the next
 * id, records it in seen_msg_ids and copies the status and player name. After the lock is released
 * it builds the JSON body and hands it to a detached thread. That thread opens its own connection
 * and posts the request without reading any answer.
 */
#include "multiplayer/command_post.hpp"

#include "multiplayer/records.hpp"
#include "multiplayer/socket.hpp"
#include "multiplayer/spawn.hpp"

namespace thornmere {

void send_net_command(SharedMultiplayer& mp, const std::string& action) {
    uint64_t msg_id = 0;
    ConnectionStatus status;
    std::string sender;
    {
        MpLock lock(mp);
        if (lock.broken()) return;
        MultiplayerState& s = lock.state();
        // The id is used up even when not connected, so a number is never handed out twice.
        msg_id = s.next_msg_id++;
        s.seen_msg_ids.insert(msg_id);
        status = s.status;
        sender = s.player_name;
    }
    if (status.kind != ConnectionKind::Connected) return;
    std::string body = write_net_command_json(msg_id, sender, action);
    // The thread owns its host and body, so nothing it uses depends on the caller's state.
    spawn_detached([host = std::move(status.host), body = std::move(body)] { post_command_thread(host, body); });
}

std::string command_request_text(const std::string& host, const std::string& body) {
    std::string req = "POST /command HTTP/1.1\r\nHost: ";
    req += host;
    req += "\r\nConnection: close\r\nContent-Type: application/json\r\nContent-Length: ";
    // Content-Length is the body's size in bytes.
    req += std::to_string(body.size());
    req += "\r\n\r\n";
    req += body;
    return req;
}

void post_command_thread(const std::string& host, const std::string& body) {
    std::optional<TcpStream> stream = TcpStream::connect(host);
    if (!stream) return;
    stream->send_all(command_request_text(host, body));
}

}  // namespace thornmere
