/*
 * Tests the building workflow, which runs from placing a site to revealing its blueprint.
 * start_construction either refuses with a message and leaves the state exactly as it was, or
 * pays, takes an entity id, records an incomplete Building with full hit points, marks the corners
 * and logs a line. place_finished_building skips the cost, site and log steps and writes the whole
 * blueprint at once. reveal_blueprint makes placed_voxels follow progress as a fraction of
 * build_time and writes the newly revealed voxels into the grid.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "sim/construction.hpp"
#include "sim/villagers.hpp"
#include "sim_fixture.hpp"

using namespace thornmere;
using thornmere::testing::flat_state;

namespace {

// The fixture terrain puts the ground top at height 20, so buildings sit at y 20 and draw on the
// layers from 21 up. The 100 wood and 100 stone are enough that no site started from this state is
// refused for its cost.
GameState rich_flat_state() {
    GameState g = flat_state(20);
    g.resources.wood = 100;
    g.resources.stone = 100;
    return g;
}

}  // namespace

// From the table, a wall needs 6 stone and no wood, and a cottage needs 10 wood and 4 stone. The
// fourth row has both a short stock and a blocked site at x 2, yet it expects the stock message,
// so the cost check runs before the site check.
TEST(StartConstruction, RefusalsChangeNothingAndCostComesFirst) {
    struct Case {
        BuildingKind kind;
        int32_t wood, stone, x;
        const char* refusal;
    };
    const Case cases[] = {
        {BuildingKind::Wall, 0, 6, 100, nullptr},                           // a wall costs no wood
        {BuildingKind::Wall, 0, 5, 100, "Not enough Wood or Stone!"},
        {BuildingKind::Cottage, 10, 3, 100, "Not enough Wood or Stone!"},   // one stone short
        {BuildingKind::Cottage, 9, 4, 2, "Not enough Wood or Stone!"},      // bad site, but stocks first
        {BuildingKind::Cottage, 10, 4, 2, "Build site blocked or uneven!"},
    };
    for (const Case& c : cases) {
        GameState g = flat_state(20);
        g.resources.wood = c.wood;
        g.resources.stone = c.stone;
        const Resources before = g.resources;
        const ConstructionResult r = start_construction(g, c.kind, c.x, 100);
        if (c.refusal == nullptr) {
            EXPECT_TRUE(r.ok());
            EXPECT_EQ(g.buildings.size(), 1u);
        } else {
            ASSERT_FALSE(r.ok());
            EXPECT_STREQ(r.refusal, c.refusal);
            // The whole Resources struct is compared, so a refusal must not take even part of the
            // cost.
            EXPECT_EQ(g.resources, before);
            EXPECT_TRUE(g.buildings.empty());
            EXPECT_TRUE(g.log.empty());
            // next_id still at 1 shows that a refusal takes no entity id.
            EXPECT_EQ(g.next_id, 1u);
        }
    }
}

// A cottage at (100, 100) costs 10 wood and 4 stone (100 goes to 90 and 96) and takes id 1. It is
// 15 wide, so its far corners are at 100 + 15 - 1 = 114, and markers stand on layers 21 and 22 at
// each of the four corners. The edge midpoint at x 107 stays Air.
TEST(StartConstruction, PaysMarksCornersAndLeavesASite) {
    GameState g = rich_flat_state();
    const ConstructionResult r = start_construction(g, BuildingKind::Cottage, 100, 100);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.id, 1u);
    EXPECT_EQ(g.resources.wood, 90);
    EXPECT_EQ(g.resources.stone, 96);
    const Building& b = g.buildings.at(0);
    EXPECT_EQ(b.id, 1u);
    EXPECT_FALSE(b.complete);
    EXPECT_EQ(b.placed_voxels, 0u);
    EXPECT_EQ(b.y, 20);
    EXPECT_EQ(b.width, 15);
    EXPECT_FLOAT_EQ(b.build_time, 9.0f);
    EXPECT_FLOAT_EQ(b.hp, 160.0f);  // a site has full hit points
    EXPECT_FLOAT_EQ(b.max_hp, 160.0f);
    // The building keeps its own copy of the kind's blueprint, and reveal_blueprint reads from
    // that copy.
    EXPECT_EQ(b.blueprint, building_blueprint(BuildingKind::Cottage));
    for (int32_t x : {100, 114})
        for (int32_t z : {100, 114})
            for (int32_t y : {21, 22}) EXPECT_EQ(voxel_at(g.grid, x, y, z), VoxelType::Marker);
    EXPECT_EQ(voxel_at(g.grid, 107, 21, 100), VoxelType::Air);
    EXPECT_EQ(g.log, std::vector<std::string>{"Construction started: Cottage"});
}

// A road gets no corner markers. Its log line uses the display name "Cobble Road" rather than the
// enum name.
TEST(StartConstruction, RoadLeavesNoMarkers) {
    GameState g = rich_flat_state();
    ASSERT_TRUE(start_construction(g, BuildingKind::Road, 100, 100).ok());
    const Building& b = g.buildings.at(0);
    EXPECT_FLOAT_EQ(b.hp, 80.0f);
    EXPECT_FLOAT_EQ(b.build_time, 1.5f);
    for (int32_t y : {21, 22}) {
        EXPECT_EQ(voxel_at(g.grid, 100, y, 100), VoxelType::Air);
        EXPECT_EQ(voxel_at(g.grid, 106, y, 106), VoxelType::Air);
    }
    EXPECT_EQ(g.log.back(), "Construction started: Cobble Road");
}

// The selection holds a guard, the unknown id 999 and a farmer. Only the farmer is switched to
// building the new site. The guard is skipped as a soldier, 999 is ignored, and the unselected
// free villager is left idle.
TEST(StartConstruction, SendsOnlySelectedNonSoldiers) {
    GameState g = rich_flat_state();
    const uint32_t guard = spawn_villager(g, 50, 50, Job::Guard, 1);
    const uint32_t farmer = spawn_villager(g, 50, 50, Job::Farmer, 1);
    const uint32_t idle = spawn_villager(g, 50, 50, Job::Free, 1);
    g.selection = {guard, 999, farmer};
    const ConstructionResult r = start_construction(g, BuildingKind::Well, 100, 100);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(find_villager(g, guard)->state, VillagerState::idle(0.5f));
    EXPECT_EQ(find_villager(g, farmer)->state, VillagerState::building(r.id));
    EXPECT_EQ(find_villager(g, idle)->state, VillagerState::idle(0.5f));

    // Only soldiers selected: the site starts and nobody goes.
    g.selection = {guard};
    const ConstructionResult r2 = start_construction(g, BuildingKind::Well, 130, 100);
    ASSERT_TRUE(r2.ok());
    EXPECT_EQ(find_villager(g, guard)->state, VillagerState::idle(0.5f));
}

// Placing two storages on the same spot succeeds twice, so no overlap, cost or terrain check is
// made. Each one is complete at once, with progress equal to its 9 s build time, no log line and
// no payment.
TEST(PlaceFinishedBuilding, WritesWholeBlueprintWithoutChecks) {
    GameState g = flat_state(20);
    place_finished_building(g, BuildingKind::Storage, 100, 100);
    place_finished_building(g, BuildingKind::Storage, 100, 100);
    ASSERT_EQ(g.buildings.size(), 2u);
    EXPECT_EQ(g.buildings[0].id, 1u);
    EXPECT_EQ(g.buildings[1].id, 2u);
    for (const Building& b : g.buildings) {
        EXPECT_TRUE(b.complete);
        EXPECT_EQ(b.placed_voxels, b.blueprint.size());
        EXPECT_FLOAT_EQ(b.progress, 9.0f);
        EXPECT_FLOAT_EQ(b.hp, 160.0f);
    }
    const BlueprintVoxel& last = g.buildings[1].blueprint.back();
    EXPECT_EQ(voxel_at(g.grid, 100 + last.dx, 21 + last.dy, 100 + last.dz), last.voxel);
    EXPECT_TRUE(g.log.empty());
    EXPECT_EQ(g.resources, Resources{});
}

// Adding blueprint offsets to origins near the int32 limits must not overflow. Every cell falls
// outside the grid, so the buildings are recorded but not a single grid byte changes.
TEST(PlaceFinishedBuilding, OriginNearTheIntLimitsStaysDefined) {
    GameState g = flat_state(20);
    const std::vector<uint8_t> before = g.grid.voxels;
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    place_finished_building(g, BuildingKind::Manor, kMax - 3, kMax - 3);
    place_finished_building(g, BuildingKind::Manor, std::numeric_limits<int32_t>::min(), 0);
    EXPECT_EQ(g.buildings.size(), 2u);
    EXPECT_EQ(g.grid.voxels, before);
}

// placed_voxels must equal ceil(len × min(progress / 9, 1)). For example, progress 4.5 reveals
// ceil(len / 2), 0.05 already reveals at least one voxel, and 50 clamps to the whole blueprint.
TEST(Construction, RevealsCeilOfLengthTimesFraction) {
    GameState g = rich_flat_state();
    ASSERT_TRUE(start_construction(g, BuildingKind::Cottage, 100, 100).ok());
    Building& b = g.buildings[0];
    const std::size_t len = b.blueprint.size();
    for (float progress : {0.0f, 0.05f, 1.0f, 4.5f, 8.99f, 9.0f, 50.0f}) {
        b.progress = progress;
        reveal_blueprint(g, b);
        const float fraction = std::min(progress / 9.0f, 1.0f);
        // The expected value is computed in float, in the same way as the code, so the rounding at
        // the ceiling matches.
        EXPECT_EQ(b.placed_voxels, static_cast<uint64_t>(std::ceil(static_cast<float>(len) * fraction))) << progress;
        if (b.placed_voxels > 0) {
            const BlueprintVoxel& v = b.blueprint[b.placed_voxels - 1];
            EXPECT_EQ(voxel_at(g.grid, 100 + v.dx, 21 + v.dy, 100 + v.dz), v.voxel);
        }
    }
    // A corrupt progress reveals nothing more and stays defined.
    Building& c = g.buildings[0];
    c.placed_voxels = 0;
    // A NaN progress must not be turned into a count, so placed_voxels stays at 0.
    c.progress = std::numeric_limits<float>::quiet_NaN();
    reveal_blueprint(g, c);
    EXPECT_EQ(c.placed_voxels, 0u);
}
