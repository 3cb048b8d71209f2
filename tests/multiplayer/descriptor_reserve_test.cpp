// A hosting game whose open-file limit is low saves while a flood of connections holds its
// host, however many descriptors it held before hosting: the host leaves part of the limit to
// the rest of the game.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <thread>
#include <vector>

#include "child_role.hpp"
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

constexpr int SAVES = 10;
constexpr const char* FLOODED_GAME = "flooded-game";

// The child: a game that may open 160 descriptors beside those it holds already, hosting with
// connections kept as long as the game keeps them. Sends its port, saves into the folder it is
// then told, and sends what each save said and how many descriptors it could open at once
// afterwards.
[[noreturn]] void run_flooded_game(int held_before_hosting) {
    const int parent = child_role::CHANNEL;
    GameState game = new_game();
    for (int i = 0; i < held_before_hosting; ++i) (void)::open("/dev/null", O_RDONLY | O_CLOEXEC);
    rlimit lim{};
    ::getrlimit(RLIMIT_NOFILE, &lim);
    lim.rlim_cur = static_cast<rlim_t>(open_descriptor_count() + 160);
    ::setrlimit(RLIMIT_NOFILE, &lim);
    MultiplayerHandle mp = new_multiplayer_handle();
    RecordingSink host_sink;
    HostBind bind = host_session_at(mp, host_sink, MP_BIND_ADDRESS, 0,
                                    {.request_deadline = 60s, .write_deadline = 60s, .idle_timeout = 60s,
                                     .accept_retry_pause = 10ms, .max_connections = HOST_MAX_CONNECTIONS});
    (void)!::write(parent, &bind.port, sizeof bind.port);
    std::string dir;
    char buf[256];
    for (ssize_t n; (n = ::read(parent, buf, sizeof buf)) > 0;) dir.append(buf, static_cast<std::size_t>(n));
    if (dir.empty()) ::_exit(2);
    std::string report;
    for (int i = 0; i < SAVES; ++i) {
        RecordingSink sink;
        save_game(game, sink, std::filesystem::path(dir) / "savegame.json");
        report += (sink.statuses.empty() ? "<none>" : sink.statuses.back()) + "\n";
    }
    // The whole reserve at once, while the flood goes on.
    std::vector<int> reserve;
    for (int fd; reserve.size() < HOST_DESCRIPTOR_RESERVE && (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        reserve.push_back(fd);
    for (int fd : reserve) ::close(fd);
    report += std::to_string(reserve.size()) + " free\n";
    (void)!::write(parent, report.data(), report.size());
    ::_exit(0);
}

TEST_P(HostDescriptorFlood, SavesSucceedWhileAFloodHoldsTheHost) {
    if (child_role::role() == FLOODED_GAME) run_flooded_game(GetParam());
    const slot_files::ScratchDir dir("thornmere-flood");
    ASSERT_FALSE(dir.path.empty());
    child_role::Child game(FLOODED_GAME, 2min);
    ASSERT_TRUE(game.started());
    uint16_t port = 0;
    ASSERT_TRUE(game.read_exact(&port, sizeof port)) << "the game never hosted: " << game.finish();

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
    game.send(dir.path.string());
    game.close_input();
    std::string report;
    const bool reported = game.read_to_end(report);
    stop = true;
    flood.join();
    EXPECT_TRUE(reported) << "the game sent no whole report in time: " << report;
    EXPECT_EQ(game.finish(), "exited 0");
    std::string expected;
    for (int i = 0; i < SAVES; ++i) expected += "World saved to savegame.json!\n";
    expected += std::to_string(HOST_DESCRIPTOR_RESERVE) + " free\n";
    EXPECT_EQ(report, expected);
}

INSTANTIATE_TEST_SUITE_P(HeldBeforeHosting, HostDescriptorFlood, testing::Values(0, 100));

}  // namespace
}  // namespace thornmere
