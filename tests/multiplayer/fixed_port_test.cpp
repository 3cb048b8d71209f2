#include <gtest/gtest.h>

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>

#include "mp_test_util.hpp"
#include "multiplayer/session.hpp"

namespace thornmere {
namespace {

using namespace mp_test;

// Moves the calling thread, and every thread it starts from now on, into a new network of its
// own with only the loopback device, up. Needs the right to administer the system.
bool enter_own_network() {
    if (::unshare(CLONE_NEWNET) != 0) return false;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq lo{};
    std::strncpy(lo.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = fd >= 0 && ::ioctl(fd, SIOCGIFFLAGS, &lo) == 0;
    lo.ifr_flags = static_cast<short>(lo.ifr_flags | IFF_UP);
    up = up && ::ioctl(fd, SIOCSIFFLAGS, &lo) == 0;
    if (fd >= 0) ::close(fd);
    return up;
}

void second_host_fails_while_the_first_keeps_serving() {
    // Ends the host and the joining game however the test ends: the port is free again for the
    // next run.
    LayerScope layer;
    MultiplayerHandle mp = new_multiplayer_handle();
    RecordingSink sink;
    const HostBind first = layer.host(host_session(mp, sink));
    ASSERT_TRUE(first.server) << sink.statuses.at(0);
    ASSERT_EQ(sink.statuses, std::vector<std::string>{"Hosting MP session on port 7788!"});
    EXPECT_EQ(copy_state(*mp).status, (ConnectionStatus{ConnectionKind::Hosting, 7788, {}}));
    EXPECT_EQ(copy_state(*mp).snapshot.session_id, "HOST-7788");
    EXPECT_EQ(copy_state(*mp).log_lines, std::vector<std::string>{"Hosting MP session on port 7788 (max 8 players)"});

    MultiplayerHandle other = new_multiplayer_handle();
    RecordingSink other_sink;
    EXPECT_FALSE(host_session(other, other_sink).server);
    ASSERT_EQ(other_sink.statuses.size(), 1u);
    EXPECT_EQ(other_sink.statuses[0].rfind("Host bind failed: ", 0), 0u) << other_sink.statuses[0];
    EXPECT_GT(other_sink.statuses[0].size(), std::string("Host bind failed: ").size());
    EXPECT_EQ(copy_state(*other).status, ConnectionStatus{});
    EXPECT_TRUE(copy_state(*other).log_lines.empty());

    EXPECT_EQ(http(MP_PORT, "GET", "/heartbeat?player=still").front(), '{');
    EXPECT_EQ(copy_state(*mp).players.count("still"), 1u);

    // A joining game reaches exactly this host.
    RecordingSink join_sink;
    MultiplayerHandle joiner = new_multiplayer_handle();
    join_session_to(joiner, join_sink, "127.0.0.1:7788", {std::chrono::milliseconds(2000), std::chrono::milliseconds(10)},
                    layer.keep_running());
    EXPECT_EQ(join_sink.statuses, std::vector<std::string>{"Connecting to 127.0.0.1:7788 (auto-reconnect enabled)"});
    EXPECT_EQ(copy_state(*joiner).log_lines.front(), "Connecting to 127.0.0.1:7788...");
    EXPECT_TRUE(eventually([&] { return copy_state(*joiner).status.kind == ConnectionKind::Connected; }));
    EXPECT_EQ(copy_state(*joiner).status.host, "127.0.0.1:7788");
}

// The game hosts on its own port, 7788. The test runs in a network of its own, where no other
// process (a game hosting, another run of these tests) can hold that port; without the right to
// make one, on the machine's network once the port proves free.
TEST(MpFixedPort, SecondHostFailsWhileTheFirstKeepsServing) {
    bool ran = false;
    std::thread([&] {
        if (!enter_own_network() && !TcpListener::bind_loopback(MP_PORT)) return;
        ran = true;
        second_host_fails_while_the_first_keeps_serving();
    }).join();
    if (!ran) GTEST_SKIP() << "127.0.0.1:7788 is taken, and this user may not make a network of its own";
}

}  // namespace
}  // namespace thornmere
