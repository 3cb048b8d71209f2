/*
 * Exercises the shared multiplayer record that every call reaches through MpLock, and the calls
 * that work on it. The record starts with set values, and a holder that throws while locked marks
 * it broken for good. SeenMsgIds forgets its oldest entries past a cap. send_net_command draws
 * numbers from next_msg_id and records them as seen. publish_session_snapshot copies a GameState
 * summary and prunes quiet players by a time passed in, and drain_network_log moves queued lines
 * into the game log. Once the record is broken, these calls leave it and the game untouched.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "mp_test_util.hpp"
#include "multiplayer/command_post.hpp"
#include "multiplayer/sync.hpp"
#include "sim/game_state.hpp"

namespace thornmere {
namespace {

using namespace mp_test;
using std::chrono::milliseconds;

TEST(MpState, StartValuesAndBrokenMarkIsPermanent) {
    MultiplayerHandle mp = new_multiplayer_handle();
    {
        MpLock lock(*mp);
        EXPECT_FALSE(lock.broken());
        EXPECT_EQ(lock.state().player_name, "LordPlayer");
        EXPECT_EQ(lock.state().status, ConnectionStatus{});
        EXPECT_EQ(lock.state().next_msg_id, 1u);
    }
    // The exception thrown while the lock is held sets the broken mark. The loop then checks that
    // later locks still see it, so one lock does not clear it.
    break_record(*mp);
    for (int i = 0; i < 2; ++i) {
        MpLock lock(*mp);
        EXPECT_TRUE(lock.broken());
    }
}

TEST(MpState, SeenIdsForgetTheOldestPastTheCap) {
    SeenMsgIds ids(3);
    EXPECT_TRUE(ids.insert(5));
    EXPECT_FALSE(ids.insert(5));
    ids.insert(1);
    ids.insert(9);
    // Eviction follows insertion order. With a cap of 3, inserting 5, 1, 9 and then 2 drops 5.
    ids.insert(2);  // forgets 5, the oldest inserted
    EXPECT_EQ(ids.size(), 3u);
    EXPECT_FALSE(ids.contains(5));
    EXPECT_TRUE(ids.contains(1) && ids.contains(9) && ids.contains(2));

    SeenMsgIds full;
    // Inserting MAX_SEEN_MSG_IDS + 1000 ids from 0 upward drops exactly the first 1000, ids 0
    // through 999.
    for (uint64_t i = 0; i < MAX_SEEN_MSG_IDS + 1000; ++i) full.insert(i);
    EXPECT_EQ(full.size(), MAX_SEEN_MSG_IDS);
    EXPECT_FALSE(full.contains(999));
    EXPECT_TRUE(full.contains(1000));
}

TEST(MpCommandPost, OfflineNumbersWithoutSendingAndBrokenUsesNoNumber) {
    MultiplayerHandle mp = new_multiplayer_handle();
    // Offline, each command still takes the next number, 1 through 3, and marks it as seen, which
    // leaves next_msg_id at 4.
    for (int i = 0; i < 3; ++i) send_net_command(*mp, "build_catapult");
    {
        MpLock lock(*mp);
        EXPECT_EQ(lock.state().next_msg_id, 4u);
        EXPECT_EQ(lock.state().seen_msg_ids.size(), 3u);
        for (uint64_t id : {1, 2, 3}) EXPECT_TRUE(lock.state().seen_msg_ids.contains(id));
        lock.state().status = ConnectionStatus{ConnectionKind::Hosting, 7788, {}};
    }
    send_net_command(*mp, "chat:x");  // hosting numbers too
    EXPECT_EQ(copy_state(*mp).next_msg_id, 5u);
    break_record(*mp);
    // On a broken record, no number is used and no id is recorded, so next_msg_id stays 5 and four
    // ids remain seen.
    send_net_command(*mp, "chat:x");
    MpLock lock(*mp);
    EXPECT_EQ(lock.state().next_msg_id, 5u);
    EXPECT_EQ(lock.state().seen_msg_ids.size(), 4u);
}

// The fixture uses a negative gold value so the signed copy is checked. t0 is passed explicitly,
// which makes the player expiry deterministic.
struct MpSync : ::testing::Test {
    MultiplayerHandle mp = new_multiplayer_handle();
    GameState game;
    MpClock::time_point t0 = MpClock::now();

    void SetUp() override {
        game.settlement_name = "Oakford";
        game.day = 9;
        game.villagers.resize(5);
        game.resources.wood = 1;
        game.resources.stone = 2;
        game.resources.food = 3;
        game.resources.gold = -4;
    }
};

// Publishing keeps session_id and last_msg_id but replaces the game fields. A player is dropped at
// 12000 ms of age, so "old" goes while "young" at 11900 ms and "future" stay. The local name is
// listed first, only once.
TEST_F(MpSync, PublishCopiesSummaryKeepsIdsAndExpiresAtTwelveSeconds) {
    {
        MpLock lock(*mp);
        auto& s = lock.state();
        s.snapshot.session_id = "HOST-7788";
        s.snapshot.last_msg_id = 42;
        s.players["old"] = t0 - milliseconds(12000);
        s.players["young"] = t0 - milliseconds(11900);
        s.players["future"] = t0 + milliseconds(5000);
        s.players["LordPlayer"] = t0;
    }
    publish_session_snapshot(*mp, game, t0);
    MultiplayerState s = copy_state(*mp);
    EXPECT_EQ(s.players.count("old"), 0u);
    EXPECT_EQ(s.players.size(), 3u);
    const auto& snap = s.snapshot;
    EXPECT_EQ(snap.session_id, "HOST-7788");
    EXPECT_EQ(snap.last_msg_id, 42u);
    EXPECT_EQ(snap.settlement_name, "Oakford");
    EXPECT_EQ(snap.day, 9u);
    EXPECT_EQ(snap.population, 5u);
    EXPECT_EQ(std::tie(snap.wood, snap.stone, snap.food, snap.gold), std::make_tuple(1, 2, 3, -4));
    ASSERT_EQ(snap.connected_players.size(), 3u);
    EXPECT_EQ(snap.connected_players[0], "LordPlayer");
    EXPECT_EQ(std::count(snap.connected_players.begin(), snap.connected_players.end(), "LordPlayer"), 1);
    EXPECT_NE(std::find(snap.connected_players.begin(), snap.connected_players.end(), "young"), snap.connected_players.end());
    EXPECT_NE(std::find(snap.connected_players.begin(), snap.connected_players.end(), "future"), snap.connected_players.end());

    // At t0+12 s, "young" is removed. LordPlayer's own entry is now 12 s old, yet it is still
    // listed first.
    publish_session_snapshot(*mp, game, t0 + milliseconds(12000));  // young is now 23.9 s old
    EXPECT_EQ(copy_state(*mp).snapshot.connected_players, (std::vector<std::string>{"LordPlayer", "future"}));
}

TEST_F(MpSync, DrainMovesEveryQueuedLineAndTheQueueKeepsItsNewest64) {
    {
        MpLock lock(*mp);
        for (int i = 1; i <= 9; ++i) queue_log_line(lock.state(), "line " + std::to_string(i));
    }
    drain_network_log(*mp, game);
    ASSERT_EQ(game.log.size(), 7u);
    EXPECT_EQ(game.log.front(), "line 3");
    EXPECT_EQ(game.log.back(), "line 9");
    EXPECT_TRUE(copy_state(*mp).log_lines.empty());

    MpLock lock(*mp);
    for (int i = 1; i <= 100; ++i) queue_log_line(lock.state(), std::to_string(i));
    ASSERT_EQ(lock.state().log_lines.size(), MAX_QUEUED_LOG_LINES);
    EXPECT_EQ(lock.state().log_lines.front(), "37");
    EXPECT_EQ(lock.state().log_lines.back(), "100");
}

// A broken record stops both calls entirely. The queued line stays, the hour-old player is not
// pruned, and the snapshot stays at its defaults.
TEST_F(MpSync, BrokenRecordChangesNothingAndLosesNoLine) {
    {
        MpLock lock(*mp);
        queue_log_line(lock.state(), "kept");
        lock.state().players["p"] = t0 - std::chrono::hours(1);
    }
    break_record(*mp);
    publish_session_snapshot(*mp, game, t0);
    drain_network_log(*mp, game);
    EXPECT_TRUE(game.log.empty());
    MultiplayerState s = copy_state(*mp);
    EXPECT_EQ(s.log_lines, std::vector<std::string>{"kept"});
    EXPECT_EQ(s.players.size(), 1u);
    EXPECT_EQ(s.snapshot, SessionSnapshot{});
}

}  // namespace
}  // namespace thornmere
