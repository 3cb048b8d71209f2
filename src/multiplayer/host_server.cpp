#include "multiplayer/host_server.hpp"

#include <sys/socket.h>

#include <httplib.h>

#include <cerrno>
#include <mutex>
#include <thread>

#include "multiplayer/records.hpp"
#include "multiplayer/serving_pool.hpp"
#include "multiplayer/socket.hpp"
#include "voxel_grid/os_error.hpp"
#include "save_game/utf8.hpp"

namespace thornmere {

namespace {

constexpr const char* CONTENT_TYPE = "text/plain; charset=UTF-8";

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }
bool is_heartbeat_url(std::string_view url) { return url.size() >= 10 && starts_with(url, "/heartbeat"); }
bool is_command_url(std::string_view url) { return !is_heartbeat_url(url) && url.size() >= 8 && starts_with(url, "/command"); }

// Methods whose body the library reads before its handlers run.
bool method_carries_body(const std::string& m) { return m == "POST" || m == "PUT" || m == "PATCH" || m == "DELETE"; }

std::string answer_heartbeat(SharedMultiplayer& mp, std::string_view url, MpClock::time_point now) {
    std::string name = heartbeat_player_name(url);
    MpLock lock(mp);
    if (lock.broken()) return "{}";
    MultiplayerState& s = lock.state();
    if (s.players.size() + 1 < MP_MAX_PLAYERS) {
        s.players[std::move(name)] = now;
    } else if (auto it = s.players.find(name); it != s.players.end()) {
        it->second = now;
    }
    return write_session_snapshot_json(s.snapshot);
}

std::string answer_command(SharedMultiplayer& mp, std::string_view body) {
    if (!is_valid_utf8(body)) body = {};
    std::optional<NetCommand> cmd = read_net_command(body);
    if (!cmd) return R"({"ok":false,"error":"bad json"})";
    MpLock lock(mp);
    if (lock.broken()) return R"({"ok":false})";
    MultiplayerState& s = lock.state();
    if (!s.seen_msg_ids.insert(cmd->msg_id)) return R"({"ok":true,"dedup":true})";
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

class HostServer {
public:
    httplib::Server http;
    std::mutex handling;  // one request at a time touches the shared record
};

namespace {

void set_only_reuse_address(int sock) {
    // The library's default also sets SO_REUSEPORT, which would let a second game bind the
    // port that a running session holds.
    const int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

}  // namespace

HostBind bind_host_server(const std::string& address, uint16_t port) {
    auto server = std::make_shared<HostServer>();
    httplib::Server& http = server->http;
    http.set_socket_options(set_only_reuse_address);
    http.set_read_timeout(HOST_IO_TIMEOUT);
    http.set_write_timeout(HOST_IO_TIMEOUT);
    http.set_keep_alive_timeout(HOST_IO_TIMEOUT.count());
    http.set_payload_max_length(MAX_COMMAND_BODY);
    http.set_tcp_nodelay(true);
    http.new_task_queue = [] { return new ServingPool(HOST_CONNECTION_THREADS); };

    HostBind result;
    errno = 0;
    int bound = -1;
    if (port == 0) {
        bound = http.bind_to_any_port(address);
    } else if (http.bind_to_port(address, port)) {
        bound = port;
    }
    if (bound < 0) {
        const int err = errno;
        result.error = err != 0 ? os_error_text(err) : "cannot bind " + address + ":" + std::to_string(port);
        return result;
    }
    result.server = std::move(server);
    result.port = static_cast<uint16_t>(bound);
    return result;
}

void run_host_server(std::shared_ptr<HostServer> server, MultiplayerHandle mp) {
    httplib::Server& http = server->http;
    auto answer = [server = server.get(), mp = mp.get()](const httplib::Request& req, std::string_view body,
                                                          httplib::Response& res) {
        std::string text;
        {
            std::lock_guard<std::mutex> one_at_a_time(server->handling);
            text = answer_host_request(*mp, req.target, body, MpClock::now());
        }
        res.status = 200;
        res.set_content(std::move(text), CONTENT_TYPE);
    };

    http.set_pre_routing_handler([answer](const httplib::Request& req, httplib::Response& res) {
        // The request object belongs to the library's connection loop and is not const there.
        auto& r = const_cast<httplib::Request&>(req);
        // Every answer has status 200 and the whole body: ranges are not served.
        r.ranges.clear();
        if (is_command_url(req.target) && method_carries_body(req.method)) {
            // Let the library read the body, as plain bytes: no form parsing, no decompression
            // (a small compressed body could expand without limit). Its router matches the
            // decoded path with a recursive pattern search, so it gets a short fixed path; the
            // command is routed by its target here.
            r.path = "/command";
            r.headers.erase("Content-Type");
            r.headers.erase("Content-Encoding");
            return httplib::Server::HandlerResponse::Unhandled;
        }
        answer(req, {}, res);
        return httplib::Server::HandlerResponse::Handled;
    });
    auto with_body = [answer](const httplib::Request& req, httplib::Response& res) { answer(req, req.body, res); };
    http.Post("/command", with_body);
    http.Put("/command", with_body);
    http.Patch("/command", with_body);
    http.Delete("/command", with_body);

    // The library writes answers without MSG_NOSIGNAL; its connection threads are started by
    // this one and inherit the blocked signal, so a peer closing early cannot end the game.
    block_sigpipe_in_this_thread();
    // Returns once the server fails or is stopped, after its connection threads have ended.
    http.listen_after_bind();
}

void stop_host_server(HostServer& server) {
    using namespace std::chrono_literals;
    // stop() only acts on a server that has started listening.
    for (int i = 0; i < 2000 && !server.http.is_running(); ++i) std::this_thread::sleep_for(1ms);
    server.http.stop();
    // Connections in progress end within the server's time-outs; wait for them so nothing of
    // the server runs on after the caller goes on.
    for (int i = 0; i < 10000 && server.http.is_running(); ++i) std::this_thread::sleep_for(1ms);
}

}  // namespace thornmere
