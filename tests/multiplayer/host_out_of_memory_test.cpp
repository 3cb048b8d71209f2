// A host that runs out of memory once anywhere on the way from accepting connections to
// answering them serves on: the test binary's allocation functions fail once, at the k-th
// allocation from now, for every k the whole way through. The connections come in a burst to
// a fresh host, more at once than it ever held, so that accepting them also allocates Asio's
// record of each socket (records of closed sockets are reused).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <thread>

#include "failing_allocation.hpp"
#include "mp_test_util.hpp"
#include "multiplayer/session.hpp"

namespace thornmere {
namespace {

using namespace mp_test;
using namespace std::chrono_literals;

constexpr std::size_t BURST = 10;

// A connection made with system calls alone, so the test itself allocates nothing while the
// failure is armed.
int connect_plainly(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    timeval five{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &five, sizeof five);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Opens BURST connections and, once the host holds them all (or the failure struck), asks a
// heartbeat on each and reads every answer to its end. Once one peer waits in vain, the host
// has stopped answering: the rest are not waited for. Returns the connections that could not
// be opened.
int heartbeat_burst(uint16_t port, std::size_t open_before) {
    static constexpr std::string_view REQUEST = "GET /heartbeat?player=k HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n";
    std::array<int, BURST> fds{};
    for (int& fd : fds) fd = connect_plainly(port);
    // Both ends of every connection open; waited for without allocating.
    for (int ms = 0; ms < 5000 && failing_allocation::fail_countdown >= 0 && open_descriptor_count() < open_before + 2 * BURST; ++ms)
        std::this_thread::sleep_for(1ms);
    for (int fd : fds)
        if (fd >= 0) (void)::send(fd, REQUEST.data(), REQUEST.size(), MSG_NOSIGNAL);
    int failed = 0;
    bool waited_in_vain = false;
    for (int fd : fds) {
        if (fd < 0) {
            ++failed;
            continue;
        }
        char answer[4096];
        ssize_t n = 0;
        while (!waited_in_vain && (n = ::recv(fd, answer, sizeof answer, 0)) > 0) {
        }
        waited_in_vain = waited_in_vain || (n < 0 && errno == EAGAIN);
        ::close(fd);
    }
    return failed;
}

TEST(HostOutOfMemory, EveryFailurePointFromAcceptToAnswerLeavesTheHostServing) {
    MultiplayerHandle mp = new_multiplayer_handle();
    RecordingSink sink;
    const HostLimits limits{.request_deadline = 200ms, .write_deadline = 200ms, .idle_timeout = 100ms,
                            .accept_retry_pause = 10ms, .max_connections = HOST_MAX_CONNECTIONS};
    const std::size_t before_hosting = open_descriptor_count();

    long k = 0;
    for (bool reached = true; reached; ++k) {
        ASSERT_LT(k, 5000) << "the burst never ran without reaching the failure";
        SCOPED_TRACE("allocation " + std::to_string(k));
        LayerScope layer;  // the host's thread ends before the next failure is armed
        HostBind bind = layer.host(host_session_at(mp, sink, MP_BIND_ADDRESS, 0, limits));
        ASSERT_TRUE(bind.server);
        ASSERT_EQ(http(bind.port, "GET", "/heartbeat?player=first").rfind("{", 0), 0u);  // serving
        const std::size_t baseline = open_descriptor_count();

        failing_allocation::fail_countdown = k;
        const int unopened = heartbeat_burst(bind.port, baseline);
        reached = failing_allocation::fail_countdown.exchange(-1) < 0;
        EXPECT_EQ(unopened, 0);

        // Still accepting and answering, still cutting deadlines, and nothing left open.
        auto idle = TcpStream::connect(host_text(bind.port));
        ASSERT_TRUE(idle);
        idle->set_receive_timeout(5s);
        EXPECT_EQ(http(bind.port, "GET", "/heartbeat?player=after").rfind("{", 0), 0u);
        std::string text;
        EXPECT_EQ(idle->receive_until_close(text, 1024), ReceiveEnd::Closed);
        EXPECT_EQ(text, "");
        idle->close();
        EXPECT_TRUE(eventually([&] { return open_descriptor_count() == baseline; }, 5s)) << open_descriptor_count() << " vs " << baseline;
        // The host thread has let go of the server by the time it is stopped: the last
        // reference, and with it every descriptor of the host, is the test's.
        stop_host_server(*bind.server);
        bind.server.reset();
        EXPECT_EQ(open_descriptor_count(), before_hosting);
        if (HasFailure()) break;  // one failure point is enough to show; each costs its time-outs
    }
    EXPECT_GT(k, 5);  // the burst allocates at many points, each of them failed once
}

}  // namespace
}  // namespace thornmere
