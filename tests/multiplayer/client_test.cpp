/*
 * Tests the joining game's side of multiplayer: posting commands to a host and the heartbeat cycle
 * that fetches the host's session snapshot. FakeHost serves one loopback connection from its own
 * thread with canned bytes and keeps the request, so tests check both the exact request text and
 * how the shared state changes: status, snapshot, log lines and next_msg_id. Failing answers of
 * many kinds must leave the state Reconnecting with no log line. The last test runs a hosting and
 * a joining game in one process over loopback.
 */
#include <gtest/gtest.h>

#include <thread>

#include "mp_test_util.hpp"
#include "multiplayer/command_post.hpp"
#include "multiplayer/records.hpp"
#include "multiplayer/session.hpp"
#include "sim/diplomacy.hpp"
#include "sim/game_state.hpp"

namespace thornmere {
namespace {

using namespace mp_test;
using std::chrono::milliseconds;

// A host stand-in that answers one connection with `answer` and then closes, or holds the
// connection open for `hold`. Keeps the request it received.
struct FakeHost {
    // Binding to port 0 gets a free loopback port; the dereference assumes the bind succeeded.
    TcpListener listener = *TcpListener::bind_loopback(0);
    std::string request;
    std::thread thread;

    // Accepts exactly one connection and answers with the same bytes whatever was asked; sleeping
    // for hold before the stream goes keeps the connection open, so an answer held past the
    // client's time-out looks unfinished.
    void serve(std::string answer, milliseconds hold = milliseconds(0)) {
        thread = std::thread([this, answer = std::move(answer), hold] {
            TcpStream s = listener.accept();
            s.set_receive_timeout(std::chrono::seconds(5));
            // Stops reading at the blank line that ends the headers, in chunks of up to 4096
            // bytes, or when the peer stops sending or the 5-second timeout ends.
            while (request.find("\r\n\r\n") == std::string::npos && s.receive_some(request, 4096) > 0) {
            }
            s.send_all(answer);
            std::this_thread::sleep_for(hold);
        });
    }
    std::string host() const { return host_text(listener.port()); }
    // The destructor body runs before the members are destroyed, so joining here ends the thread's
    // use of listener and request first; a FakeHost whose serve was never called has nothing to
    // join.
    ~FakeHost() {
        if (thread.joinable()) thread.join();
    }
};

// Example: answer_with("{}") gives "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n{}"; with
// no Content-Length, the body ends when the connection closes.
std::string answer_with(const std::string& body, const char* status = "200 OK") {
    return std::string("HTTP/1.1 ") + status + "\r\nContent-Type: text/plain\r\n\r\n" + body;
}

// No listener holds the port once this returns, so connecting to it is expected to be refused.
uint16_t closed_port() {
    auto l = TcpListener::bind_loopback(0);
    return l->port();  // closed again when `l` goes
}

// Content-Length 60 is the byte count of the JSON body; after the post, next_msg_id has moved from
// 5 to 6.
TEST(MpCommandPost, ConnectedCommandIsPostedAsTheExactRequest) {
    LayerScope layer;
    EXPECT_EQ(command_request_text("127.0.0.1:7788", write_net_command_json(5, "LordPlayer", "build_catapult")),
              "POST /command HTTP/1.1\r\nHost: 127.0.0.1:7788\r\nConnection: close\r\nContent-Type: "
              "application/json\r\nContent-Length: 60\r\n\r\n"
              R"({"msg_id":5,"sender":"LordPlayer","action":"build_catapult"})");

    auto listener = TcpListener::bind_loopback(0);
    ASSERT_TRUE(listener);
    MultiplayerHandle mp = new_multiplayer_handle();
    {
        MpLock lock(*mp);
        // A Connected status with the listener's address is what sends the command to this
        // listener.
        lock.state().status = ConnectionStatus{ConnectionKind::Connected, 0, host_text(listener->port())};
        lock.state().next_msg_id = 5;
    }
    send_net_command(*mp, "build_catapult");
    TcpStream peer = listener->accept();
    peer.set_receive_timeout(std::chrono::seconds(10));
    std::string received;
    // Closed shows that the client closes its side once the request is posted.
    EXPECT_EQ(peer.receive_until_close(received, 1 << 20), ReceiveEnd::Closed);
    EXPECT_EQ(received, command_request_text(host_text(listener->port()),
                                             R"({"msg_id":5,"sender":"LordPlayer","action":"build_catapult"})"));
    EXPECT_EQ(copy_state(*mp).next_msg_id, 6u);
}

// The game rules announce through their effect seam; a sink that forwards to the layer numbers
// and posts what they say.
struct ForwardingSink : EffectSink {
    // Held by reference, so the sink must not outlive the handle it posts through.
    SharedMultiplayer& mp;
    explicit ForwardingSink(SharedMultiplayer& m) : mp(m) {}
    void send_net_command(const std::string& text) override { thornmere::send_net_command(mp, text); }
    void set_status_message(const std::string&) override {}
};

TEST(MpCommandPost, GameRulesPostThroughTheEffectSeam) {
    LayerScope layer;
    auto listener = TcpListener::bind_loopback(0);
    ASSERT_TRUE(listener);
    MultiplayerHandle mp = new_multiplayer_handle();
    {
        MpLock lock(*mp);
        lock.state().status = ConnectionStatus{ConnectionKind::Connected, 0, host_text(listener->port())};
    }
    GameState game;
    ForwardingSink sink(*mp);
    apply_diplomacy(game, sink, DiplomacyAction::Gift, 999);  // no such kingdom: still announced
    TcpStream peer = listener->accept();
    peer.set_receive_timeout(std::chrono::seconds(10));
    std::string received;
    peer.receive_until_close(received, 1 << 20);
    // msg_id 1, because this fresh handle's next_msg_id was never set.
    EXPECT_NE(received.find(R"({"msg_id":1,"sender":"LordPlayer","action":"diplomacy:999:Gift"})"), std::string::npos)
        << received;
}

// Each call must return without throwing or hanging: a refused port, a name that cannot resolve,
// and text that is not a host.
TEST(MpCommandPost, NoServerEndsSilently) {
    post_command_thread(host_text(closed_port()), "{}");
    post_command_thread("no-such-host.invalid:1", "{}");
    post_command_thread("not a host text", "{}");
}

// A failing cycle returns false and sets Reconnecting, port 0, with the host it tried, but adds no
// log line and leaves the snapshot at its default.
TEST(MpHeartbeat, FailingCyclesLeaveReconnectingWithoutALine) {
    MultiplayerHandle mp = new_multiplayer_handle();
    const std::string dead = host_text(closed_port());
    EXPECT_FALSE(run_heartbeat_cycle(*mp, dead, milliseconds(100)));
    EXPECT_EQ(copy_state(*mp).status, (ConnectionStatus{ConnectionKind::Reconnecting, 0, dead}));

    const std::string valid = write_session_snapshot_json(SessionSnapshot{});
    struct Case { std::string answer; milliseconds hold; };
    // The 400 ms hold outlasts the cycle's 100 ms time-out; the last case exceeds
    // MAX_HEARTBEAT_ANSWER by the body's own length.
    const Case failing[] = {
        {answer_with("{}"), milliseconds(0)},                        // a broken host's answer
        {answer_with(valid), milliseconds(400)},                     // kept open past the time-out
        {"HTTP/1.1 200 OK\r\nX: y\r\n" + valid, milliseconds(0)},    // no blank line
        {answer_with(valid + "\xFF"), milliseconds(0)},              // not UTF-8
        {answer_with(valid + std::string(MAX_HEARTBEAT_ANSWER, ' ')), milliseconds(0)},  // too long
    };
    for (const Case& c : failing) {
        FakeHost host;
        host.serve(c.answer, c.hold);
        EXPECT_FALSE(run_heartbeat_cycle(*mp, host.host(), milliseconds(100)));
        EXPECT_EQ(copy_state(*mp).status, (ConnectionStatus{ConnectionKind::Reconnecting, 0, host.host()}));
    }
    EXPECT_TRUE(copy_state(*mp).log_lines.empty());
    EXPECT_EQ(copy_state(*mp).snapshot, SessionSnapshot{});
}

TEST(MpHeartbeat, SucceedingAnswersAndTheSyncedLineOnEachChangeToConnected) {
    MultiplayerHandle mp = new_multiplayer_handle();
    SessionSnapshot remote{"HOST-1", "Far Hill", 3, 4, 5, 6, 7, 8, {"LordPlayer", "x"}, 9};
    const std::string body = write_session_snapshot_json(remote);
    std::string extra_key = body;
    // Puts an unknown key right after the opening brace; the answer must still parse to the same
    // snapshot.
    extra_key.insert(1, R"("new":[1,{"a":null}],)");
    const std::string ok[] = {
        answer_with(body + "\r\n\r\ntrailing text"),  // read up to the second blank line
        answer_with(body, "503 Busy"),               // any status code
        answer_with(extra_key),
    };
    for (const std::string& answer : ok) {
        FakeHost host;
        host.serve(answer);
        // Only the first of the three successes changes the status to Connected, so the synced
        // line is logged once; after a failing cycle sets Reconnecting, the next success logs it
        // again, giving two lines.
        EXPECT_TRUE(run_heartbeat_cycle(*mp, host.host(), milliseconds(2000)));
        // The name comes from the handle's unbroken record, LordPlayer.
        EXPECT_EQ(host.request, heartbeat_request_text("LordPlayer", host.host()));
        EXPECT_EQ(host.request, "GET /heartbeat?player=LordPlayer HTTP/1.1\r\nHost: " + host.host() +
                                    "\r\nConnection: close\r\n\r\n");
        const MultiplayerState s = copy_state(*mp);
        EXPECT_EQ(s.status, (ConnectionStatus{ConnectionKind::Connected, 0, host.host()}));
        EXPECT_EQ(s.snapshot, remote);
    }
    EXPECT_EQ(copy_state(*mp).log_lines, std::vector<std::string>{"Connected & synced with Far Hill!"});

    EXPECT_FALSE(run_heartbeat_cycle(*mp, host_text(closed_port()), milliseconds(100)));
    FakeHost again;
    again.serve(answer_with(body));
    EXPECT_TRUE(run_heartbeat_cycle(*mp, again.host(), milliseconds(2000)));
    EXPECT_EQ(copy_state(*mp).log_lines.size(), 2u);
}

TEST(MpHeartbeat, BrokenRecordSendsGuestAndChangesNothing) {
    MultiplayerHandle mp = new_multiplayer_handle();
    break_record(*mp);
    FakeHost host;
    host.serve(answer_with(write_session_snapshot_json(SessionSnapshot{"H", "Elsewhere", 1, 1, 1, 1, 1, 1, {}, 1})));
    // The cycle still succeeds with a broken record, but the request names Guest and none of the
    // answer is stored.
    EXPECT_TRUE(run_heartbeat_cycle(*mp, host.host(), milliseconds(2000)));
    // rfind with position 0 tests for a prefix.
    EXPECT_EQ(host.request.rfind("GET /heartbeat?player=Guest HTTP/1.1\r\n", 0), 0u);
    const MultiplayerState s = copy_state(*mp);
    EXPECT_EQ(s.status, ConnectionStatus{});
    EXPECT_EQ(s.snapshot, SessionSnapshot{});
    EXPECT_TRUE(s.log_lines.empty());
}

TEST(MpJoin, BrokenRecordStillStartsTheHeartbeatAndShowsItsText) {
    LayerScope layer;
    MultiplayerHandle mp = new_multiplayer_handle();
    break_record(*mp);
    RecordingSink sink;
    FakeHost host;
    host.serve(answer_with("{}"));
    join_session_to(mp, sink, host.host(), {milliseconds(2000), milliseconds(10)}, layer.keep_running());
    // Joining the FakeHost thread guarantees its request is fully read before it is checked,
    // without racing the thread.
    host.thread.join();  // the thread's first cycle reached the host
    EXPECT_EQ(host.request.rfind("GET /heartbeat?player=Guest ", 0), 0u);
    EXPECT_EQ(sink.statuses, std::vector<std::string>{"Connecting to " + host.host() + " (auto-reconnect enabled)"});
    EXPECT_EQ(copy_state(*mp).status, ConnectionStatus{});
}

// Two games in one process over loopback: one hosts, the other joins and posts a command.
TEST(MpSession, HostAndJoiningGameTalkOverLoopback) {
    LayerScope layer;
    MultiplayerHandle host_mp = new_multiplayer_handle();
    MultiplayerHandle client_mp = new_multiplayer_handle();
    RecordingSink host_sink, client_sink;
    {
        MpLock lock(*host_mp);
        // The host's settlement name reaches the joining game through the snapshot and appears in
        // its synced line.
        lock.state().snapshot.settlement_name = "Hostham";
    }
    HostBind bind = layer.host(host_session_at(host_mp, host_sink, MP_BIND_ADDRESS, 0));
    ASSERT_TRUE(bind.server);
    const std::string host = host_text(bind.port);

    join_session_to(client_mp, client_sink, host, {milliseconds(2000), milliseconds(20)}, layer.keep_running());
    EXPECT_EQ(client_sink.statuses, std::vector<std::string>{"Connecting to " + host + " (auto-reconnect enabled)"});
    {
        const MultiplayerState s = copy_state(*client_mp);
        // Either still reconnecting or already through its first cycle.
        EXPECT_EQ(s.log_lines.front(), "Connecting to " + host + "...");
    }
    ASSERT_TRUE(eventually([&] { return copy_state(*client_mp).status.kind == ConnectionKind::Connected; }));
    EXPECT_EQ(copy_state(*client_mp).status.host, host);
    // The host's session id is "HOST-" followed by its bound port.
    EXPECT_EQ(copy_state(*client_mp).snapshot.session_id, "HOST-" + std::to_string(bind.port));

    send_net_command(*client_mp, "build_catapult");
    ASSERT_TRUE(eventually([&] {
        const auto lines = copy_state(*host_mp).log_lines;
        return std::find(lines.begin(), lines.end(), "[MP] LordPlayer: build_catapult") != lines.end();
    }));
    EXPECT_EQ(copy_state(*host_mp).players.count("LordPlayer"), 1u);
    EXPECT_EQ(copy_state(*host_mp).snapshot.last_msg_id, 1u);
    // The same number again is a duplicate.
    EXPECT_EQ(http(bind.port, "POST", "/command", write_net_command_json(1, "LordPlayer", "build_catapult")),
              R"({"ok":true,"dedup":true})");

    // Let a few more cycles pass: the synced line stays single.
    const auto seen = copy_state(*host_mp).players.at("LordPlayer");
    // Waiting for a newer heartbeat time from LordPlayer proves further cycles ran before the
    // synced line is counted.
    ASSERT_TRUE(eventually([&] { return copy_state(*host_mp).players.at("LordPlayer") > seen; }));
    const auto lines = copy_state(*client_mp).log_lines;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Connected & synced with Hostham!"), 1);
}

}  // namespace
}  // namespace thornmere
