// The host under peers that are slow, silent, malformed or greedy: every such peer is run while
// another game sends its heartbeat, which must be answered at once, and nothing may be logged
// that the peer's valid requests did not ask for.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <set>
#include <thread>

#include "child_role.hpp"
#include "mp_test_util.hpp"
#include "multiplayer/records.hpp"
#include "multiplayer/session.hpp"

namespace thornmere {
namespace {

using namespace mp_test;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Runs the host under a table of misbehaving clients. For each row, HostUnderTest starts a fresh
// host, either in this process or in a child process with a lowered descriptor limit, and the
// row's start function sets up its load in a PeerRun. A watcher heartbeat is then timed and
// checked, PeerRun::finish joins the row's threads and runs its deferred checks, and
// HostUnderTest::finish stops the host and compares its log with the row's expected lines. The
// helpers write raw HTTP/1.1 requests, and parse_answers splits the raw reply bytes back into
// answers. Two more tests cover a burst of 500 queued heartbeats and which connection a full host
// closes. DEDUP_FALSE is the body every accepted command gets below.
constexpr const char* DEDUP_FALSE = R"({"ok":true,"dedup":false})";
constexpr const char* BAD_JSON = R"({"ok":false,"error":"bad json"})";

// Short limits, so a peer that runs into one is cut within the test's time.
const HostLimits QUICK{.request_deadline = 300ms, .write_deadline = 300ms, .idle_timeout = 300ms,
                       .accept_retry_pause = 10ms, .max_connections = HOST_MAX_CONNECTIONS};

// Every command comes from player "anna". The default action "chat:hi" is what yields the "[MP]
// anna: chat:hi" log lines the rows expect.
std::string command(uint64_t id, const std::string& action = "chat:hi") { return write_net_command_json(id, "anna", action); }

// A command padded with blanks (which the reader allows after the value) to exactly `size` bytes.
std::string command_of_size(uint64_t id, std::size_t size) {
    // With size = MAX_COMMAND_BODY the result sits exactly at the limit; with MAX_COMMAND_BODY + 1
    // it is one byte over.
    std::string body = command(id, "big");
    body.resize(size, ' ');
    return body;
}

// Each line in `extra` must end in CRLF, since it is placed between Host and Content-Length.
std::string with_length(const std::string& method, const std::string& target, const std::string& body,
                        const std::string& extra = "") {
    return method + " " + target + " HTTP/1.1\r\nHost: h\r\n" + extra + "Content-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

// Trailer lines go between the zero-size chunk and the closing empty line, so each must end in
// CRLF.
std::string chunked(const std::string& method, const std::string& target, const std::string& body,
                    const std::string& trailer = "") {
    std::string req = method + " " + target + " HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n";
    char size[32];
    // The body is cut into 4096-byte chunks with hex size lines: a 65537-byte body gives 16 chunks
    // sized 1000 and one sized 1.
    for (std::size_t at = 0; at < body.size(); at += 4096) {
        const std::string piece = body.substr(at, 4096);
        std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
        req += size + piece + "\r\n";
    }
    return req + "0\r\n" + trailer + "\r\n";
}

// Connection: close makes the host end the connection after this answer, so talk can read to the
// close without half-closing first.
std::string heartbeat(const std::string& player) {
    return "GET /heartbeat?player=" + player + " HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n";
}

struct Answer {
    int status = 0;
    // This keeps the CRLF that ends the last field, so a search for "\r\nName: value\r\n" also
    // matches the last field.
    std::string head;  // status line and header fields
    std::string body;
};

// Splits the answers in `text`, in order; those whose index is in `headers_only` carry no body.
std::vector<Answer> parse_answers(std::string_view text, const std::set<std::size_t>& headers_only = {}) {
    std::vector<Answer> answers;
    while (!text.empty()) {
        // Parsing stops at the first piece that has no complete head or does not start like a
        // status line; what remains is ignored.
        const std::size_t end = text.find("\r\n\r\n");
        if (end == std::string_view::npos || text.substr(0, 9).find("HTTP/1.") != 0) break;
        Answer a;
        a.head = std::string(text.substr(0, end + 2));
        // Offset 9 skips "HTTP/1.x ", so "HTTP/1.1 413 ..." gives 413.
        a.status = std::atoi(a.head.c_str() + 9);
        std::size_t length = 0;
        // 18 is the length of "\r\nContent-Length: ", so strtoul starts at the digits.
        if (const std::size_t at = a.head.find("\r\nContent-Length: "); at != std::string::npos)
            length = std::strtoul(a.head.c_str() + at + 18, nullptr, 10);
        // An answer to HEAD announces a length but sends no body; reading that many bytes would
        // swallow the next answer.
        if (headers_only.contains(answers.size())) length = 0;
        a.body = std::string(text.substr(end + 4, length));
        // The min keeps a body cut short by the close from running past the text.
        text.remove_prefix(std::min(text.size(), end + 4 + length));
        answers.push_back(std::move(a));
    }
    return answers;
}

// Date, server name and length on every answer, and the one content type.
void expect_own_headers(const Answer& a) {
    const std::size_t date = a.head.find("\r\nDate: ");
    ASSERT_NE(date, std::string::npos) << a.head;
    // "\r\nDate: " is 8 characters, and the weekday, day, month, year and time take 25 more. "
    // GMT" must start exactly there, which checks the fixed-width date form.
    EXPECT_EQ(a.head.find(" GMT\r\n", date), date + 8 + 25) << a.head;
    EXPECT_NE(a.head.find("\r\nServer: Thornmere\r\n"), std::string::npos) << a.head;
    // The advertised length must equal the body bytes that parse_answers actually found.
    EXPECT_NE(a.head.find("\r\nContent-Length: " + std::to_string(a.body.size()) + "\r\n"), std::string::npos) << a.head;
    EXPECT_NE(a.head.find("\r\nContent-Type: text/plain; charset=UTF-8\r\n"), std::string::npos) << a.head;
}

TcpStream open_to(uint16_t port) {
    auto s = TcpStream::connect(host_text(port));
    if (!s) throw std::runtime_error("no connection");
    // The 5 s receive time-out bounds every read, so a host that never answers fails a check
    // instead of hanging the test.
    s->set_receive_timeout(5s);
    return std::move(*s);
}

// Sends `request`, optionally ends the sending side, and reads until the host closes.
std::vector<Answer> talk(uint16_t port, const std::string& request, bool half_close = true,
                             const std::set<std::size_t>& headers_only = {}) {
    TcpStream s = open_to(port);
    s.send_all(request);
    // Half-closing tells the host the input has ended. Pass false when the last request carries
    // Connection: close, as heartbeat does.
    if (half_close) s.shutdown_write();
    std::string text;
    // 1 << 20 caps the read at 1 MiB.
    s.receive_until_close(text, 1 << 20);
    return parse_answers(text, headers_only);
}

// True when the host closed `s` without sending anything (within the receive time-out).
bool closed_silently(TcpStream& s) {
    std::string text;
    // A time-out, or any byte received, makes this false.
    return s.receive_until_close(text, 1 << 20) == ReceiveEnd::Closed && text.empty();
}

// What a peer leaves running while the watched heartbeat goes on, and its checks afterwards.
struct PeerRun {
    uint16_t port = 0;
    SharedMultiplayer* mp = nullptr;  // null when the host runs in another process
    // These streams stay open until the PeerRun is destroyed, so they still load the host while
    // the watcher heartbeat runs.
    std::vector<TcpStream> held;
    std::vector<std::thread> workers;
    // These run only after every worker is joined, so they see the final values the threads left
    // in shared state.
    std::vector<std::function<void()>> checks;

    void in_background(std::function<void()> work) { workers.emplace_back(std::move(work)); }
    void then(std::function<void()> check) { checks.push_back(std::move(check)); }
    // finish joins the workers first, so no check reads a counter that a thread is still changing.
    void finish() {
        for (std::thread& t : workers) t.join();
        workers.clear();
        for (auto& check : checks) check();
    }
    // This joins any worker still running when finish was never reached, for example after a
    // failed ASSERT returned early. Destroying a joinable std::thread would terminate the process.
    ~PeerRun() {
        for (std::thread& t : workers) t.join();
    }
};

struct HostilePeer {
    const char* name;
    // Runs synchronously before the watcher heartbeat. Long-running load goes through
    // in_background, and checks that must wait go through then.
    std::function<void(PeerRun&)> start;
    // The test expects exactly these lines, in order, after the host's own opening line.
    std::vector<std::string> logged;  // the lines its valid requests add
    bool host_with_few_descriptors = false;
    HostLimits limits = QUICK;
};

// The role name under which the child process runs run_host_with_few_descriptors.
constexpr const char* FEW_DESCRIPTORS_HOST = "host-with-few-descriptors";

// The child: a host that may hold only a few descriptors beside those a fresh process holds.
// Idle connections are kept as long as the game keeps them: only giving the oldest up makes room
// for the newcomer in time. Sends its port, and its log lines ("L:") and players ("P:") once the
// parent closes its end.
[[noreturn]] void run_host_with_few_descriptors() {
    const int parent = child_role::CHANNEL;
    rlimit lim{};
    ::getrlimit(RLIMIT_NOFILE, &lim);
    // Only 16 descriptors above the ones already open may be created. That covers the listening
    // socket and every accepted connection.
    lim.rlim_cur = static_cast<rlim_t>(open_descriptor_count() + 16);
    ::setrlimit(RLIMIT_NOFILE, &lim);
    HostLimits limits = QUICK;
    // Unlike QUICK, the 300 ms idle close cannot free places during the row, so the host must give
    // up connections itself.
    limits.idle_timeout = HOST_IO_TIMEOUT;
    MultiplayerHandle mp = new_multiplayer_handle();
    RecordingSink sink;
    const HostBind bind = host_session_at(mp, sink, MP_BIND_ADDRESS, 0, limits);
    (void)!::write(parent, &bind.port, sizeof bind.port);
    char byte;
    // Blocks until the parent closes its end (read returns 0) or the read fails. Only after that
    // is the report built.
    while (::read(parent, &byte, 1) > 0) {
    }
    std::string report;
    {
        // The lock is held only while the report is assembled from the shared log lines and player
        // list.
        MpLock lock(*mp);
        for (const std::string& line : lock.state().log_lines) report += "L:" + line + "\n";
        for (const auto& [name, when] : lock.state().players) report += "P:" + name + "\n";
    }
    (void)!::write(parent, report.data(), report.size());
    ::_exit(0);
}

// The host side of one row: in this process, or in a child whose descriptor limit is lowered.
struct HostUnderTest {
    LayerScope layer;
    MultiplayerHandle mp = new_multiplayer_handle();
    RecordingSink sink;
    HostBind bind;
    // Set only in the few-descriptor mode. In that mode mp, sink and bind are never bound to a
    // host.
    std::optional<child_role::Child> child;
    uint16_t port = 0;

    HostUnderTest(bool few_descriptors, const HostLimits& limits) {
        if (!few_descriptors) {
            bind = layer.host(host_session_at(mp, sink, MP_BIND_ADDRESS, 0, limits));
            port = bind.port;
            return;
        }
        child.emplace(FEW_DESCRIPTORS_HOST, 2min);
        // A short read leaves port 0, which the test's ASSERT_NE catches, reporting the child's
        // exit status.
        if (!child->read_exact(&port, sizeof port)) port = 0;
    }

    // Stops the host; its log lines and player names.
    std::pair<std::vector<std::string>, std::set<std::string>> finish() {
        std::vector<std::string> log;
        std::set<std::string> players;
        if (!child) {
            // The state is copied before stop_host_server is called.
            const MultiplayerState s = copy_state(*mp);
            stop_host_server(*bind.server);
            for (const auto& [name, when] : s.players) players.insert(name);
            return {s.log_lines, players};
        }
        // Closing the child's input ends its read loop, which makes it send the report and exit.
        child->close_input();
        std::string report;
        EXPECT_TRUE(child->read_to_end(report)) << "the host sent no whole report in time: " << report;
        EXPECT_EQ(child->finish(), "exited 0");
        // Each newline-terminated line is split. The prefix picks the list, and at + 2 skips it,
        // so "P:watcher\n" adds "watcher" to players.
        for (std::size_t at = 0, end; (end = report.find('\n', at)) != std::string::npos; at = end + 1) {
            const std::string line = report.substr(at + 2, end - at - 2);
            (report[at] == 'L' ? log.push_back(line) : (void)players.insert(line));
        }
        return {log, players};
    }
};

TEST(HostilePeers, AnotherGamesHeartbeatIsAnsweredAtOnceAndNothingUnaskedIsLogged) {
    // When this binary is the child, the test body becomes the host and never returns here.
    if (child_role::role() == FEW_DESCRIPTORS_HOST) run_host_with_few_descriptors();
    const std::vector<HostilePeer> peers = {
        {"100 silent connections, closed once idle",
         [](PeerRun& run) {
             // Under QUICK's 300 ms idle time-out, all 100 must be closed without an answer.
             for (int i = 0; i < 100; ++i) run.held.push_back(open_to(run.port));
             run.then([&run] {
                 for (TcpStream& s : run.held) EXPECT_TRUE(closed_silently(s));
             });
         },
         {}},
        {"half-sent headers, cut at the request deadline",
         [](PeerRun& run) {
             for (int i = 0; i < 10; ++i) {
                 run.held.push_back(open_to(run.port));
                 // The head stops partway through a field name, so the host never sees its end and
                 // only the 300 ms request deadline ends it.
                 run.held.back().send_all("POST /heartbeat?player=half HTTP/1.1\r\nHost: h\r\nContent-Le");
             }
             run.then([&run] {
                 for (TcpStream& s : run.held) EXPECT_TRUE(closed_silently(s));
             });
         },
         {}},
        {"a command trickled one byte at a time, cut before it completes",
         [](PeerRun& run) {
             // Counts the streams whose send failed. It is shared between the sending thread and
             // the later check.
             auto cut = std::make_shared<std::atomic<int>>(0);
             run.in_background([port = run.port, cut] {
                 const std::string req = with_length("POST", "/command", command(40));
                 std::vector<TcpStream> streams;
                 for (int i = 0; i < 8; ++i) streams.push_back(open_to(port));
                 std::vector<bool> open(streams.size(), true);
                 // The loop sends one byte per stream per round and stops once all 8 are cut or
                 // the whole request has been sent. A send fails only after the host has closed
                 // its side.
                 for (std::size_t at = 0; at < req.size() && *cut < 8; ++at) {
                     for (std::size_t i = 0; i < streams.size(); ++i)
                         if (open[i] && !streams[i].send_all(req.substr(at, 1))) {
                             open[i] = false;
                             ++*cut;
                         }
                     std::this_thread::sleep_for(10ms);  // the whole request would take ~2 s
                 }
             });
             // All eight must have been cut before the request was complete.
             run.then([cut] { EXPECT_EQ(*cut, 8); });
         },
         {}},
        {"bodies at and over 64 KiB, with a length and chunked",
         [](PeerRun& run) {
             // At the limit the command is accepted, and one byte over it gets 413, both with a
             // length and with chunks. The two accepted commands give the row's two "big" log
             // lines.
             const auto at_limit = talk(run.port, with_length("POST", "/command", command_of_size(50, MAX_COMMAND_BODY)));
             const auto over = talk(run.port, with_length("POST", "/command", command_of_size(51, MAX_COMMAND_BODY + 1)));
             const auto chunked_at_limit = talk(run.port, chunked("POST", "/command", command_of_size(52, MAX_COMMAND_BODY)));
             const auto chunked_over = talk(run.port, chunked("POST", "/command", command_of_size(53, MAX_COMMAND_BODY + 1)));
             ASSERT_EQ(at_limit.size(), 1u);
             EXPECT_EQ(at_limit[0].body, DEDUP_FALSE);
             ASSERT_EQ(chunked_at_limit.size(), 1u);
             EXPECT_EQ(chunked_at_limit[0].body, DEDUP_FALSE);
             for (const auto& refused : {over, chunked_over}) {
                 ASSERT_EQ(refused.size(), 1u);
                 EXPECT_EQ(refused[0].status, 413);
                 expect_own_headers(refused[0]);
             }
         },
         {"[MP] anna: big", "[MP] anna: big"}},
        {"an endless chunked body, refused and cut",
         [](PeerRun& run) {
             auto answer = std::make_shared<std::string>();
             auto sent = std::make_shared<std::size_t>(0);
             run.in_background([port = run.port, answer, sent] {
                 TcpStream s = open_to(port);
                 // A 1 ms receive time-out makes receive_some inside the loop a quick poll for an
                 // early answer between chunks.
                 s.set_receive_timeout(1ms);
                 // Each chunk is 16384 data bytes plus 8 bytes of framing, so 16392 bytes per
                 // send.
                 const std::string chunk = "4000\r\n" + std::string(0x4000, 'a') + "\r\n";
                 if (!s.send_all("POST /command HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: chunked\r\n\r\n")) return;
                 // Sending stops at 256 MiB, at the first byte of an answer, or when a send fails.
                 while (*sent < (256u << 20) && answer->empty() && s.send_all(chunk)) {
                     *sent += chunk.size();
                     s.receive_some(*answer, 4096);
                 }
                 // Restores a normal time-out so the rest of the answer can be read until the
                 // close.
                 s.set_receive_timeout(5s);
                 s.receive_until_close(*answer, 1 << 20);
             });
             run.then([answer, sent] {
                 const auto answers = parse_answers(*answer);
                 ASSERT_EQ(answers.size(), 1u) << *answer;
                 EXPECT_EQ(answers[0].status, 413);
                 // The refusal must come before 16 MiB was sent, which is about 1023 chunks.
                 EXPECT_LT(*sent, 16u << 20);
             });
         },
         {}},
        {"a POST without any length, then 64 KiB and a half-close",
         [](PeerRun& run) {
             // With neither Content-Length nor chunks, the body counts as empty. The padded
             // command that follows is then read as the next request.
             const auto answers =
                 talk(run.port, "POST /command HTTP/1.1\r\nHost: h\r\n\r\n" + command_of_size(60, MAX_COMMAND_BODY + 1));
             ASSERT_EQ(answers.size(), 2u);
             EXPECT_EQ(answers[0].body, BAD_JSON);  // no length: an empty body
             EXPECT_EQ(answers[1].status, 400);     // what followed is no request
             expect_own_headers(answers[1]);
         },
         {}},
        {"a POST without any length on a connection kept open, closed once idle",
         [](PeerRun& run) {
             run.held.push_back(open_to(run.port));
             TcpStream& s = run.held.back();
             // No half-close here, so the host can only end this connection through its idle
             // time-out.
             s.send_all("POST /command HTTP/1.1\r\nHost: h\r\n\r\n");
             std::string text;
             // Reads until one whole answer has been parsed, or the stream closes or times out.
             while (parse_answers(text).empty() && s.receive_some(text, 4096) > 0) {
             }
             const auto answers = parse_answers(text);
             ASSERT_EQ(answers.size(), 1u);
             EXPECT_EQ(answers[0].body, BAD_JSON);
             // Checked only after the watcher heartbeat, so the connection stays open and idle
             // throughout.
             run.then([&s] { EXPECT_TRUE(closed_silently(s)); });
         },
         {}},
        {"three commands, a HEAD and a heartbeat pipelined in one write",
         [](PeerRun& run) {
             // No half-close, because the final heartbeat carries Connection: close. Index 3 is
             // the HEAD answer, which has no body.
             const auto answers = talk(run.port,
                                           with_length("POST", "/command", command(1)) + with_length("POST", "/command", command(2)) +
                                               with_length("POST", "/command", command(3)) + "HEAD /x HTTP/1.1\r\nHost: h\r\n\r\n" +
                                               heartbeat("piper"),
                                           false, {3});
             ASSERT_EQ(answers.size(), 5u);
             for (int i = 0; i < 3; ++i) EXPECT_EQ(answers[i].body, DEDUP_FALSE);
             const std::string snapshot = write_session_snapshot_json(copy_state(*run.mp).snapshot);
             // The answer to HEAD /x announces the same length as the heartbeat's snapshot body.
             EXPECT_NE(answers[3].head.find("\r\nContent-Length: " + std::to_string(snapshot.size()) + "\r\n"), std::string::npos);
             EXPECT_EQ(answers[4].body, snapshot);
             // The last message id is 3, so all three pipelined commands were applied.
             EXPECT_EQ(copy_state(*run.mp).snapshot.last_msg_id, 3u);
             for (const Answer& a : answers) EXPECT_EQ(a.status, 200);
         },
         {"[MP] anna: chat:hi", "[MP] anna: chat:hi", "[MP] anna: chat:hi"}},
        {"conflicting or unknown body lengths",
         [](PeerRun& run) {
             // Four framings: two differing Content-Length fields, a list value, a length together
             // with chunked, and an unknown coding. Each must get 400.
             const std::string body = command(70);
             const std::string n = std::to_string(body.size());
             const std::string start = "POST /command HTTP/1.1\r\nHost: h\r\n";
             for (const std::string& req :
                  {start + "Content-Length: " + n + "\r\nContent-Length: 5\r\n\r\n" + body,
                   start + "Content-Length: " + n + ", 5\r\n\r\n" + body,
                   start + "Content-Length: " + n + "\r\nTransfer-Encoding: chunked\r\n\r\n" + body,
                   start + "Transfer-Encoding: gzip\r\n\r\n" + body}) {
                 const auto answers = talk(run.port, req);
                 ASSERT_EQ(answers.size(), 1u) << req;
                 EXPECT_EQ(answers[0].status, 400) << req;
                 expect_own_headers(answers[0]);
             }
         },
         {}},
        {"raw bytes that are no UTF-8 in the request target",
         [](PeerRun& run) {
             // Invalid UTF-8 bytes in the player name or the path must get 400.
             for (const std::string& req : {heartbeat("\xFF\xFE"), with_length("POST", "/command\xC3", command(80))}) {
                 const auto answers = talk(run.port, req);
                 ASSERT_EQ(answers.size(), 1u);
                 EXPECT_EQ(answers[0].status, 400);
             }
             // A valid two-byte UTF-8 name is accepted and recorded as a player.
             EXPECT_EQ(talk(run.port, heartbeat("\xC3\xA9"))[0].status, 200);  // UTF-8 is fine
             run.then([&run] {
                 const MultiplayerState s = copy_state(*run.mp);
                 EXPECT_EQ(s.players.size(), 2u);  // the watcher and é
                 EXPECT_EQ(s.players.count("\xC3\xA9"), 1u);
             });
         },
         {}},
        {"GET and OPTIONS with a command body, and a chunked body with a trailer",
         [](PeerRun& run) {
             // A command body on GET or OPTIONS /command is still applied, and a chunked body
             // followed by a trailer field is accepted. Each gives one chat log line.
             EXPECT_EQ(talk(run.port, with_length("GET", "/command", command(90)))[0].body, DEDUP_FALSE);
             EXPECT_EQ(talk(run.port, with_length("OPTIONS", "/command", command(91)))[0].body, DEDUP_FALSE);
             EXPECT_EQ(talk(run.port, chunked("POST", "/command", command(92), "X-Checksum: 7\r\n"))[0].body, DEDUP_FALSE);
         },
         {"[MP] anna: chat:hi", "[MP] anna: chat:hi", "[MP] anna: chat:hi"}},
        {"header fields at and over 8 KiB",
         [](PeerRun& run) {
             // 7 KiB of padding keeps the head under 8 KiB, while 8 KiB of padding plus the
             // request line goes over it.
             const std::string near = "GET /heartbeat?player=near HTTP/1.1\r\nX-Pad: " + std::string(7 * 1024, 'p') + "\r\n\r\n";
             const std::string over = "GET /heartbeat?player=over HTTP/1.1\r\nX-Pad: " + std::string(8 * 1024, 'p') + "\r\n\r\n";
             EXPECT_EQ(talk(run.port, near)[0].status, 200);
             const auto refused = talk(run.port, over);
             ASSERT_EQ(refused.size(), 1u);
             EXPECT_EQ(refused[0].status, 413);
             expect_own_headers(refused[0]);
             // The refused heartbeat must not record player "over".
             run.then([&run] { EXPECT_EQ(copy_state(*run.mp).players.count("over"), 0u); });
         },
         {}},
        {"pipelined heartbeats whose answers are never read, cut at the write deadline",
         [](PeerRun& run) {
             auto cut = std::make_shared<std::atomic<bool>>(false);
             run.in_background([port = run.port, cut] {
                 TcpStream s = open_to(port);
                 std::string burst;
                 // The request is 50 bytes, so each burst is 10000 bytes and 20000 bursts cap the
                 // total at 200 MB.
                 for (int i = 0; i < 200; ++i) burst += "GET /heartbeat?player=greedy HTTP/1.1\r\nHost: h\r\n\r\n";
                 // Once both socket buffers are full the host cannot write. The 300 ms write
                 // deadline should then close the connection, and a later send fails.
                 for (int i = 0; i < 20000 && !*cut; ++i) *cut = !s.send_all(burst);
             });
             run.then([cut] { EXPECT_TRUE(*cut); });
         },
         {}},
        {"one-byte peers beyond the cap, still arriving while newcomers send a heartbeat 50 ms after connecting",
         [](PeerRun& run) {
             // stop ends the flood. full is set once more than 100 connections are open, which is
             // past this row's cap of 64.
             auto stop = std::make_shared<std::atomic<bool>>(false);
             auto full = std::make_shared<std::atomic<bool>>(false);
             run.in_background([port = run.port, stop, full] {
                 std::vector<TcpStream> flood;
                 while (!*stop && flood.size() < 1000) {
                     flood.push_back(open_to(port));
                     flood.back().send_all("G");
                     // Past the cap, one more every 20 ms: each takes a place, and far fewer
                     // than the cap arrive while a newcomer waits.
                     if (flood.size() > 100) {
                         *full = true;
                         std::this_thread::sleep_for(20ms);
                     }
                 }
             });
             // Newcomers are sent only after the host has been full for a while.
             ASSERT_TRUE(eventually([&] { return full->load(); }));
             int served = 0;
             for (int i = 0; i < 5; ++i) {
                 TcpStream s = open_to(run.port);
                 std::this_thread::sleep_for(50ms);
                 s.send_all(heartbeat("newcomer"));
                 std::string text;
                 s.receive_until_close(text, 1 << 20);
                 const auto answers = parse_answers(text);
                 // A newcomer counts as served only with exactly one answer, status 200.
                 served += answers.size() == 1 && answers[0].status == 200;
             }
             *stop = true;
             // The long 20 s limits of this row mean no deadline frees places, so every newcomer
             // must get in by displacing a connection.
             EXPECT_EQ(served, 5);
         },
         {},
         false,
         {.request_deadline = 20s, .write_deadline = 20s, .idle_timeout = 20s, .accept_retry_pause = 10ms,
          .max_connections = 64}},
        {"Expect: 100-continue, with a body within the limit and over it",
         [](PeerRun& run) {
             for (const bool is_chunked : {false, true}) {
                 const std::string body = command(is_chunked ? 101 : 100);
                 char size[16];
                 // The hex size line for the chunked case.
                 std::snprintf(size, sizeof size, "%zx\r\n", body.size());
                 TcpStream s = open_to(run.port);
                 s.send_all("POST /command HTTP/1.1\r\nHost: h\r\nExpect: 100-continue\r\n" +
                            (is_chunked ? "Transfer-Encoding: chunked\r\n" : "Content-Length: " + std::to_string(body.size()) + "\r\n") +
                            "\r\n");
                 std::string text;  // the go-ahead comes before any byte of the body is sent
                 // Reads until a blank line ends the interim answer. The body has not been sent
                 // yet.
                 while (text.find("\r\n\r\n") == std::string::npos && s.receive_some(text, 4096) > 0) {
                 }
                 // Nothing but the interim answer may arrive before the body is sent.
                 EXPECT_EQ(text, "HTTP/1.1 100 Continue\r\n\r\n");
                 text.clear();
                 s.send_all(is_chunked ? size + body + "\r\n0\r\n\r\n" : body);
                 s.shutdown_write();
                 s.receive_until_close(text, 1 << 20);
                 const auto answers = parse_answers(text);
                 ASSERT_EQ(answers.size(), 1u) << text;
                 EXPECT_EQ(answers[0].body, DEDUP_FALSE);
             }
             // Over the limit: refused at once, without waiting for the body.
             TcpStream s = open_to(run.port);
             // The declared length is one byte over the limit, and no body follows.
             s.send_all("POST /command HTTP/1.1\r\nHost: h\r\nExpect: 100-continue\r\nContent-Length: " +
                        std::to_string(MAX_COMMAND_BODY + 1) + "\r\n\r\n");
             std::string text;
             while (parse_answers(text).empty() && s.receive_some(text, 4096) > 0) {
             }
             const auto answers = parse_answers(text);
             ASSERT_EQ(answers.size(), 1u) << text;
             EXPECT_EQ(answers[0].status, 413);
         },
         {"[MP] anna: chat:hi", "[MP] anna: chat:hi"}},
        {"transfer codings other than one chunked on HTTP/1.1",
         [](PeerRun& run) {
             const std::string body = command(110);
             std::string chunks = "0\r\n\r\n";
             char size[16];
             std::snprintf(size, sizeof size, "%zx\r\n", body.size());
             // One chunk holding the command, then the terminating zero chunk.
             chunks = size + body + "\r\n" + chunks;
             // Coding lists other than a single chunked must get 400: gzip before chunked,
             // identity and chunked, and chunked twice in one field or in two fields.
             for (const char* codings : {"Transfer-Encoding: gzip, chunked\r\n",
                                                "Transfer-Encoding: identity\r\nTransfer-Encoding: chunked\r\n",
                                                "Transfer-Encoding: chunked, chunked\r\n",
                                                "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n"}) {
                 const auto answers = talk(run.port, std::string("POST /command HTTP/1.1\r\nHost: h\r\n") + codings + "\r\n" + chunks);
                 ASSERT_EQ(answers.size(), 1u) << codings;
                 EXPECT_EQ(answers[0].status, 400) << codings;
             }
             // Chunked framing under HTTP/1.0 must also get 400.
             const auto old_version = talk(run.port, "POST /command HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n" + chunks);
             ASSERT_EQ(old_version.size(), 1u);
             EXPECT_EQ(old_version[0].status, 400);
             // The one coding itself, in any case, is fine.
             const auto one = talk(run.port, "POST /command HTTP/1.1\r\nHost: h\r\nTransfer-Encoding: Chunked\r\n\r\n" + chunks);
             ASSERT_EQ(one.size(), 1u);
             EXPECT_EQ(one[0].body, DEDUP_FALSE);
         },
         {"[MP] anna: chat:hi"}},
        {"empty lines before a request line, at the start and after a body",
         [](PeerRun& run) {
             // One or two empty lines before the request line are skipped.
             EXPECT_EQ(talk(run.port, "\r\n" + heartbeat("early"))[0].status, 200);
             EXPECT_EQ(talk(run.port, "\r\n\r\n" + heartbeat("early"))[0].status, 200);
             // An empty line between a command body and the next request is skipped as well.
             const auto answers = talk(run.port, with_length("POST", "/command", command(120)) + "\r\n" + heartbeat("later"), false);
             ASSERT_EQ(answers.size(), 2u);
             EXPECT_EQ(answers[0].body, DEDUP_FALSE);
             EXPECT_EQ(answers[1].status, 200);
             run.then([&run] { EXPECT_EQ(copy_state(*run.mp).players.count("later"), 1u); });
         },
         {"[MP] anna: chat:hi"}},
        {"a host that may open only a few descriptors, under 100 connections",
         [](PeerRun& run) {
             // 100 connections are far more than the roughly 16 spare descriptors, so the host
             // must close older ones to take new ones.
             for (int i = 0; i < 100; ++i) run.held.push_back(open_to(run.port));
             run.then([&run] {
                 for (TcpStream& s : run.held) EXPECT_TRUE(closed_silently(s));
             });
         },
         {},
         true},
    };

    for (const HostilePeer& peer : peers) {
        SCOPED_TRACE(peer.name);
        HostUnderTest host(peer.host_with_few_descriptors, peer.limits);
        // A port of 0 means the start failed. The message shows the child's exit or the bind
        // error.
        ASSERT_NE(host.port, 0) << (host.child ? host.child->finish() : host.bind.error);
        PeerRun run;
        run.port = host.port;
        // In the child mode the state lives in another process, so checks that read run.mp cannot
        // run there.
        run.mp = peer.host_with_few_descriptors ? nullptr : host.mp.get();
        // The row's load is in place before the watcher's heartbeat is sent.
        peer.start(run);

        const auto sent = Clock::now();
        const auto answers = talk(host.port, heartbeat("watcher"), false);
        // At once: even a loaded machine answers within milliseconds, while waiting out a row's
        // connections one after another would take seconds.
        EXPECT_LT(Clock::now() - sent, 1s);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].status, 200);
        // rfind at position 0 tests for a prefix: the snapshot must begin with the session id made
        // from the port.
        EXPECT_EQ(answers[0].body.rfind("{\"session_id\":\"HOST-" + std::to_string(host.port) + "\"", 0), 0u) << answers[0].body;
        expect_own_headers(answers[0]);

        // Runs after the watcher, so held connections and background threads were active while it
        // was served.
        run.finish();
        // Whatever the peer did, the host serves on.
        EXPECT_EQ(talk(host.port, heartbeat("after"), false).at(0).status, 200);

        const auto [log, players] = host.finish();
        // The host's own opening line comes first, followed by exactly the lines the row expects.
        std::vector<std::string> expected = {"Hosting MP session on port " + std::to_string(host.port) + " (max 8 players)"};
        expected.insert(expected.end(), peer.logged.begin(), peer.logged.end());
        EXPECT_EQ(log, expected);
        // Players are checked only by name, since rows add names of their own.
        EXPECT_TRUE(players.contains("watcher") && players.contains("after"));
    }
}

// Joining games arriving all at once wait in the listen queue while the host is busy, instead of
// being turned away, and are all served once it is free.
TEST(HostilePeers, BurstOfFiveHundredHeartbeatsWaitsInTheQueue) {
    rlimit lim{};
    ::getrlimit(RLIMIT_NOFILE, &lim);
    // Raises the soft limit toward 4096, but never past the hard limit.
    lim.rlim_cur = std::min<rlim_t>(lim.rlim_max, 4096);
    ::setrlimit(RLIMIT_NOFILE, &lim);
    // 500 connections need 1000 descriptors for both ends, plus some to spare.
    ASSERT_GE(lim.rlim_cur, 1200u) << "two ends of 500 connections need the descriptors";

    LayerScope layer;
    MultiplayerHandle mp = new_multiplayer_handle();
    RecordingSink sink;
    // Uses the default limits, unlike the other tests.
    HostBind bind = layer.host(host_session_at(mp, sink, MP_BIND_ADDRESS, 0));
    ASSERT_TRUE(bind.server);
    std::vector<TcpStream> streams;
    std::atomic<bool> all_connected{false};
    // Holding the record keeps the host's one thread waiting at the first heartbeat.
    std::optional<MpLock> busy(std::in_place, *mp);
    // Each heartbeat is sent right after connecting, while the host is still blocked on the lock.
    std::thread connecting([&] {
        for (int i = 0; i < 500; ++i) {
            streams.push_back(open_to(bind.port));
            streams.back().send_all(heartbeat("burst"));
        }
        all_connected = true;
    });
    // A short queue would leave connections unaccepted until the host is free again.
    EXPECT_TRUE(eventually([&] { return all_connected.load(); }, 5s));
    // Releasing the lock lets the host work through the queued connections.
    busy.reset();
    connecting.join();
    int served = 0;
    for (TcpStream& s : streams) {
        std::string text;
        // Each heartbeat has Connection: close, so each stream ends after its one answer.
        s.receive_until_close(text, 1 << 20);
        const auto answers = parse_answers(text);
        served += answers.size() == 1 && answers[0].status == 200;
    }
    EXPECT_EQ(served, 500);
}

// A connection that never reads the answers to its pipelined heartbeats, kept until the host
// is stuck writing to it and so stops reading from it.
TcpStream stuck_writer(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A small receive buffer fills quickly with unread answers. It is set before connect so it
    // applies to the connection from the start.
    const int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) throw std::runtime_error("connect");
    std::string burst;
    // 100 heartbeats of 50 bytes each, so 5000 bytes per send.
    for (int i = 0; i < 100; ++i) burst += "GET /heartbeat?player=writer HTTP/1.1\r\nHost: h\r\n\r\n";
    for (std::size_t sent = 0; sent < (256u << 20);) {
        // The non-blocking send returns at once when nothing fits. MSG_NOSIGNAL turns a closed
        // peer into an error instead of SIGPIPE.
        const ssize_t n = ::send(fd, burst.data(), burst.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        pollfd p{fd, POLLOUT, 0};
        // A full second without room to write means the host has stopped reading. The stream is
        // then handed back with the host stuck.
        if (::poll(&p, 1, 1000) == 0) break;  // nothing taken for a while: the host has stopped reading
    }
    return TcpStream(fd);
}

// With every place taken, a newcomer closes the connection whose last byte arrived longest ago
// (a fresh one counting from its accept), whatever its phase; one whose answer is being written
// goes only after all those. The host serves from one thread, accepting in arrival order and
// reading what arrived before anything that came later, so an answer to a later request shows
// that the host has seen everything sent before it.
TEST(HostilePeers, FullHostClosesTheConnectionHeardFromLongestAgo) {
    LayerScope layer;
    MultiplayerHandle mp = new_multiplayer_handle();
    RecordingSink sink;
    HostBind bind = layer.host(host_session_at(mp, sink, MP_BIND_ADDRESS, 0,
                                               {.request_deadline = 20s, .write_deadline = 20s, .idle_timeout = 20s,
                                                .accept_retry_pause = 10ms, .max_connections = 5}));
    ASSERT_TRUE(bind.server);
    // A negative result, a time-out with nothing read, counts as open. A close (0) or received
    // data count as not open.
    auto still_open = [](TcpStream& s) {
        s.set_receive_timeout(200ms);
        std::string text;
        const bool open = s.receive_some(text, 1) < 0;
        s.set_receive_timeout(5s);
        return open;
    };
    // Reads exactly as many bytes as expected, so no later byte is consumed.
    auto answered = [](TcpStream& s, std::string_view expected) {
        std::string text;
        while (text.size() < expected.size() && s.receive_some(text, expected.size() - text.size()) > 0) {
        }
        return text == expected;
    };
    // With the cap of 5, the five places are writer, mid_header, fresh, between and mid_body.
    TcpStream writer = stuck_writer(bind.port);  // heard from first of all
    TcpStream mid_header = open_to(bind.port);
    mid_header.send_all("GET /heartbeat HTTP/1.1\r\n");
    // This answer shows the host has read mid_header's partial line before fresh arrives.
    ASSERT_EQ(talk(bind.port, "GET /x HTTP/1.1\r\nHost: h\r\n\r\n").size(), 1u);  // read by now
    TcpStream fresh = open_to(bind.port);
    TcpStream between = open_to(bind.port);
    between.send_all("GET /x HTTP/1.1\r\nHost: h\r\n\r\n");
    std::string text;
    while (parse_answers(text).empty() && between.receive_some(text, 4096) > 0) {
    }
    ASSERT_EQ(parse_answers(text).size(), 1u);  // fresh accepted; between idle from here on
    TcpStream mid_body = open_to(bind.port);
    // Content-Length 100 with Expect: 100-continue puts this connection into the phase of waiting
    // for its body.
    mid_body.send_all("POST /command HTTP/1.1\r\nHost: h\r\nContent-Length: 100\r\nExpect: 100-continue\r\n\r\n");
    ASSERT_TRUE(answered(mid_body, "HTTP/1.1 100 Continue\r\n\r\n"));  // the body is awaited

    // Each newcomer stays open and takes the place of the next one in line.
    std::vector<TcpStream> newcomers;
    // The order is by last byte heard: mid_header, then fresh counted from its accept, then
    // between's request, then mid_body's head. The writer outlasts them all.
    for (TcpStream* next : {&mid_header, &fresh, &between, &mid_body}) {
        newcomers.push_back(open_to(bind.port));
        EXPECT_TRUE(closed_silently(*next));
    }
    // Open places are now writer and four newcomers; the first newcomer has sent nothing since its
    // accept.
    EXPECT_TRUE(still_open(newcomers.front()));
    // This sixth connection displaces the first newcomer, not the writer, whose answer is still
    // being written.
    EXPECT_EQ(talk(bind.port, heartbeat("last"), false).at(0).status, 200);
    EXPECT_TRUE(closed_silently(newcomers.front()));
}

}  // namespace
}  // namespace thornmere
