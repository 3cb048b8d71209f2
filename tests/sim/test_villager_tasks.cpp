/*
 * Checks how villagers choose and carry out tasks in a flat world whose ground is at height 20.
 * choose_task maps a villager's job, the stocks and any nearby sites, wells, farms and resource
 * nodes to a VillagerState. update_villagers then advances needs, movement and the work of each
 * state for every villager, in list order. Each check sets a state by hand to start a phase, then
 * uses run_until to step the villager phase until a condition holds. Expected numbers follow from
 * the fixed needs at spawn and the per-second rates.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "sim/construction.hpp"
#include "sim/villager_tasks.hpp"
#include "sim/villagers.hpp"
#include "sim_fixture.hpp"
#include "voxel_grid/resource_nodes.hpp"

using namespace thornmere;
using thornmere::testing::flat_state;

namespace {

constexpr int32_t G = 20;  // ground height of the flat test world

// Places a finished building. When `complete` is false, it turns the building back into an
// unstarted site with progress 0. The returned reference is the last element of g.buildings.
Building& add_building(GameState& g, BuildingKind kind, int32_t x, int32_t z, bool complete = true) {
    place_finished_building(g, kind, x, z);
    Building& b = g.buildings.back();
    if (!complete) {
        b.complete = false;
        b.progress = 0.0f;
    }
    return b;
}

// Spawns a first-generation villager and looks it up by its new id.
Villager& add_villager(GameState& g, float x, float z, Job job) {
    const uint32_t id = spawn_villager(g, x, z, job, 1);
    return *find_villager(g, id);
}

// Runs the villager phase until `done` holds or the tick budget runs out.
template <class Done>
int run_until(GameState& g, Done done, int max_ticks = 4000, float t = 0.1f) {
    // `done` is checked before each update, so 0 means it already held and -1 means max_ticks
    // updates passed without it holding.
    for (int i = 0; i < max_ticks; ++i) {
        if (done()) return i;
        update_villagers(g, t);
    }
    return -1;
}

}  // namespace

TEST(ChooseTask, ByJobAndStocks) {
    enum class Want { Build, Water, Tree, Berry, Rock, Farm, Guard, Wander };
    struct Case {
        Job job;
        int32_t water, food, wood, stone;
        bool site, well, farm, trees;
        Want want;
    };
    // Reading the rows: with water at 5, Free and Forager villagers fetch water while other jobs
    // keep to their work. Food at 9 sends a Free villager to berries. With food 10 and stone 23,
    // wood at 30 sends it to rock and wood at 29 keeps it on trees. A Woodcutter ignores a
    // building site. A Farmer with no farm falls back to berries, and a Woodcutter with no trees
    // wanders.
    const Case cases[] = {
        {Job::Free, 20, 20, 0, 0, true, false, false, true, Want::Build},
        {Job::Builder, 20, 20, 0, 0, true, false, false, true, Want::Build},
        {Job::Woodcutter, 20, 20, 0, 0, true, false, false, true, Want::Tree},
        {Job::Free, 5, 20, 0, 0, false, true, false, true, Want::Water},
        {Job::Forager, 5, 20, 0, 0, false, false, false, true, Want::Water},
        {Job::Builder, 5, 20, 0, 0, false, true, false, true, Want::Tree},
        {Job::Miner, 5, 20, 0, 0, false, true, false, true, Want::Rock},
        {Job::Farmer, 5, 20, 0, 0, false, true, true, true, Want::Farm},
        {Job::Guard, 5, 20, 0, 0, true, false, false, true, Want::Guard},
        {Job::Healer, 5, 20, 0, 0, false, true, false, true, Want::Wander},
        {Job::Archer, 20, 20, 0, 0, false, false, false, true, Want::Guard},
        {Job::Free, 20, 9, 0, 0, false, false, false, true, Want::Berry},
        {Job::Free, 20, 10, 30, 23, false, false, false, true, Want::Rock},
        {Job::Free, 20, 10, 29, 23, false, false, false, true, Want::Tree},
        {Job::Forager, 20, 20, 0, 0, false, true, false, true, Want::Berry},
        {Job::Farmer, 20, 20, 0, 0, false, false, true, true, Want::Farm},
        {Job::Farmer, 20, 20, 0, 0, false, false, false, true, Want::Berry},
        {Job::Woodcutter, 20, 20, 0, 0, false, false, false, false, Want::Wander},
        {Job::Healer, 20, 20, 0, 0, false, false, false, true, Want::Wander},
    };
    int row = 0;
    for (const Case& c : cases) {
        GameState g = flat_state(G);
        g.resources.water = c.water;
        g.resources.food = c.food;
        g.resources.wood = c.wood;
        g.resources.stone = c.stone;
        uint32_t tree = 0;
        if (c.trees) {
            build_tree(g.grid, 60, G + 1, 60, false);  // far tree first in list order
            build_tree(g.grid, 120, G + 1, 100, false);
            // The expected tree is the second one, 20 away, rather than the first at about 56.6:
            // the nearest node wins, not the first listed.
            tree = g.grid.resource_nodes.back().id;
        }
        build_berry_bush(g.grid, 80, G + 1, 100);
        const uint32_t bush = g.grid.resource_nodes.back().id;
        build_rock(g.grid, 100, G + 1, 130, true);
        const uint32_t rock = g.grid.resource_nodes.back().id;
        // The site id stays 0 when no site is placed; only Build rows compare against it.
        const uint32_t site = c.site ? add_building(g, BuildingKind::Cottage, 200, 200, false).id : 0;
        if (c.well) add_building(g, BuildingKind::Well, 250, 250);
        if (c.farm) add_building(g, BuildingKind::Farm, 150, 250);
        Villager& v = add_villager(g, 100.0f, 100.0f, c.job);
        v.state = VillagerState::idle(0.0f);
        // choose_task takes a villager index, and the new villager is always the last one.
        choose_task(g, g.villagers.size() - 1);
        const VillagerState& s = find_villager(g, v.id)->state;
        SCOPED_TRACE("row " + std::to_string(row++));
        switch (c.want) {
            case Want::Build: EXPECT_EQ(s, VillagerState::building(site)); break;
            case Want::Water:
                // With a well the target is its centre, 250 + 5.5 on each axis. Without one it is
                // the fixed point (132, 192).
                EXPECT_EQ(s, c.well ? VillagerState::fetching_water(255.5f, 255.5f)
                                    : VillagerState::fetching_water(132.0f, 192.0f));
                break;
            case Want::Tree: EXPECT_EQ(s, VillagerState::gathering(tree, 0.0f)); break;
            case Want::Berry: EXPECT_EQ(s, VillagerState::gathering(bush, 0.0f)); break;
            case Want::Rock: EXPECT_EQ(s, VillagerState::gathering(rock, 0.0f)); break;
            case Want::Guard: EXPECT_EQ(s, VillagerState::guarding(100.0f, 100.0f)); break;
            case Want::Farm:
                ASSERT_EQ(s.tag, VillagerStateTag::Moving);
                // Farm targets fall within 4 of the farm centre, from a spread of 8. Wander
                // targets fall within 14 of (192, 192), from a spread of 28.
                EXPECT_NEAR(s.target_x, 159.5f, 4.0f);
                EXPECT_NEAR(s.target_z, 259.5f, 4.0f);
                break;
            case Want::Wander:
                ASSERT_EQ(s.tag, VillagerStateTag::Moving);
                EXPECT_NEAR(s.target_x, 192.0f, 14.0f);
                EXPECT_NEAR(s.target_z, 192.0f, 14.0f);
                break;
        }
    }
}

TEST(ChooseTask, RandomTargetsDrawXThenZ) {
    struct Case {
        Job job;
        bool farm;
    };
    for (const Case& c : {Case{Job::Healer, false}, Case{Job::Farmer, true}}) {
        GameState g = flat_state(G);
        g.resources.water = 20;
        float cx = 192.0f, cz = 192.0f, spread = 28.0f;
        if (c.farm) {
            const Building& farm = add_building(g, BuildingKind::Farm, 150, 250);
            cx = farm.center_x();
            cz = farm.center_z();
            spread = 8.0f;
        }
        add_villager(g, 100.0f, 100.0f, c.job);
        GameState probe = flat_state(G);
        // The probe copies the rng after the spawn's draws, so its next two rand_unit calls match
        // the ones choose_task will make.
        probe.rng = g.rng;
        const float r1 = rand_unit(probe);
        const float r2 = rand_unit(probe);
        choose_task(g, 0);
        // Each target is centre + (r - 0.5) x spread, with x drawn before z and no third draw.
        EXPECT_EQ(g.villagers[0].state,
                  VillagerState::moving(cx + (r1 - 0.5f) * spread, cz + (r2 - 0.5f) * spread))
            << fmt_job(c.job);
        EXPECT_EQ(g.rng, probe.rng) << fmt_job(c.job);
    }
}

TEST(ChooseTask, EquallyNearTargetsGoToTheFirstInListOrder) {
    GameState g = flat_state(G);
    g.resources.water = 20;
    build_tree(g.grid, 110, G + 1, 100, false);
    const uint32_t first = g.grid.resource_nodes.back().id;
    // Both trees are 10 from the villager at x = 100, so the tie goes to the first one placed.
    build_tree(g.grid, 90, G + 1, 100, false);
    add_building(g, BuildingKind::Campfire, 120, 100);
    add_building(g, BuildingKind::Campfire, 73, 100);  // centres 123.5 and 76.5: both 23.5 away in x
    Villager& v = add_villager(g, 100.0f, 103.5f, Job::Woodcutter);
    v.z = 100.0f;
    choose_task(g, 0);
    EXPECT_EQ(g.villagers[0].state, VillagerState::gathering(first, 0.0f));

    g.villagers[0].z = 103.5f;
    // Energy 10 makes the next update send the villager home to rest. The campfire centres 123.5
    // and 76.5 tie, and the first one built wins.
    g.villagers[0].energy = 10.0f;
    g.villagers[0].state = VillagerState::moving(300.0f, 300.0f);
    update_villagers(g, 0.1f);
    EXPECT_FLOAT_EQ(g.villagers[0].state.target_x, 123.5f);
}

TEST(VillagerTasks, WaterRunWithoutAWell) {
    GameState g = flat_state(G);
    g.resources.water = 5;
    g.resources.food = 50;
    Villager& v = add_villager(g, 140.0f, 192.0f, Job::Free);
    // An idle timer of 0 lets this update pick a task at once.
    v.state = VillagerState::idle(0.0f);
    update_villagers(g, 0.1f);
    EXPECT_EQ(g.villagers[0].state, VillagerState::fetching_water(132.0f, 192.0f));
    // run_until returns -1 if hauling never starts within 4000 ticks, which fails the assert.
    ASSERT_GE(run_until(g, [&] { return g.villagers[0].state.tag == VillagerStateTag::Hauling; }), 0);
    EXPECT_EQ(g.villagers[0].carry_kind, CarryKind::Water);
    // Filling up at the source also tops up the villager's own water to 100.
    EXPECT_FLOAT_EQ(g.villagers[0].water, 100.0f);
    // No drop-off building: the load goes to the map's middle, then into the stock.
    ASSERT_GE(run_until(g, [&] { return g.villagers[0].carry_kind == CarryKind::Nothing; }), 0);
    // One trip adds 4 to the stock, taking it from 5 to 9.
    EXPECT_EQ(g.resources.water, 9);
    // The tolerance of 1.4 matches the arrival distance of move_villager_toward.
    EXPECT_NEAR(g.villagers[0].x, 192.0f, 1.4f);
}

TEST(VillagerTasks, EarlierVillagersEatFirst) {
    GameState g = flat_state(G);
    g.resources.food = 1;
    add_villager(g, 100, 100, Job::Free).food = 30.0f;
    add_villager(g, 100, 100, Job::Free).food = 30.0f;
    // With one food in stock, only the first villager in the list eats. Both lose 0.5 food per
    // second (0.05 in this step), and the first gains 55.
    update_villagers(g, 0.1f);
    EXPECT_EQ(g.resources.food, 0);
    EXPECT_FLOAT_EQ(g.villagers[0].food, 30.0f - 0.05f + 55.0f);
    EXPECT_FLOAT_EQ(g.villagers[1].food, 30.0f - 0.05f);
}

TEST(VillagerTasks, LastHarvestRemovesTheTree) {
    GameState g = flat_state(G);
    build_tree(g.grid, 100, G + 1, 100, false);
    ResourceNode& tree = g.grid.resource_nodes.back();
    tree.amount = 3;
    const uint32_t id = tree.id;
    Villager& v = add_villager(g, 102.0f, 100.5f, Job::Woodcutter);
    // With amount 3, the timer of 2.19 plus the 0.1 step finishes the work in this update and
    // takes all of the node's amount.
    v.state = VillagerState::gathering(id, 2.19f);
    update_villagers(g, 0.1f);
    const Villager& w = g.villagers[0];
    // Taking the node's last unit removes it from the list and clears its voxel at G + 1.
    EXPECT_TRUE(g.grid.resource_nodes.empty());
    EXPECT_EQ(voxel_at(g.grid, 100, G + 1, 100), VoxelType::Air);
    EXPECT_EQ(w.state, VillagerState::hauling());
    EXPECT_EQ(w.carry_kind, CarryKind::Wood);
    EXPECT_EQ(w.carry_amount, 3);
    // This harvest raises woodcutting skill by 0.08 from 1.0.
    EXPECT_FLOAT_EQ(w.woodcutting_skill, 1.08f);
    // Its node gone, a villager still heading for it gives up.
    g.villagers[0].state = VillagerState::gathering(id, 0.0f);
    update_villagers(g, 0.1f);
    EXPECT_EQ(g.villagers[0].state, VillagerState::idle(0.3f));
}

TEST(VillagerTasks, DeliveryCapsAndEmptyHandsTouchNoStock) {
    GameState g = flat_state(G);
    g.resources.wood = 100;  // above the capacity of 60
    g.resources.stone = 100;
    Villager& a = add_villager(g, 192.0f, 192.0f, Job::Free);
    a.state = VillagerState::hauling();
    a.carry_kind = CarryKind::Wood;
    a.carry_amount = 3;
    Villager& b = add_villager(g, 192.0f, 192.0f, Job::Free);
    b.state = VillagerState::hauling();  // nothing carried (255)
    update_villagers(g, 0.1f);
    // Delivery clamps wood to its capacity of 60, even lowering a stock of 100. Stone was not
    // carried, so it stays above the cap.
    EXPECT_EQ(g.resources.wood, 60);
    EXPECT_EQ(g.resources.stone, 100);
    // Hauling with empty hands ends in Idle 0.25 and changes no stock.
    EXPECT_EQ(g.villagers[1].state, VillagerState::idle(0.25f));
    EXPECT_EQ(g.villagers[1].carry_kind, CarryKind::Nothing);
}

TEST(VillagerTasks, BuildersFinishTheSiteAndTheSecondGoesIdle) {
    GameState g = flat_state(G);
    Building& site = add_building(g, BuildingKind::Outpost, 100, 100, false);
    site.placed_voxels = 0;
    // Progress 13.9 plus one 0.1 step finishes the Outpost for the first builder in list order.
    site.progress = 13.9f;
    const uint32_t id = site.id;
    for (int i = 0; i < 2; ++i) {
        Villager& v = add_villager(g, 107.0f, 107.0f, Job::Builder);
        v.state = VillagerState::building(id);
    }
    update_villagers(g, 0.1f);
    const Building& b = g.buildings[0];
    EXPECT_TRUE(b.complete);
    EXPECT_EQ(b.placed_voxels, b.blueprint.size());
    // Finishing places every blueprint voxel, raises territory by one to 2, and logs the founding
    // line before the completion line.
    EXPECT_EQ(g.territory, 2);
    EXPECT_EQ(g.log, (std::vector<std::string>{"New Frontier Outpost founded! (+1 Territory & Trade Route)",
                                                "Outpost completed!"}));
    // The builder who finishes gets Idle 0.4 and building skill 1.15. The second finds the site
    // already complete, idles for 0.2 and gains no skill.
    EXPECT_EQ(g.villagers[0].state, VillagerState::idle(0.4f));
    EXPECT_FLOAT_EQ(g.villagers[0].building_skill, 1.15f);
    EXPECT_EQ(g.villagers[1].state, VillagerState::idle(0.2f));
    EXPECT_FLOAT_EQ(g.villagers[1].building_skill, 1.0f);
}

TEST(VillagerTasks, RepairRaisesHitPointsToTheMaximum) {
    GameState g = flat_state(G);
    Building& wall = add_building(g, BuildingKind::Wall, 100, 100);
    wall.hp = 270.0f;
    Villager& v = add_villager(g, 105.0f, 105.0f, Job::Builder);
    v.state = VillagerState::building(wall.id);
    update_villagers(g, 0.1f);
    // One 0.1 step repairs 2.8 hit points, which is 28 per second. Repair stops at the maximum of
    // 280, and then the builder goes Idle.
    EXPECT_FLOAT_EQ(g.buildings[0].hp, 272.8f);
    ASSERT_GE(run_until(g, [&] { return g.villagers[0].state.tag != VillagerStateTag::Building; }), 0);
    EXPECT_FLOAT_EQ(g.buildings[0].hp, 280.0f);
    EXPECT_EQ(g.villagers[0].state.tag, VillagerStateTag::Idle);
}

TEST(VillagerTasks, TiredVillagersRestAtTheNearestHome) {
    GameState g = flat_state(G);
    add_building(g, BuildingKind::Cottage, 200, 100);
    add_building(g, BuildingKind::Campfire, 120, 100);
    Villager& v = add_villager(g, 100.0f, 103.5f, Job::Free);
    // Energy 20 is low enough to interrupt a Moving state on the next update.
    v.energy = 20.0f;
    v.state = VillagerState::moving(300.0f, 300.0f);
    update_villagers(g, 0.1f);
    const Villager& w = g.villagers[0];
    ASSERT_EQ(w.state.tag, VillagerStateTag::Resting);
    // The campfire centre at (123.5, 103.5) is nearer than the cottage at 200, so the campfire is
    // the home chosen.
    EXPECT_FLOAT_EQ(w.state.target_x, 123.5f);
    EXPECT_FLOAT_EQ(w.state.target_z, 103.5f);
    // Still walking home: no recovery and the timer does not run.
    const float energy = w.energy;
    update_villagers(g, 0.1f);
    // The rest timer stays at 4.5 while the villager walks, and energy keeps falling.
    EXPECT_FLOAT_EQ(g.villagers[0].state.timer, 4.5f);
    EXPECT_LT(g.villagers[0].energy, energy);
    // At home: recovery until rested and warm (or the timer runs out), then Idle 0.5.
    ASSERT_GE(run_until(g, [&] { return g.villagers[0].state.tag != VillagerStateTag::Resting; }), 0);
    EXPECT_GT(g.villagers[0].energy, 92.0f);
    EXPECT_GT(g.villagers[0].warmth, 90.0f);
    EXPECT_EQ(g.villagers[0].state, VillagerState::idle(0.5f));
}

TEST(VillagerTasks, HealerCuresWhenTheDrawAllows) {
    GameState g = flat_state(G);
    Villager& sick = add_villager(g, 100, 100, Job::Free);
    sick.sick = true;
    const std::string name = sick.name;
    // The copy is taken before the healer is added, so it has the same sick villager and rng but
    // no healer.
    GameState no_healer = thornmere::testing::clone_state(g);
    add_villager(g, 100, 100, Job::Healer);
    g.villagers[0].state = VillagerState::guarding(100, 100);  // keep the draws to the cure
    g.villagers[1].state = VillagerState::guarding(100, 100);
    const uint64_t rng = g.rng;
    update_villagers(g, 5.0f);  // 0.25 x 5 exceeds every draw
    EXPECT_FALSE(g.villagers[0].sick);
    EXPECT_EQ(g.log.back(), "Healer cured " + name + " with herbal remedies!");
    GameState probe = flat_state(G);
    probe.rng = rng;
    rng_next(probe);
    EXPECT_EQ(g.rng, probe.rng);  // exactly one draw

    no_healer.villagers[0].state = VillagerState::guarding(100, 100);
    const uint64_t before = no_healer.rng;
    update_villagers(no_healer, 5.0f);
    EXPECT_TRUE(no_healer.villagers[0].sick);
    // With no healer, no draw is taken at all and the villager stays sick.
    EXPECT_EQ(no_healer.rng, before);
}

TEST(VillagerNeeds, DecayByDayNightWeatherAndClothes) {
    struct Case {
        float time;
        Weather weather;
        int32_t clothes;
        float energy_loss, warmth_loss;
    };
    const Case cases[] = {
        {12.0f, Weather::Sunny, 0, 0.35f, 0.15f},
        {22.0f, Weather::Sunny, 0, 0.75f, 0.60f},
        {12.0f, Weather::Snow, 0, 0.35f, 1.1f},
        {3.0f, Weather::Rain, 5, 0.75f, (0.6f + 0.45f) * 0.45f},
    };
    for (const Case& c : cases) {
        GameState g = flat_state(G);
        g.time_of_day = c.time;
        g.weather = c.weather;
        g.resources.clothes = c.clothes;
        Villager& v = add_villager(g, 100, 100, Job::Guard);
        v.state = VillagerState::guarding(100, 100);
        // After one second of guarding, energy falls 0.35 by day at 12 and 0.75 at night at 22 and
        // 3. Warmth falls 0.15 on a sunny day, 0.6 on a sunny night and 1.1 in snow. The rainy
        // night at 3 with 5 clothes loses (0.6 + 0.45) x 0.45.
        update_villagers(g, 1.0f);
        EXPECT_NEAR(g.villagers[0].energy, 92.0f - c.energy_loss, 1e-4) << c.time;
        EXPECT_NEAR(g.villagers[0].warmth, 86.0f - c.warmth_loss, 1e-4) << c.time;
        // Food goes from 88 to 87.5 and water to 89.4, whatever the time, weather or clothes.
        EXPECT_FLOAT_EQ(g.villagers[0].food, 87.5f);
        EXPECT_FLOAT_EQ(g.villagers[0].water, 89.4f);
    }
}
