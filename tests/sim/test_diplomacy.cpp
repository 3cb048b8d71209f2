// Diplomacy, the catapult purchase and job assignment.

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "sim/diplomacy.hpp"
#include "sim/game_state.hpp"
#include "sim/new_game.hpp"

namespace thornmere {
namespace {

// Each effect is recorded as a prefixed string, so a single vector comparison checks which effects
// happened and in what order.
struct RecordingSink final : EffectSink {
    std::vector<std::string> events;  // "net:..." and "status:..." in call order
    void send_net_command(const std::string& text) override { events.push_back("net:" + text); }
    void set_status_message(const std::string& text) override { events.push_back("status:" + text); }
};

// Each test starts with the starting kingdoms and 100 gold. Kingdom ids are one-based in
// apply_diplomacy while k() indexes the vector, so id 1 is k(0) and id 3 is k(2).
struct Diplomacy : ::testing::Test {
    GameState g;
    RecordingSink sink;
    void SetUp() override {
        g.kingdoms = starting_kingdoms();
        g.resources.gold = 100;
    }
    Kingdom& k(size_t i) { return g.kingdoms[i]; }
    // Soldiers get the Job values 6 to 9 in turn. A farmer is appended after them so that the
    // vassal test can show non-soldiers are left out of the count.
    void add_soldiers(int n) {
        for (int i = 0; i < n; ++i) {
            Villager v;
            v.id = take_entity_id(g);
            v.job = static_cast<Job>(6 + i % 4);
            g.villagers.push_back(v);
        }
        Villager farmer;
        farmer.id = take_entity_id(g);
        farmer.job = Job::Farmer;
        g.villagers.push_back(farmer);  // not counted
    }
};

// With 14 gold the gift is refused with a log line, and neither gold nor trust changes. With
// exactly 15 gold everything is spent and trust rises by 25, from 20 to 45. Both calls still send
// the network command.
TEST_F(Diplomacy, GiftNeedsFifteenGoldAndLogsEitherWay) {
    g.resources.gold = 14;
    apply_diplomacy(g, sink, DiplomacyAction::Gift, 1);
    EXPECT_EQ(g.resources.gold, 14);
    EXPECT_EQ(k(0).trust, 20);
    EXPECT_EQ(g.log.back(), "Need 15 Gold to send a diplomatic gift!");

    g.resources.gold = 15;
    apply_diplomacy(g, sink, DiplomacyAction::Gift, 1);
    EXPECT_EQ(g.resources.gold, 0);
    EXPECT_EQ(k(0).trust, 45);
    EXPECT_EQ(g.log.back(), "Sent 15 Gold gift to Oakvale Duchy (+25 Trust)!");
    // Only command texts reach the sink: no status message either way.
    EXPECT_EQ(sink.events, (std::vector<std::string>{"net:diplomacy:1:Gift", "net:diplomacy:1:Gift"}));
}

// War sets trust to -80, and each gift then adds 25, giving -55, -30, -5 and 20. The relation
// stays War through -5 and returns to Neutral only on the fourth gift, the first one to leave
// trust non-negative.
TEST_F(Diplomacy, GiftsEndAWarOnlyOnceTrustReachesZero) {
    apply_diplomacy(g, sink, DiplomacyAction::War, 3);
    EXPECT_EQ(k(2).trust, -80);
    const int32_t expected[] = {-55, -30, -5, 20};
    for (int i = 0; i < 4; ++i) {
        apply_diplomacy(g, sink, DiplomacyAction::Gift, 3);
        EXPECT_EQ(k(2).trust, expected[i]);
        EXPECT_EQ(k(2).relation, i < 3 ? Relation::War : Relation::Neutral) << i;
    }
}

// 90 + 25 is clamped to 100. A saved trust of INT32_MAX must also end at 100 rather than wrap when
// 25 is added.
TEST_F(Diplomacy, TrustIsCappedAtOneHundredAndNeverOverflows) {
    k(0).trust = 90;
    apply_diplomacy(g, sink, DiplomacyAction::Gift, 1);
    EXPECT_EQ(k(0).trust, 100);
    k(1).trust = std::numeric_limits<int32_t>::max();  // as a save file may hold it
    apply_diplomacy(g, sink, DiplomacyAction::Gift, 2);
    EXPECT_EQ(k(1).trust, 100);
}

// The rows pin the boundaries. Trade is accepted at trust 0 and refused at -1, and Alliance is
// accepted at 35 and refused at 34. With 3 soldiers, Vassal is accepted at power 54 and refused at
// 55 unless trust reaches 70. With power 0 and no soldiers it is accepted. Each row must send
// exactly one event.
TEST_F(Diplomacy, AcceptanceThresholds) {
    struct Row {
        DiplomacyAction action;
        int32_t trust;
        int32_t power;
        int soldiers;
        bool accepted;
        const char* log;
        Relation relation;  // when accepted
    };
    const Row rows[] = {
        {DiplomacyAction::Trade, 0, 45, 0, true, "Signed Trade Pact with Oakvale Duchy! (+Gold income)",
         Relation::TradePartner},
        {DiplomacyAction::Trade, -1, 45, 0, false,
         "Oakvale Duchy distrusts you \xE2\x80\x94 send a Gift first!", Relation::Neutral},
        {DiplomacyAction::Alliance, 35, 45, 0, true, "Formed Royal Alliance with Oakvale Duchy!",
         Relation::Alliance},
        {DiplomacyAction::Alliance, 34, 45, 0, false, "Oakvale Duchy needs 35+ Trust for an Alliance!",
         Relation::Neutral},
        {DiplomacyAction::Vassal, 0, 54, 3, true, "Oakvale Duchy swore fealty as your Vassal! (+1 Territory)",
         Relation::Vassal},
        {DiplomacyAction::Vassal, 69, 55, 3, false,
         "Oakvale Duchy refused Vassalage (need more army or 70+ Trust)!", Relation::Neutral},
        {DiplomacyAction::Vassal, 70, 55, 3, true, "Oakvale Duchy swore fealty as your Vassal! (+1 Territory)",
         Relation::Vassal},
        {DiplomacyAction::Vassal, 0, 0, 0, true, "Oakvale Duchy swore fealty as your Vassal! (+1 Territory)",
         Relation::Vassal},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.log);
        // Each row gets a fresh state, so the relation and territory left by one row cannot affect
        // the next.
        GameState s;
        s.kingdoms = starting_kingdoms();
        s.kingdoms[0].trust = r.trust;
        s.kingdoms[0].military_power = r.power;
        for (int i = 0; i < r.soldiers; ++i) {
            Villager v;
            v.job = Job::Guard;
            s.villagers.push_back(v);
        }
        RecordingSink rs;
        apply_diplomacy(s, rs, r.action, 1);
        EXPECT_EQ(s.log.back(), r.log);
        EXPECT_EQ(s.kingdoms[0].relation, r.accepted ? r.relation : Relation::Neutral);
        EXPECT_EQ(s.kingdoms[0].trust, r.trust);  // only gifts and war change trust
        // Territory starts at 1, and only an accepted vassalage raises it.
        EXPECT_EQ(s.territory, r.accepted && r.action == DiplomacyAction::Vassal ? 2 : 1);
        EXPECT_EQ(rs.events.size(), 1u);
    }
}

// The three soldiers and the farmer give the same result as the three-guard rows of the threshold
// table: refused at power 55 and accepted at 54, so the farmer is not counted. Asking for
// vassalage again while already a Vassal still adds territory, taking it from 1 to 2 to 3.
TEST_F(Diplomacy, VassalCountsOnlySoldiersAndRepeatsAddTerritory) {
    add_soldiers(3);  // 3 soldiers and a farmer
    k(1).military_power = 55;
    apply_diplomacy(g, sink, DiplomacyAction::Vassal, 2);
    EXPECT_EQ(k(1).relation, Relation::Neutral);
    k(1).military_power = 54;
    apply_diplomacy(g, sink, DiplomacyAction::Vassal, 2);
    apply_diplomacy(g, sink, DiplomacyAction::Vassal, 2);
    EXPECT_EQ(k(1).relation, Relation::Vassal);
    EXPECT_EQ(g.territory, 3);

    // At INT32_MAX the territory increment saturates instead of overflowing.
    g.territory = std::numeric_limits<int32_t>::max();
    apply_diplomacy(g, sink, DiplomacyAction::Vassal, 2);
    EXPECT_EQ(g.territory, std::numeric_limits<int32_t>::max());
}

// Each declaration spawns two raiders, so two declarations give four. Trust is set to -80 again,
// not lowered a second time.
TEST_F(Diplomacy, WarTwiceSpawnsFourRaidersAndKeepsTrustAtMinusEighty) {
    apply_diplomacy(g, sink, DiplomacyAction::War, 2);
    EXPECT_EQ(g.log.back(), "WAR declared on Ironhold Barony! Expect raiding parties!");
    apply_diplomacy(g, sink, DiplomacyAction::War, 2);
    EXPECT_EQ(k(1).relation, Relation::War);
    EXPECT_EQ(k(1).trust, -80);
    ASSERT_EQ(g.threats.size(), 4u);
    for (const Threat& th : g.threats) EXPECT_TRUE(th.raider);
}

// Every request sends exactly one "diplomacy:<id>:<action>" command, even when it is refused or
// names no kingdom. The id is printed as an unsigned number, so 4000000000 appears as it is.
TEST_F(Diplomacy, EveryRequestAnnouncesExactlyOneCommand) {
    const struct {
        DiplomacyAction action;
        uint32_t id;
        const char* text;
    } rows[] = {
        {DiplomacyAction::Gift, 1, "net:diplomacy:1:Gift"},
        {DiplomacyAction::Trade, 3, "net:diplomacy:3:Trade"},  // refused: trust -20
        {DiplomacyAction::Alliance, 2, "net:diplomacy:2:Alliance"},
        {DiplomacyAction::Vassal, 3, "net:diplomacy:3:Vassal"},
        {DiplomacyAction::War, 1, "net:diplomacy:1:War"},
        {DiplomacyAction::War, 4000000000u, "net:diplomacy:4000000000:War"},  // no such kingdom
    };
    for (const auto& r : rows) {
        sink.events.clear();
        apply_diplomacy(g, sink, r.action, r.id);
        EXPECT_EQ(sink.events, std::vector<std::string>{r.text});
    }
    // An action value outside the enum formats as an empty string.
    EXPECT_STREQ(fmt_diplomacy_action(static_cast<DiplomacyAction>(9)), "");
}

// Kingdom id 0 matches no kingdom, because ids are one-based. The call adds no threat, no log line
// and no random draw, and no relation changes.
TEST_F(Diplomacy, UnknownKingdomChangesNothingLocally) {
    const uint64_t rng = g.rng;
    apply_diplomacy(g, sink, DiplomacyAction::War, 0);
    EXPECT_TRUE(g.threats.empty());
    EXPECT_TRUE(g.log.empty());
    EXPECT_EQ(g.rng, rng);
    for (const Kingdom& kd : g.kingdoms) EXPECT_NE(kd.relation, Relation::War);
}

// Each row is short of exactly one of the three stocks by one unit. The refusal goes out only as a
// status message, with no payment, no log line and no network command.
TEST(BuildCatapult, RefusedWithoutAnyOfTheThreeStocks) {
    const Resources shortfalls[] = {
        {.wood = 19, .stone = 12, .gold = 20},
        {.wood = 20, .stone = 11, .gold = 20},
        {.wood = 20, .stone = 12, .gold = 19},
    };
    for (const Resources& r : shortfalls) {
        GameState g;
        g.resources = r;
        RecordingSink sink;
        build_catapult(g, sink);
        EXPECT_EQ(g.resources, r);
        EXPECT_TRUE(g.catapults.empty());
        EXPECT_TRUE(g.log.empty());
        EXPECT_EQ(sink.events,
                  std::vector<std::string>{"status:Need 20 Wood, 12 Stone & 20 Gold for Catapult!"});
    }
}

// Catapults are placed in a row at z 184, starting at x 184 and stepping 6 in x. Each one sits one
// above the ground of its column, and y 15 is used where a column has no ground. The 35th catapult
// at 184 + 6 × 34 = 388 lies past the grid, so it takes the height of column 383 (40 + 1). Its id
// comes from next_id, which rises from 70 to 71. The network command is sent before the status
// message.
TEST(BuildCatapult, PaysPlacesInARowAndAnnouncesInOrder) {
    GameState g;
    set_voxel(g.grid, 190, 30, 184, VoxelType::Grass);
    set_voxel(g.grid, 383, 40, 184, VoxelType::Stone);
    g.resources = {.wood = 20, .stone = 12, .gold = 20};
    g.next_id = 70;
    RecordingSink sink;
    build_catapult(g, sink);
    EXPECT_EQ(g.resources, (Resources{}));
    EXPECT_EQ(sink.events,
              (std::vector<std::string>{"net:build_catapult", "status:Siege Catapult deployed!"}));
    EXPECT_EQ(g.log.back(), "Siege Catapult constructed!");

    ASSERT_EQ(g.catapults.size(), 1u);
    const Catapult& c = g.catapults[0];
    EXPECT_EQ(c.id, 70u);
    EXPECT_EQ(g.next_id, 71u);
    EXPECT_FLOAT_EQ(c.x, 184.0f);
    EXPECT_FLOAT_EQ(c.z, 184.0f);
    EXPECT_FLOAT_EQ(c.y, 15.0f);  // no ground in the column
    EXPECT_FLOAT_EQ(c.reload, 0.5f);
    EXPECT_FLOAT_EQ(c.recoil, 0.0f);
    EXPECT_FLOAT_EQ(c.yaw, 0.0f);

    g.resources = {.wood = 1000, .stone = 1000, .gold = 1000};
    for (int i = 1; i < 36; ++i) build_catapult(g, sink);
    EXPECT_FLOAT_EQ(g.catapults[1].x, 190.0f);
    EXPECT_FLOAT_EQ(g.catapults[1].y, 31.0f);
    EXPECT_FLOAT_EQ(g.catapults[2].x, 196.0f);
    EXPECT_FLOAT_EQ(g.catapults[34].x, 388.0f);  // beyond the edge: column 383's height
    EXPECT_FLOAT_EQ(g.catapults[34].y, 41.0f);
}

// Ids 1 to 4 come from a fresh counter. The selection names 3, 1 and 2 along with the unknown 77.
// The three known villagers take the job and restart as idle(0.1), villager 4 keeps its job and
// task, and 77 is skipped. An empty selection changes nobody.
TEST(AssignJob, EverySelectedVillagerTakesTheJobAndRestarts) {
    GameState g;
    for (int i = 0; i < 4; ++i) {
        Villager v;
        v.id = take_entity_id(g);
        v.state = VillagerState::gathering(3, 1.5f);
        g.villagers.push_back(v);
    }
    g.selection = {3, 77, 1, 2};
    assign_job(g, Job::Archer);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(g.villagers[i].job, Job::Archer);
        EXPECT_EQ(g.villagers[i].state, VillagerState::idle(0.1f));
    }
    EXPECT_EQ(g.villagers[3].job, Job::Free);
    EXPECT_EQ(g.villagers[3].state, VillagerState::gathering(3, 1.5f));

    g.selection.clear();
    assign_job(g, Job::Miner);
    EXPECT_EQ(g.villagers[0].job, Job::Archer);
}

}  // namespace
}  // namespace thornmere
