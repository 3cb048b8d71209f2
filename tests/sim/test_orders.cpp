// Right-click orders and group formations.

#include <gtest/gtest.h>

#include "sim/game_state.hpp"
#include "sim/orders.hpp"

namespace thornmere {
namespace {

// Gives the villager a fresh id from take_entity_id and, unless select is false, adds that id to
// the selection so command_selected_units will order it.
Villager& add_villager(GameState& g, float x, float z, Job job = Job::Free, bool select = true) {
    Villager v;
    v.id = take_entity_id(g);
    v.x = x;
    v.z = z;
    v.job = job;
    g.villagers.push_back(v);
    if (select) g.selection.push_back(v.id);
    return g.villagers.back();
}

// Expected offset of slot i in a group of n; the rows bear out Line as spacing 4.5 centred on the
// click (n = 3 gives -4.5, 0, 4.5 and n = 2 gives -2.25, 2.25); Block as spacing 4.6 with three
// columns for five units (slot 3 wraps to (-4.6, 4.6)) and two for four; Wedge with slot 0 at the
// tip, odd slots left and even slots right, each rank 3.8 out and 3.4 back; Shieldwall as spacing
// 3.1 bowed by z = -0.03 x squared.
TEST(FormationOffset, SlotsOfEveryFormation) {
    struct Row {
        Formation f;
        uint32_t i, n;
        float x, z;
    };
    const Row rows[] = {
        {Formation::Line, 0, 3, -4.5f, 0.0f},
        {Formation::Line, 2, 3, 4.5f, 0.0f},
        {Formation::Line, 0, 2, -2.25f, 0.0f},
        {Formation::Block, 0, 5, -4.6f, 0.0f},
        {Formation::Block, 2, 5, 4.6f, 0.0f},
        {Formation::Block, 3, 5, -4.6f, 4.6f},
        {Formation::Block, 4, 5, 0.0f, 4.6f},
        {Formation::Block, 3, 4, 2.3f, 4.6f},  // c = 2 for a perfect square
        {Formation::Block, 0, 1, 0.0f, 0.0f},
        {Formation::Wedge, 0, 4, 0.0f, 0.0f},
        {Formation::Wedge, 1, 4, -3.8f, 3.4f},
        {Formation::Wedge, 2, 4, 3.8f, 3.4f},
        {Formation::Wedge, 3, 4, -7.6f, 6.8f},
        {Formation::Shieldwall, 0, 3, -3.1f, -0.03f * 3.1f * 3.1f},
        {Formation::Shieldwall, 1, 3, 0.0f, 0.0f},
        {Formation::Flank, 0, 1, 9.0f, 0.0f},
        {Formation::Flank, 0, 4, -9.0f, 0.0f},
        {Formation::Flank, 1, 4, -9.0f, 4.0f},
        {Formation::Flank, 2, 4, 9.0f, 0.0f},
        {Formation::Flank, 3, 4, 9.0f, 4.0f},
        // Odd groups: the right file counts its own ranks, so nobody shares a spot.
        {Formation::Flank, 0, 3, -9.0f, 0.0f},
        {Formation::Flank, 1, 3, 9.0f, 0.0f},
        {Formation::Flank, 2, 3, 9.0f, 4.0f},
        {Formation::Flank, 4, 5, 9.0f, 8.0f},
    };
    // The trace names the formation's number, i and n on any failure; offsets must match within
    // 1e-5.
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << int(r.f) << " i=" << r.i << " n=" << r.n);
        const FormationOffset o = formation_offset(r.f, r.i, r.n);
        EXPECT_NEAR(o.x, r.x, 1e-5f);
        EXPECT_NEAR(o.z, r.z, 1e-5f);
    }
}

// Compares every pair of slots for groups of 1 to 9, so odd sizes, where the right file holds one
// more rank than the left, are covered too.
TEST(FormationOffset, FlankGivesEveryUnitItsOwnSpot) {
    for (uint32_t n = 1; n <= 9; ++n) {
        for (uint32_t a = 0; a < n; ++a) {
            for (uint32_t b = a + 1; b < n; ++b) {
                const FormationOffset oa = formation_offset(Formation::Flank, a, n);
                const FormationOffset ob = formation_offset(Formation::Flank, b, n);
                EXPECT_FALSE(oa.x == ob.x && oa.z == ob.z) << "n=" << n << " " << a << "," << b;
            }
        }
    }
}

// A threat within 6 of the click turns the order into an attack for every selected villager,
// whatever its job; the unselected third stays Idle.
TEST(CommandUnits, ClickNearAThreatSendsEverySelectedVillagerToFight) {
    GameState g;
    add_villager(g, 50.0f, 50.0f, Job::Farmer);
    add_villager(g, 50.0f, 50.0f, Job::Guard);
    add_villager(g, 50.0f, 50.0f, Job::Free, false);  // not selected
    Threat wolf;
    wolf.id = 500;
    wolf.x = 105.9f;
    wolf.z = 100.0f;
    g.threats.push_back(wolf);

    command_selected_units(g, 100.0f, 100.0f);  // 5.9 away
    EXPECT_EQ(g.villagers[0].state, VillagerState::fighting(500));
    EXPECT_EQ(g.villagers[1].state, VillagerState::fighting(500));
    EXPECT_EQ(g.villagers[2].state.tag, VillagerStateTag::Idle);
    ASSERT_EQ(g.log.size(), 1u);
    EXPECT_EQ(g.log[0], "Units engaging enemy!");

    // At 6.1 the click is a move; the two selected units take offsets -2.25 and +2.25 (as Line
    // gives for two), so 97.75 and 102.25, the Farmer as Moving and the Guard as Guarding.
    g.threats[0].x = 106.1f;  // just beyond 6: an ordinary move
    command_selected_units(g, 100.0f, 100.0f);
    EXPECT_EQ(g.villagers[0].state, VillagerState::moving(97.75f, 100.0f));
    EXPECT_EQ(g.villagers[1].state, VillagerState::guarding(102.25f, 100.0f));
    EXPECT_EQ(g.log.size(), 1u);  // only the attack order logs
}

// The 15 by 15 house at (100, 100) is hit by clicks from 97 to 118, three beyond each edge; a
// finished building at full hp takes no work order, so the click is a plain move.
TEST(CommandUnits, BuildingOrderOnlyForSitesAndDamagedBuildings) {
    GameState g;
    add_villager(g, 50.0f, 50.0f, Job::Archer);
    Building house;
    house.id = 700;
    house.x = 100;
    house.z = 100;
    house.width = 15;
    house.depth = 15;
    house.hp = house.max_hp = 160.0f;
    house.complete = true;
    g.buildings.push_back(house);

    command_selected_units(g, 97.0f, 118.0f);  // corner of the grown footprint
    EXPECT_EQ(g.villagers[0].state.tag, VillagerStateTag::Guarding);  // finished and whole: a move

    g.buildings[0].hp = 100.0f;
    command_selected_units(g, 97.0f, 118.0f);
    EXPECT_EQ(g.villagers[0].state, VillagerState::building(700));  // soldiers too

    g.buildings[0].hp = 160.0f;
    g.buildings[0].complete = false;
    // Reset to Idle so the next check shows whether the new click set a state.
    g.villagers[0].state = VillagerState::idle(1.0f);
    command_selected_units(g, 96.9f, 110.0f);  // just outside
    EXPECT_EQ(g.villagers[0].state.tag, VillagerStateTag::Guarding);
}

// Node 9 lies 4 and 4 away, 32 squared, and is gathered with progress 0; the far node at (200,
// 200) is ignored.
TEST(CommandUnits, ClickNearAResourceNodeGathersIt) {
    GameState g;
    add_villager(g, 50.0f, 50.0f);
    ResourceNode far, near;
    far.id = 8;
    far.x = 200;
    far.z = 200;
    near.id = 9;
    near.x = 104;
    near.z = 104;  // 32 squared units from (100, 100)
    g.grid.resource_nodes = {far, near};
    command_selected_units(g, 100.0f, 100.0f);
    EXPECT_EQ(g.villagers[0].state, VillagerState::gathering(9, 0.0f));

    command_selected_units(g, 100.0f, 96.0f);  // 8^2 + 4^2 = 80: too far
    EXPECT_EQ(g.villagers[0].state.tag, VillagerStateTag::Moving);
}

// The missing id 9999 still takes slot 1, so the Knight gets slot 2 at +4.5; targets are held
// within 8 to 375 on each axis: 380 - 4.5 = 375.5 becomes 375, and 2 - 4.5 = -2.5 becomes 8.
TEST(CommandUnits, MoveClampsTargetsAndKeepsSlotsOfMissingIds) {
    GameState g;
    add_villager(g, 50.0f, 50.0f);
    g.selection.push_back(9999);  // a selected id without a villager keeps its slot
    add_villager(g, 50.0f, 50.0f, Job::Knight);
    g.formation = Formation::Line;  // slots -4.5, 0, 4.5
    command_selected_units(g, 380.0f, 380.0f);
    EXPECT_EQ(g.villagers[0].state, VillagerState::moving(375.0f, 375.0f));
    EXPECT_EQ(g.villagers[1].state, VillagerState::guarding(375.0f, 375.0f));

    command_selected_units(g, 100.0f, 100.0f);
    EXPECT_EQ(g.villagers[0].state, VillagerState::moving(95.5f, 100.0f));
    EXPECT_EQ(g.villagers[1].state, VillagerState::guarding(104.5f, 100.0f));

    command_selected_units(g, 2.0f, 2.0f);
    EXPECT_EQ(g.villagers[0].state, VillagerState::moving(8.0f, 8.0f));
}

// Precedence for one click: threat first, then a site or damaged building, then a resource node,
// then a move; only the attack adds a log line.
TEST(CommandUnits, AttackThenWorkThenHarvestThenMove) {
    GameState g;
    add_villager(g, 50.0f, 50.0f, Job::Farmer);
    // Both footprints span 95 to 105 and contain the click, and site 700, first in the list, gets
    // the order.
    for (uint32_t id : {700u, 701u}) {  // two sites both holding the point: the first in list order
        Building site;
        site.id = id;
        site.x = 95;
        site.z = 95;
        site.width = 10;
        site.depth = 10;
        site.hp = site.max_hp = 100.0f;
        g.buildings.push_back(site);
    }
    ResourceNode rock;
    rock.id = 9;
    rock.x = 101;
    rock.z = 100;
    g.grid.resource_nodes = {rock};
    Threat wolf;
    wolf.id = 500;
    wolf.x = 103.0f;
    wolf.z = 100.0f;
    g.threats.push_back(wolf);

    command_selected_units(g, 100.0f, 100.0f);
    EXPECT_EQ(g.villagers[0].state, VillagerState::fighting(500));
    g.threats.clear();
    command_selected_units(g, 100.0f, 100.0f);
    EXPECT_EQ(g.villagers[0].state, VillagerState::building(700));
    for (Building& b : g.buildings) b.complete = true;
    command_selected_units(g, 100.0f, 100.0f);
    EXPECT_EQ(g.villagers[0].state, VillagerState::gathering(9, 0.0f));
    g.grid.resource_nodes.clear();
    command_selected_units(g, 100.0f, 100.0f);
    EXPECT_EQ(g.villagers[0].state, VillagerState::moving(100.0f, 100.0f));
    EXPECT_EQ(g.log.size(), 1u);
}

// With nothing selected, even a threat under the click yields no order and no log line.
TEST(CommandUnits, EmptySelectionDoesNothing) {
    GameState g;
    add_villager(g, 50.0f, 50.0f, Job::Free, false);
    Threat th;
    th.id = 5;
    th.x = 100.0f;
    th.z = 100.0f;
    g.threats.push_back(th);
    command_selected_units(g, 100.0f, 100.0f);
    EXPECT_EQ(g.villagers[0].state.tag, VillagerStateTag::Idle);
    EXPECT_TRUE(g.log.empty());
}

}  // namespace
}  // namespace thornmere
