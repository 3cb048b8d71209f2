/*
 * Tests of the hosting game: a fixture hosts on a fresh loopback port for each test, and tests
 * send requests through helpers or raw bytes, then check the answers and the shared state. Covered
 * are heartbeat routing and how the player name is taken from the target, command deduplication by
 * msg_id, the player-count limit and expiry, fallback answers when the record is broken, oversized
 * bodies, silent or slow connections, peers that close early, and random malformed requests. Each
 * test ends by showing the host still answers.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <thread>

#include "mp_test_util.hpp"
#include "multiplayer/records.hpp"
#include "multiplayer/session.hpp"
#include "multiplayer/sync.hpp"
#include "sim/game_state.hpp"

namespace thornmere {
namespace {

using namespace mp_test;

// The exact bodies of /command answers: a new id is logged (dedup false), a seen id is not (dedup
// true), and unreadable bodies get the error.
constexpr const char* DEDUP_FALSE = R"({"ok":true,"dedup":false})";
constexpr const char* DEDUP_TRUE = R"({"ok":true,"dedup":true})";
constexpr const char* BAD_JSON = R"({"ok":false,"error":"bad json"})";

// With the defaults, each command is logged as "[MP] anna: chat:hi".
std::string command(uint64_t id, const std::string& sender = "anna", const std::string& action = "chat:hi") {
    return write_net_command_json(id, sender, action);
}

struct HostServer_ : ::testing::Test {
    LayerScope layer;
    MultiplayerHandle mp = new_multiplayer_handle();
    RecordingSink sink;
    HostBind bind;
    uint16_t port = 0;

    // ASSERT inside SetUp ends the test when the bind fails, showing bind.error.
    void SetUp() override {
        bind = layer.host(host_session_at(mp, sink, MP_BIND_ADDRESS, 0));
        ASSERT_TRUE(bind.server) << bind.error;
        port = bind.port;
    }
    MultiplayerState state() { return copy_state(*mp); }
};

TEST_F(HostServer_, HostingSetsStatusSessionIdLogAndStatusText) {
    const MultiplayerState s = state();
    EXPECT_EQ(s.status, (ConnectionStatus{ConnectionKind::Hosting, port, {}}));
    EXPECT_EQ(s.snapshot.session_id, "HOST-" + std::to_string(port));
    EXPECT_EQ(s.log_lines, std::vector<std::string>{"Hosting MP session on port " + std::to_string(port) + " (max 8 players)"});
    EXPECT_EQ(sink.statuses, std::vector<std::string>{"Hosting MP session on port " + std::to_string(port) + "!"});
}

TEST_F(HostServer_, HeartbeatsAreRoutedByPrefixAndNameTheirPlayer) {
    // A heartbeat with no query counts as the player Guest, and its body is exactly the current
    // snapshot's JSON.
    const std::string answer = raw_exchange(port, "GET /heartbeat HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
    EXPECT_NE(answer.find("Content-Type: text/plain; charset=UTF-8\r\n"), std::string::npos) << answer;
    EXPECT_EQ(body_of(answer), write_session_snapshot_json(state().snapshot));

    struct Case { const char* method; const char* target; const char* name; };
    // The name is the value of the first player= up to the next '&', kept percent-encoded; any
    // method and any target starting with /heartbeat count, and an empty name is still recorded.
    const Case cases[] = {
        {"GET", "/heartbeat?player=", ""},
        {"GET", "/heartbeat?player=anna&team=2", "anna"},
        {"GET", "/heartbeat?player=a%20b", "a%20b"},
        {"GET", "/heartbeats?player=x", "x"},
        {"GET", "/heartbeat?q=1&player=b&player=c", "b"},
        {"POST", "/heartbeat?player=poster", "poster"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(http(port, c.method, c.target).front(), '{') << c.target;
        EXPECT_EQ(state().players.count(c.name), 1u) << c.target;
    }
    // Seven: the six names from the cases and Guest from the query-less heartbeat above.
    EXPECT_EQ(state().players.size(), 7u);  // the six names above and Guest
    EXPECT_EQ(heartbeat_player_name("/heartbeat/x"), "Guest");

    // Too short for a heartbeat, and other URLs: the snapshot, players untouched.
    const std::string snapshot = write_session_snapshot_json(state().snapshot);
    // Targets shorter than /heartbeat or differing in case get the snapshot without adding a
    // player.
    for (const char* target : {"/heartbea", "/", "/x", "/HEARTBEAT?player=z"}) EXPECT_EQ(http(port, "GET", target), snapshot);
    EXPECT_EQ(state().players.size(), 7u);
}

// Ids alone decide duplicates: id 9 from bert is a duplicate. A /commands target and PUT with a
// query are accepted, while a GET with no body, invalid UTF-8 and a non-object body are rejected.
// last_msg_id stays 9 though ids 3, 6 and 7 come later.
TEST_F(HostServer_, CommandsAreLoggedOnceByNumber) {
    EXPECT_EQ(http(port, "POST", "/command", command(9, "anna", "build_catapult")), DEDUP_FALSE);
    EXPECT_EQ(http(port, "POST", "/command", command(9, "bert", "other")), DEDUP_TRUE);
    EXPECT_EQ(http(port, "POST", "/commands", command(3)), DEDUP_FALSE);
    EXPECT_EQ(http(port, "GET", "/command"), BAD_JSON);
    EXPECT_EQ(http(port, "POST", "/command", "{\"msg_id\":4,\"sender\":\"\xFF\",\"action\":\"a\"}"), BAD_JSON);
    EXPECT_EQ(http(port, "POST", "/command", "[5,\"a\",\"b\"] x"), BAD_JSON);
    EXPECT_EQ(http(port, "PUT", "/command?x", command(6)), DEDUP_FALSE);
    // A form content type does not change how the body is read.
    // A form or compressed content type does not change how the body is read.
    EXPECT_EQ(body_of(raw_exchange(port, "POST /command HTTP/1.1\r\nConnection: close\r\nContent-Type: multipart/form-data; "
                                         "boundary=b\r\nContent-Encoding: gzip\r\nContent-Length: " +
                                             std::to_string(command(7).size()) + "\r\n\r\n" + command(7))),
              DEDUP_FALSE);
    const MultiplayerState s = state();
    EXPECT_EQ(s.snapshot.last_msg_id, 9u);
    const std::vector<std::string> expected = {"Hosting MP session on port " + std::to_string(port) + " (max 8 players)",
                                               "[MP] anna: build_catapult", "[MP] anna: chat:hi", "[MP] anna: chat:hi",
                                               "[MP] anna: chat:hi"};
    EXPECT_EQ(s.log_lines, expected);
}

TEST_F(HostServer_, EighthNameIsRefusedUntilAPlayerExpires) {
    // Seven names fill the list, so the eighth gets the snapshot but is not recorded.
    for (int i = 1; i <= 7; ++i) http(port, "GET", "/heartbeat?player=p" + std::to_string(i));
    EXPECT_EQ(http(port, "GET", "/heartbeat?player=eighth"), write_session_snapshot_json(state().snapshot));
    EXPECT_EQ(state().players.count("eighth"), 0u);

    // Thirteen seconds is old enough for publish_session_snapshot to drop a player below.
    const auto long_ago = MpClock::now() - std::chrono::seconds(13);
    {
        MpLock lock(*mp);
        lock.state().players["p1"] = long_ago;
        lock.state().players["p2"] = long_ago;
    }
    http(port, "GET", "/heartbeat?player=p1");  // a known name is refreshed even when full
    EXPECT_GT(state().players.at("p1"), long_ago);

    GameState game;
    // Only p2 expires, since p1 was refreshed by its heartbeat, which frees exactly one place for
    // eighth.
    publish_session_snapshot(*mp, game);  // p2 expires
    EXPECT_EQ(state().players.count("p2"), 0u);
    http(port, "GET", "/heartbeat?player=eighth");
    EXPECT_EQ(state().players.count("eighth"), 1u);
    EXPECT_EQ(state().players.size(), 7u);
}

TEST_F(HostServer_, BrokenRecordGetsTheFallbackAnswers) {
    http(port, "GET", "/heartbeat?player=a");
    // After the break, heartbeats and other targets get "{}", a valid command gets {"ok":false},
    // and nothing is added to players or the log.
    break_record(*mp);
    EXPECT_EQ(http(port, "GET", "/heartbeat?player=b"), "{}");
    EXPECT_EQ(http(port, "GET", "/"), "{}");
    EXPECT_EQ(http(port, "POST", "/command", command(1)), R"({"ok":false})");
    EXPECT_EQ(http(port, "POST", "/command", "nope"), BAD_JSON);
    const MultiplayerState s = state();
    EXPECT_EQ(s.players.size(), 1u);
    EXPECT_EQ(s.log_lines.size(), 1u);
}

TEST(HostSession, BrokenRecordStillServesAndShowsItsText) {
    LayerScope layer;
    MultiplayerHandle mp = new_multiplayer_handle();
    break_record(*mp);
    RecordingSink sink;
    HostBind bind = layer.host(host_session_at(mp, sink, MP_BIND_ADDRESS, 0));
    ASSERT_TRUE(bind.server);
    EXPECT_EQ(http(bind.port, "GET", "/heartbeat"), "{}");
    EXPECT_EQ(sink.statuses, std::vector<std::string>{"Hosting MP session on port " + std::to_string(bind.port) + "!"});
    const MultiplayerState s = copy_state(*mp);
    EXPECT_EQ(s.status, ConnectionStatus{});
    // Breaking the record before hosting leaves the status, the default session id and the log as
    // they were, though the host serves and the status text is shown.
    EXPECT_EQ(s.snapshot.session_id, "LOCAL-01");
    EXPECT_TRUE(s.log_lines.empty());
}

TEST_F(HostServer_, OversizedBodyIsRefusedWithoutALogLine) {
    // A body over 70 KiB gets 413 before it is logged, so id 77 is never recorded and the next id
    // is still accepted.
    std::string huge = command(77, "x", std::string(70 * 1024, 'a'));
    const std::string answer = raw_exchange(
        port, "POST /command HTTP/1.1\r\nConnection: close\r\nContent-Length: " + std::to_string(huge.size()) + "\r\n\r\n" + huge);
    EXPECT_EQ(answer.rfind("HTTP/1.1 413", 0), 0u) << answer.substr(0, 40);
    EXPECT_EQ(state().log_lines.size(), 1u);
    EXPECT_FALSE(state().seen_msg_ids.contains(77));
    EXPECT_EQ(http(port, "POST", "/command", command(78)), DEDUP_FALSE);
}

// Silent and trickling connections hold up only themselves: another game's heartbeat is answered
// while they still wait. Their time limits are long, so a host that waited for them would answer
// only once they were cut, long after the test's own receive gave up.
TEST(HostSession, SilentAndTricklingClientsDoNotHoldUpOthers) {
    LayerScope layer;
    MultiplayerHandle mp = new_multiplayer_handle();
    RecordingSink sink;
    // One-minute limits, far longer than any receive in the test.
    const std::chrono::minutes patient(1);
    HostBind bind = layer.host(host_session_at(mp, sink, MP_BIND_ADDRESS, 0,
                                               {.request_deadline = patient, .write_deadline = patient, .idle_timeout = patient}));
    ASSERT_TRUE(bind.server);
    std::vector<TcpStream> idle;
    for (int i = 0; i < 4; ++i) {
        auto s = TcpStream::connect(host_text(bind.port));
        ASSERT_TRUE(s);
        // Odd-numbered connections send half a request; even-numbered ones send nothing.
        if (i % 2) s->send_all("GET /heart");  // trickling: the request never completes
        idle.push_back(std::move(*s));
    }
    EXPECT_EQ(http(bind.port, "GET", "/heartbeat?player=other").front(), '{');
    EXPECT_EQ(copy_state(*mp).players.count("other"), 1u);
    for (TcpStream& s : idle) {
        s.set_receive_timeout(std::chrono::milliseconds(1));
        std::string text;
        // A negative result means the 1 ms receive timed out on an open, unanswered connection.
        EXPECT_LT(s.receive_some(text, 1), 0) << "closed, or answered: " << text;  // still waiting
    }
}

TEST_F(HostServer_, PeersClosingBeforeTheAnswerDoNotEndTheGame) {
    const std::string request = "GET /heartbeat HTTP/1.1\r\nConnection: close\r\n\r\n";
    for (int i = 0; i < 20; ++i) {
        auto stream = TcpStream::connect(host_text(port));
        ASSERT_TRUE(stream);
        stream->send_all(request);
    }  // each closed at once, unread
    EXPECT_EQ(http(port, "GET", "/heartbeat?player=after").front(), '{');

    // The server's threads write without MSG_NOSIGNAL; they start from a thread that blocked
    // SIGPIPE. A plain write to a closed peer from such a thread's child fails instead of
    // ending the process.
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    ::close(fds[1]);
    ssize_t written = 0;
    int error = 0;
    std::thread([&] {
        block_sigpipe_in_this_thread();
        // A new thread inherits its creator's signal mask, so this inner thread also has SIGPIPE
        // blocked.
        std::thread([&] {
            written = ::write(fds[0], "x", 1);
            error = errno;
        }).join();
    }).join();
    ::close(fds[0]);
    EXPECT_EQ(written, -1);
    EXPECT_EQ(error, EPIPE);
}

// Random and malformed requests never bring the host down; a valid heartbeat is answered after.
TEST_F(HostServer_, MalformedRequestsLeaveTheHostServing) {
    std::mt19937 rng(20261217);
    // Uniform in [0, n - 1]; n must be at least 1.
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    // Content-Length 48 matches the 48 body bytes sent, so the request is complete as framed.
    const std::string valid = "POST /command HTTP/1.1\r\nHost: h\r\nConnection: close\r\nContent-Length: 48\r\n\r\n" +
                              command(1, "a", "build_catapult").substr(0, 48);
    for (int i = 0; i < 300; ++i) {
        std::string req;
        // Six request kinds in turn: random bytes, a truncated valid request, huge headers with a
        // long Range list, an invalid UTF-8 sender, deeply nested arrays under a long target, and
        // a valid request with random bytes overwritten.
        switch (i % 6) {
            case 0:
                for (std::size_t n = pick(600); n > 0; --n) req += static_cast<char>(pick(256));
                break;
            case 1: req = valid.substr(0, pick(valid.size())); break;
            case 2:
                req = "GET /heartbeat HTTP/1.1\r\nConnection: close\r\nX-Big: " + std::string(pick(20000), 'h') +
                      "\r\nRange: bytes=0-0";
                for (std::size_t n = pick(2000); n > 0; --n) req += ",0-0";
                req += "\r\n\r\n";
                break;
            case 3: {
                std::string body = "{\"msg_id\":1,\"sender\":\"\xC3\x28\xED\xA0\x80\",\"action\":\"a\"}";
                req = "POST /command HTTP/1.1\r\nConnection: close\r\nContent-Length: " + std::to_string(body.size()) +
                      "\r\n\r\n" + body;
                break;
            }
            case 4: {
                const std::size_t depth = 1 + pick(5000);
                std::string body = std::string(depth, '[') + std::string(depth, ']');
                req = "POST /command" + std::string(pick(9000), 'x') + " HTTP/1.1\r\nConnection: close\r\nContent-Length: " +
                      std::to_string(body.size()) + "\r\n\r\n" + body;
                break;
            }
            default: {
                req = valid;
                for (std::size_t n = 1 + pick(8); n > 0; --n) req[pick(req.size())] = static_cast<char>(pick(256));
            }
        }
        auto stream = TcpStream::connect(host_text(port));
        ASSERT_TRUE(stream);
        stream->set_receive_timeout(std::chrono::seconds(5));
        stream->send_all(req);
        stream->shutdown_write();  // a cut-off request ends here instead of at the server's time-out
        std::string ignored;
        // Drains whatever comes back until the host closes; the 5-second timeout bounds each
        // attempt.
        stream->receive_until_close(ignored, 1 << 20);
    }
    // An exact match shows the host still parses a clean heartbeat and serves the current
    // snapshot.
    EXPECT_EQ(http(port, "GET", "/heartbeat?player=after"), write_session_snapshot_json(state().snapshot));
}

}  // namespace
}  // namespace thornmere
