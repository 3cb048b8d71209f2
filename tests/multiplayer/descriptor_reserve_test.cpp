// A hosting game whose open-file limit is low saves while a flood of connections holds its
// host, however many descriptors it held before hosting: the host leaves part of the limit to
// the rest of the game.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <thread>
#include <vector>

#include "mp_test_util.hpp"
#include "multiplayer/session.hpp"
#include "save_game/save_file.hpp"
#include "sim/new_game.hpp"
#include "slot_files.hpp"

namespace thornmere {
namespace {

using namespace mp_test;
using namespace std::chrono_literals;

TEST(HostDescriptorReserve, CapLeavesSixtyFourOfTheSoftLimit) {
    // Open at bind, the connections, and a newcomer's socket: 64 short of the limit.
    EXPECT_EQ(connection_cap(HOST_MAX_CONNECTIONS, 1024, 10), 949u);
    EXPECT_EQ(connection_cap(HOST_MAX_CONNECTIONS, 200, 70), 65u);
    EXPECT_EQ(connection_cap(HOST_MAX_CONNECTIONS, 1 << 20, 10), HOST_MAX_CONNECTIONS);
    EXPECT_EQ(connection_cap(HOST_MAX_CONNECTIONS, SIZE_MAX, 10), HOST_MAX_CONNECTIONS);
    // A limit the process nearly fills already still lets one peer in.
    EXPECT_EQ(connection_cap(HOST_MAX_CONNECTIONS, 200, 135), 1u);
    EXPECT_EQ(connection_cap(HOST_MAX_CONNECTIONS, 200, 500), 1u);
}

// The parameter: descriptors the game holds already when it starts hosting.
class HostDescriptorFlood : public testing::TestWithParam<int> {};

TEST_P(HostDescriptorFlood, SavesSucceedWhileAFloodHoldsTheHost) {
    const std::filesystem::path dir = slot_files::make_temp_dir("thornmere-flood");
    ASSERT_FALSE(dir.empty());
    constexpr int SAVES = 10;
    int down[2], up[2];
    ASSERT_EQ(::pipe(down), 0);
    ASSERT_EQ(::pipe(up), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A game that may open 160 descriptors beside those it holds already, hosting with
        // connections kept as long as the game keeps them.
        ::close(down[1]);
        ::close(up[0]);
        GameState game = new_game();
        for (int i = 0; i < GetParam(); ++i) (void)::open("/dev/null", O_RDONLY | O_CLOEXEC);
        rlimit lim{};
        ::getrlimit(RLIMIT_NOFILE, &lim);
        lim.rlim_cur = static_cast<rlim_t>(open_descriptor_count() + 160);
        ::setrlimit(RLIMIT_NOFILE, &lim);
        MultiplayerHandle mp = new_multiplayer_handle();
        RecordingSink host_sink;
        HostBind bind = host_session_at(mp, host_sink, MP_BIND_ADDRESS, 0,
                                        {.request_deadline = 60s, .write_deadline = 60s, .idle_timeout = 60s,
                                         .accept_retry_pause = 10ms, .max_connections = HOST_MAX_CONNECTIONS});
        (void)!::write(up[1], &bind.port, sizeof bind.port);
        char go;
        if (::read(down[0], &go, 1) != 1) ::_exit(2);
        std::string report;
        for (int i = 0; i < SAVES; ++i) {
            RecordingSink sink;
            save_game(game, sink, dir / "savegame.json");
            report += (sink.statuses.empty() ? "<none>" : sink.statuses.back()) + "\n";
        }
        // The whole reserve at once, while the flood goes on.
        std::vector<int> reserve;
        for (int fd; reserve.size() < HOST_DESCRIPTOR_RESERVE && (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
            reserve.push_back(fd);
        for (int fd : reserve) ::close(fd);
        report += std::to_string(reserve.size()) + " free\n";
        (void)!::write(up[1], report.data(), report.size());
        ::_exit(0);
    }
    ::close(down[0]);
    ::close(up[1]);
    uint16_t port = 0;
    ASSERT_EQ(::read(up[0], &port, sizeof port), static_cast<ssize_t>(sizeof port));

    // Far more connections than the child may hold, still arriving while it saves.
    std::atomic<bool> stop{false};
    std::atomic<int> opened{0};
    std::thread flood([&] {
        std::deque<TcpStream> held;
        while (!stop) {
            if (auto s = TcpStream::connect(host_text(port))) held.push_back(std::move(*s));
            if (held.size() > 500) held.pop_front();
            ++opened;
        }
    });
    EXPECT_TRUE(eventually([&] { return opened >= 600; }));
    (void)!::write(down[1], "g", 1);
    std::string report;
    char buf[4096];
    for (ssize_t n; (n = ::read(up[0], buf, sizeof buf)) > 0;) report.append(buf, static_cast<std::size_t>(n));
    stop = true;
    flood.join();
    ::close(down[1]);
    ::close(up[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::string expected;
    for (int i = 0; i < SAVES; ++i) expected += "World saved to savegame.json!\n";
    expected += std::to_string(HOST_DESCRIPTOR_RESERVE) + " free\n";
    EXPECT_EQ(report, expected);
    std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(HeldBeforeHosting, HostDescriptorFlood, testing::Values(0, 100));

}  // namespace
}  // namespace thornmere
