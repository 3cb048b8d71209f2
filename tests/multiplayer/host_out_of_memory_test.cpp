// A host that runs out of memory once anywhere on the way from accepting a connection to
// answering it serves on: the test binary's allocation functions fail once, at the k-th
// allocation from now, for every k the whole way through.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "failing_allocation.hpp"
#include "mp_test_util.hpp"
#include "multiplayer/session.hpp"

namespace thornmere {
namespace {

using namespace mp_test;
using namespace std::chrono_literals;

int open_descriptors() {
    int open = 0;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (::readdir(dir) != nullptr) ++open;
        ::closedir(dir);
    }
    return open;
}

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

TEST(HostOutOfMemory, EveryFailurePointFromAcceptToAnswerLeavesTheHostServing) {
    MultiplayerHandle mp = new_multiplayer_handle();
    RecordingSink sink;
    const HostLimits limits{.request_deadline = 200ms, .write_deadline = 200ms, .idle_timeout = 200ms,
                            .accept_retry_pause = 10ms, .max_connections = HOST_MAX_CONNECTIONS};
    HostBind bind = host_session_at(mp, sink, MP_BIND_ADDRESS, 0, limits);
    ASSERT_TRUE(bind.server);
    const std::string request = "GET /heartbeat?player=k HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n";
    ASSERT_EQ(http(bind.port, "GET", "/heartbeat?player=first").rfind("{", 0), 0u);
    const int baseline = open_descriptors();

    long k = 0;
    for (bool reached = true; reached; ++k) {
        ASSERT_LT(k, 1000) << "the chain never ran without reaching the failure";
        SCOPED_TRACE("allocation " + std::to_string(k));
        failing_allocation::fail_countdown = k;
        const int fd = connect_plainly(bind.port);
        char answer[4096];
        if (fd >= 0 && ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
            while (::recv(fd, answer, sizeof answer, 0) > 0) {
            }
        }
        reached = failing_allocation::fail_countdown.exchange(-1) < 0;
        if (fd >= 0) ::close(fd);
        ASSERT_GE(fd, 0);

        // Still accepting and answering, still cutting deadlines, and nothing left open.
        auto idle = TcpStream::connect(host_text(bind.port));
        ASSERT_TRUE(idle);
        idle->set_receive_timeout(5s);
        EXPECT_EQ(http(bind.port, "GET", "/heartbeat?player=after").rfind("{", 0), 0u);
        std::string text;
        EXPECT_EQ(idle->receive_until_close(text, 1024), ReceiveEnd::Closed);
        EXPECT_EQ(text, "");
        idle->close();
        EXPECT_TRUE(eventually([&] { return open_descriptors() == baseline; }, 5s)) << open_descriptors() << " vs " << baseline;
    }
    EXPECT_GT(k, 5);  // the chain allocates at several points, each of them failed once
    stop_host_server(*bind.server);
}

}  // namespace
}  // namespace thornmere
