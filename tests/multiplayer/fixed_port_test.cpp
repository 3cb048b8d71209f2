#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "mp_test_util.hpp"
#include "multiplayer/session.hpp"

namespace thornmere {
namespace {

using namespace mp_test;

// Binds the game's own port; CTest gives this test a resource lock.
TEST(MpFixedPort, SecondHostFailsWhileTheFirstKeepsServing) {
    MultiplayerHandle mp = new_multiplayer_handle();
    RecordingSink sink;
    host_session(mp, sink);
    ASSERT_EQ(sink.statuses, std::vector<std::string>{"Hosting MP session on port 7788!"});
    EXPECT_EQ(copy_state(*mp).status, (ConnectionStatus{ConnectionKind::Hosting, 7788, {}}));
    EXPECT_EQ(copy_state(*mp).snapshot.session_id, "HOST-7788");
    EXPECT_EQ(copy_state(*mp).log_lines, std::vector<std::string>{"Hosting MP session on port 7788 (max 8 players)"});

    MultiplayerHandle other = new_multiplayer_handle();
    RecordingSink other_sink;
    host_session(other, other_sink);
    ASSERT_EQ(other_sink.statuses.size(), 1u);
    EXPECT_EQ(other_sink.statuses[0].rfind("Host bind failed: ", 0), 0u) << other_sink.statuses[0];
    EXPECT_GT(other_sink.statuses[0].size(), std::string("Host bind failed: ").size());
    EXPECT_EQ(copy_state(*other).status, ConnectionStatus{});
    EXPECT_TRUE(copy_state(*other).log_lines.empty());

    EXPECT_EQ(http(MP_PORT, "GET", "/heartbeat?player=still").front(), '{');
    EXPECT_EQ(copy_state(*mp).players.count("still"), 1u);

    // A joining game reaches exactly this host. Its heartbeat thread is stopped before the test
    // ends, so no request is in flight when the process exits.
    RecordingSink join_sink;
    MultiplayerHandle joiner = new_multiplayer_handle();
    auto running = std::make_shared<std::atomic<bool>>(true);
    auto finished = std::make_shared<std::atomic<bool>>(false);
    join_session_to(joiner, join_sink, "127.0.0.1:7788", {std::chrono::milliseconds(2000), std::chrono::milliseconds(10)},
                    [running, finished] {
                        if (running->load()) return true;
                        finished->store(true);
                        return false;
                    });
    EXPECT_EQ(join_sink.statuses, std::vector<std::string>{"Connecting to 127.0.0.1:7788 (auto-reconnect enabled)"});
    EXPECT_EQ(copy_state(*joiner).log_lines.front(), "Connecting to 127.0.0.1:7788...");
    ASSERT_TRUE(eventually([&] { return copy_state(*joiner).status.kind == ConnectionKind::Connected; }));
    EXPECT_EQ(copy_state(*joiner).status.host, "127.0.0.1:7788");
    running->store(false);
    EXPECT_TRUE(eventually([&] { return finished->load(); }));
}

}  // namespace
}  // namespace thornmere
