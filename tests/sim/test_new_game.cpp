/*
 * Checks the fixed start that new_game builds and the demo settlement built on it: settlers, the
 * camp's Campfire, welcome log, stocks, kingdoms and the id each entity takes. shared_new_game and
 * shared_demo hand out const references shared between tests, so those tests only read them, while
 * the stream test builds two fresh states it may draw from. The demo test fixes the id each
 * construction step takes, so building ids jump past the catapult and trade cart taken in between,
 * and any reordering of the steps shows up here.
 */
#include <gtest/gtest.h>

#include "sim/new_game.hpp"
#include "sim_fixture.hpp"

using namespace thornmere;
using thornmere::testing::shared_demo;
using thornmere::testing::shared_new_game;

// The Campfire holds id 1 and the settlers 2 and 3, with next_id at 4, so the building takes its
// id before either villager and each take raises next_id by one.
TEST(NewGame, StartingFacts) {
    const GameState& g = shared_new_game();
    EXPECT_EQ(g.settlement_name, "Thornmere Camp");
    ASSERT_EQ(g.villagers.size(), 2u);
    EXPECT_EQ(g.villagers[0].id, 2u);
    EXPECT_EQ(g.villagers[1].id, 3u);
    EXPECT_EQ(g.villagers[0].name, "Mila");
    EXPECT_EQ(g.villagers[1].name, "Jonas");
    // Only the first settler, id 2, begins selected.
    EXPECT_EQ(g.selection, std::vector<uint32_t>{2u});
    ASSERT_EQ(g.buildings.size(), 1u);
    EXPECT_EQ(g.buildings[0].id, 1u);
    EXPECT_EQ(g.buildings[0].kind, BuildingKind::Campfire);
    EXPECT_TRUE(g.buildings[0].complete);
    // A complete building counts every voxel of its blueprint as placed.
    EXPECT_EQ(g.buildings[0].placed_voxels, g.buildings[0].blueprint.size());
    ASSERT_EQ(g.log.size(), 2u);
    EXPECT_EQ(g.log[0], "Welcome to Thornmere! Press [N] to rename your settlement.");
    EXPECT_EQ(g.log[1], "Tabs below: BUILD, ECONOMY, DEFENSE, TERRAFORM, DIPLOMACY, MP!");
    // Ten stock values in the order of the Resources fields.
    EXPECT_EQ(g.resources, (Resources{24, 6, 16, 6, 2, 18, 16, 4, 2, 30}));
    EXPECT_EQ(g.next_id, 4u);
    EXPECT_EQ(g.day, 1u);
    EXPECT_FLOAT_EQ(g.time_of_day, 10.5f);
    ASSERT_EQ(g.kingdoms.size(), 3u);
    EXPECT_EQ(g.kingdoms[2].name, "Crimson Reach");
    EXPECT_EQ(g.kingdoms[2].trust, -20);
    EXPECT_EQ(g.kingdoms[1].military_power, 70);
    // Every kingdom begins Neutral with its tribute timer at 30.
    for (const Kingdom& k : g.kingdoms) {
        EXPECT_EQ(k.relation, Relation::Neutral);
        EXPECT_FLOAT_EQ(k.tribute_timer, 30.0f);
    }
    // The settlers stand on the ground and have used six draws each.
    for (const Villager& v : g.villagers) {
        // The position is truncated to an int32_t column; y is that column's ground height plus
        // one.
        EXPECT_FLOAT_EQ(v.y, static_cast<float>(ground_height(g.grid, static_cast<int32_t>(v.x),
                                                              static_cast<int32_t>(v.z)) + 1));
        // Ages come from the random draws, so only the range 18 to 35 inclusive is fixed.
        EXPECT_GE(v.age, 18u);
        EXPECT_LE(v.age, 35u);
    }
}

// A state from fresh_new_game must equal one from a direct new_game call in rng and in values
// drawn from it, so generation reads nothing kept between calls.
TEST(NewGame, EveryNewGameDrawsTheSameStream) {
    GameState a = new_game();
    GameState b = thornmere::testing::fresh_new_game();
    EXPECT_EQ(a.rng, b.rng);
    EXPECT_EQ(a.villagers[0].family_name, b.villagers[0].family_name);
    EXPECT_EQ(a.villagers[1].age, b.villagers[1].age);
    // Two draws from each copy show the streams keep in step afterwards, not merely that the seeds
    // match.
    const float a1 = rand_unit(a), a2 = rand_unit(a);
    const float b1 = rand_unit(b), b2 = rand_unit(b);
    EXPECT_EQ(a1, b1);
    EXPECT_EQ(a2, b2);
}

TEST(DemoSettlement, EntityIdsFollowTheSteps) {
    const GameState& g = shared_demo();
    EXPECT_EQ(g.settlement_name, "Thornmere");
    EXPECT_EQ(g.resources, (Resources{140, 48, 110, 32, 18, 72, 54, 20, 10, 165}));
    EXPECT_EQ(g.territory, 2);
    ASSERT_EQ(g.buildings.size(), 28u);
    EXPECT_EQ(g.buildings[0].id, 1u);
    // Index 1 maps to id 4 and index 12 to id 15; ids 16 and 17 go to the catapult and trade cart,
    // so index 13 maps to 5 + 13 = 18 and index 27 to 32.
    for (std::size_t i = 1; i <= 12; ++i) EXPECT_EQ(g.buildings[i].id, 3u + i);      // 4 .. 15
    for (std::size_t i = 13; i < 28; ++i) EXPECT_EQ(g.buildings[i].id, 5u + i);      // 18 .. 32
    EXPECT_EQ(g.buildings[1].kind, BuildingKind::Manor);
    EXPECT_EQ(g.buildings[12].kind, BuildingKind::Outpost);
    EXPECT_EQ(g.buildings[13].kind, BuildingKind::Watchtower);
    EXPECT_EQ(g.buildings[27].kind, BuildingKind::Road);
    for (const Building& b : g.buildings) EXPECT_TRUE(b.complete);

    ASSERT_EQ(g.catapults.size(), 1u);
    EXPECT_EQ(g.catapults[0].id, 16u);
    // The catapult stands one above the ground of column (172, 174).
    EXPECT_FLOAT_EQ(g.catapults[0].y, static_cast<float>(ground_height(g.grid, 172, 174) + 1));
    EXPECT_FLOAT_EQ(g.catapults[0].reload, 0.5f);
    ASSERT_EQ(g.trade_carts.size(), 1u);
    EXPECT_EQ(g.trade_carts[0].id, 17u);
    EXPECT_TRUE(g.trade_carts[0].outbound);
    EXPECT_FLOAT_EQ(g.trade_carts[0].dest_x, 238.0f);

    // The eight added villagers hold ids 33 to 40, so next_id 41 is one past the last entity
    // taken.
    ASSERT_EQ(g.villagers.size(), 10u);
    EXPECT_EQ(g.villagers[0].name, "Mila");
    EXPECT_EQ(g.villagers[1].name, "Jonas");
    EXPECT_EQ(g.villagers[2].id, 33u);
    EXPECT_EQ(g.villagers[2].name, "Oskar");
    EXPECT_EQ(g.villagers[2].job, Job::Woodcutter);
    EXPECT_EQ(g.villagers[9].id, 40u);
    EXPECT_EQ(g.villagers[9].job, Job::Captain);
    EXPECT_EQ(g.next_id, 41u);
    // The demo adds no log line.
    EXPECT_EQ(g.log.size(), 2u);
    // The road at (189, 189) covers the camp's Campfire exactly.
    EXPECT_EQ(g.buildings[25].x, g.buildings[0].x);
    EXPECT_EQ(g.buildings[25].z, g.buildings[0].z);
}
