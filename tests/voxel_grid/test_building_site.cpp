#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "voxel_grid/building_site.hpp"
#include "voxel_grid/resource_nodes.hpp"

using namespace thornmere;

namespace {

// Just what the overlap test reads of a building.
struct SiteRecord {
    int32_t x;
    int32_t z;
    int32_t width;
    int32_t depth;
    BuildingKind kind;
};
const std::vector<SiteRecord> kNoBuildings;

// Stone up to ground_y - 1, Grass at ground_y.
VoxelGrid flat_grid(int32_t ground_y) {
    VoxelGrid g;
    for (int32_t y = 0; y <= ground_y; ++y) {
        const auto type = static_cast<uint8_t>(y == ground_y ? VoxelType::Grass : VoxelType::Stone);
        std::memset(g.voxels.data() + voxel_index(0, y, 0), type, LAYER_VOXELS);
    }
    return g;
}

void set_column(VoxelGrid& g, int32_t x, int32_t z, int32_t top, VoxelType top_type = VoxelType::Grass) {
    for (int32_t y = 0; y < GRID_HEIGHT; ++y) {
        VoxelType t = VoxelType::Air;
        if (y < top) t = VoxelType::Stone;
        if (y == top) t = top_type;
        g.voxels[voxel_index(x, y, z)] = static_cast<uint8_t>(t);
    }
}

bool placeable(const VoxelGrid& g, BuildingKind kind, int32_t x, int32_t z) {
    return can_place_building(g, kNoBuildings, kind, x, z);
}

}  // namespace

TEST(BuildingSite, BoundsOfTheUsableWorld) {
    const VoxelGrid g = flat_grid(20);
    EXPECT_TRUE(placeable(g, BuildingKind::Campfire, 8, 8));
    EXPECT_FALSE(placeable(g, BuildingKind::Campfire, 7, 8));
    EXPECT_FALSE(placeable(g, BuildingKind::Campfire, 8, 7));
    EXPECT_TRUE(placeable(g, BuildingKind::Cottage, 360, 100));   // far edge 375
    EXPECT_FALSE(placeable(g, BuildingKind::Cottage, 361, 100));
    EXPECT_FALSE(placeable(g, BuildingKind::Cottage, 100, 361));
    // Origins from outside near the i32 limits are refused without overflowing.
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    EXPECT_FALSE(placeable(g, BuildingKind::Manor, kMax - 3, 100));
    EXPECT_FALSE(placeable(g, BuildingKind::Manor, 100, kMax));
    EXPECT_FALSE(placeable(g, BuildingKind::Manor, kMin, kMin));
}

TEST(BuildingSite, CentreGroundHeight) {
    EXPECT_FALSE(placeable(flat_grid(12), BuildingKind::Campfire, 100, 100));
    EXPECT_TRUE(placeable(flat_grid(13), BuildingKind::Campfire, 100, 100));
    // A centre column without any ground reports 14 and passes.
    VoxelGrid g = flat_grid(14);
    for (int32_t y = 0; y < GRID_HEIGHT; ++y) g.voxels[voxel_index(103, y, 103)] = 0;
    EXPECT_TRUE(placeable(g, BuildingKind::Campfire, 100, 100));
}

TEST(BuildingSite, OnlySampledColumnsAreCheckedForHeightAndWater) {
    // Campfire at (100, 100): centre (103, 103) at y 20.
    struct Case {
        int32_t x, z, top;
        VoxelType type;
        bool ok;
    };
    const Case cases[] = {
        {102, 100, 24, VoxelType::Grass, false},  // sampled, 4 above
        {101, 100, 24, VoxelType::Grass, true},   // odd offset: never sampled
        {102, 102, 23, VoxelType::Grass, true},   // exactly 3 above
        {106, 106, 16, VoxelType::Grass, false},  // sampled, 4 below
        {104, 104, 20, VoxelType::Water, false},  // water within the tolerance
        {105, 104, 20, VoxelType::Water, true},   // water on an unsampled column
    };
    for (const Case& c : cases) {
        VoxelGrid g = flat_grid(20);
        set_column(g, c.x, c.z, c.top, c.type);
        EXPECT_EQ(placeable(g, BuildingKind::Campfire, 100, 100), c.ok) << c.x << "," << c.z;
    }
}

TEST(BuildingSite, OverlapRulesAndRoads) {
    const VoxelGrid g = flat_grid(20);
    const std::vector<SiteRecord> cottage = {{100, 100, 15, 15, BuildingKind::Cottage}};
    EXPECT_FALSE(can_place_building(g, cottage, BuildingKind::Campfire, 110, 110));
    EXPECT_TRUE(can_place_building(g, cottage, BuildingKind::Road, 104, 104));      // roads skip the test
    EXPECT_TRUE(can_place_building(g, cottage, BuildingKind::Campfire, 115, 100));  // bx = x + w: touching
    EXPECT_TRUE(can_place_building(g, cottage, BuildingKind::Campfire, 100, 93));   // z + d = bz
    EXPECT_FALSE(can_place_building(g, cottage, BuildingKind::Campfire, 114, 100));
    const std::vector<SiteRecord> road = {{100, 100, 7, 7, BuildingKind::Road}};
    EXPECT_TRUE(can_place_building(g, road, BuildingKind::Cottage, 95, 95));        // anything over a road
}

TEST(FlattenSite, ClearsNodesBasedNearTheFootprint) {
    VoxelGrid g = flat_grid(20);
    // Footprint 100..106 x 100..106. The clearance runs from x - 2 to x + w + 2, ends
    // included: trees based at z 98 and at x 109 go; one based at x 97, whose canopy hangs
    // over the footprint, stays.
    build_tree(g, 103, 21, 98, false);
    build_tree(g, 97, 21, 103, true);
    build_tree(g, 109, 21, 103, false);
    ASSERT_EQ(g.resource_nodes.size(), 3u);
    const std::vector<NodeCell> far_cells = g.resource_nodes[1].voxels;
    flatten_site(g, 100, 20, 100, 7, 7);
    ASSERT_EQ(g.resource_nodes.size(), 1u);
    EXPECT_EQ(g.resource_nodes[0].x, 97);
    for (int32_t y = 21; y < 30; ++y) EXPECT_EQ(voxel_at(g, 103, y, 98), VoxelType::Air) << y;
    bool canopy_over_footprint = false;
    // The far tree keeps its cells, canopy included, except those levelling cleared
    // (the two layers above the target inside the footprint).
    for (const NodeCell& c : far_cells) {
        const bool in_footprint = c.x >= 100 && c.x < 107 && c.z >= 100 && c.z < 107;
        if (in_footprint && c.y <= 22) continue;
        canopy_over_footprint = canopy_over_footprint || in_footprint;
        EXPECT_EQ(voxel_at(g, c.x, c.y, c.z), c.written);
    }
    EXPECT_TRUE(canopy_over_footprint);
}

TEST(FlattenSite, LevelsEveryColumnToTheTarget) {
    VoxelGrid g = flat_grid(20);
    set_column(g, 100, 100, 17);                    // low: filled with Dirt
    set_column(g, 101, 100, 24, VoxelType::Stone);  // high: cut down
    set_column(g, 102, 100, 30, VoxelType::Stone);  // 10 above the target
    g.voxels[voxel_index(102, 34, 100)] = static_cast<uint8_t>(VoxelType::Wood);  // above target + 13 ... kept
    g.voxels[voxel_index(102, 40, 100)] = static_cast<uint8_t>(VoxelType::Wood);
    g.chunk_dirty.fill(0);
    flatten_site(g, 100, 20, 100, 5, 5);
    EXPECT_EQ(ground_height(g, 100, 100), 20);
    EXPECT_EQ(voxel_at(g, 100, 20, 100), VoxelType::Dirt);
    EXPECT_EQ(voxel_at(g, 100, 18, 100), VoxelType::Dirt);
    EXPECT_EQ(ground_height(g, 101, 100), 20);
    EXPECT_EQ(voxel_at(g, 101, 20, 100), VoxelType::Stone);  // keeps its material
    EXPECT_EQ(voxel_at(g, 103, 20, 100), VoxelType::Grass);
    for (int32_t x = 100; x < 105; ++x)
        for (int32_t z = 100; z < 105; ++z) {
            EXPECT_EQ(voxel_at(g, x, 21, z), VoxelType::Air);
            EXPECT_EQ(voxel_at(g, x, 22, z), VoxelType::Air);
        }
    // Cleared from target + 1 up to old top + 3 = 33; everything above stays.
    EXPECT_EQ(voxel_at(g, 102, 33, 100), VoxelType::Air);
    EXPECT_EQ(voxel_at(g, 102, 34, 100), VoxelType::Wood);
    EXPECT_EQ(voxel_at(g, 102, 40, 100), VoxelType::Wood);
    EXPECT_EQ(g.chunk_dirty[chunk_index(100 / 16, 100 / 16)], 1);
}

TEST(FlattenSite, FootprintBeyondTheGridIsHarmless) {
    VoxelGrid g = flat_grid(20);
    const std::vector<uint8_t> before = g.voxels;
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    flatten_site(g, kMax - 2, 20, kMax - 2, 25, 25);
    flatten_site(g, 500, 62, -800, 25, 25);
    EXPECT_EQ(g.voxels, before);
    // A target near the top writes nothing above y 63.
    flatten_site(g, 10, 62, 10, 3, 3);
    EXPECT_EQ(voxel_at(g, 10, 62, 10), VoxelType::Dirt);
    EXPECT_EQ(voxel_at(g, 10, 63, 10), VoxelType::Air);
}
