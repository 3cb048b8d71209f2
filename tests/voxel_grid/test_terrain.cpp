/*
 * Checks the world built by generate_terrain against fixed figures for resource nodes, flowers,
 * column profiles, height clamping, flooding and surface bands. Most tests only read the single
 * shared world from generated_world. The determinism and reference tests each build a grid of
 * their own and compare it byte for byte with the shared one. The reference comparison also ties
 * the single-column terrain_height query to the one used by the reference generator.
 */
#include <gtest/gtest.h>

#include <map>

#include "terrain_reference.hpp"
#include "voxel_grid/terrain.hpp"
#include "world_fixture.hpp"

namespace thornmere {
namespace {

using testing_support::generated_world;

// Scans down from the top layer and returns the highest non-Air voxel of any kind, foliage
// included, or -1 for an empty column; unlike ground_height it has no fallback.
int32_t top_solid(const VoxelGrid& g, int32_t x, int32_t z) {
    for (int32_t y = GRID_HEIGHT - 1; y >= 0; --y)
        if (voxel_at(g, x, y, z) != VoxelType::Air) return y;
    return -1;
}

TEST(Terrain, NodeCountsByKindAndVariant) {
    const VoxelGrid& g = generated_world();
    // 481 nodes with next_node_id 482 means ids start at 1 and each new node took the next one.
    ASSERT_EQ(g.resource_nodes.size(), 481u);
    EXPECT_EQ(g.next_node_id, 482u);
    int tall = 0, broad = 0, bush = 0, rock = 0, ore = 0;
    for (size_t i = 0; i < g.resource_nodes.size(); ++i) {
        const ResourceNode& n = g.resource_nodes[i];
        EXPECT_EQ(n.id, i + 1) << "ids follow creation order";
        // Each kind has a fixed starting amount: 14 for trees, 12 for berry bushes and 18 for both
        // rock kinds.
        switch (n.kind) {
            case ResourceKind::Tree:
                // The trunk material tells the variants apart (first recorded cell is trunk).
                ASSERT_FALSE(n.voxels.empty());
                (n.voxels[0].written == VoxelType::DarkWood ? tall : broad)++;
                EXPECT_EQ(n.amount, 14);
                break;
            case ResourceKind::BerryBush: bush++; EXPECT_EQ(n.amount, 12); break;
            case ResourceKind::Rock: rock++; EXPECT_EQ(n.amount, 18); break;
            case ResourceKind::OreRock: ore++; EXPECT_EQ(n.amount, 18); break;
        }
        // Every node's x and z lie within 20..365.
        EXPECT_GE(n.x, 20);
        EXPECT_LE(n.x, 365);
        EXPECT_GE(n.z, 20);
        EXPECT_LE(n.z, 365);
    }
    // The five tallies add up to 481, so each node falls into exactly one bucket.
    EXPECT_EQ(tall, 217);
    EXPECT_EQ(broad, 128);
    EXPECT_EQ(bush, 81);
    EXPECT_EQ(rock, 48);
    EXPECT_EQ(ore, 7);
    const ResourceNode& first = g.resource_nodes.front();
    EXPECT_EQ(first.kind, ResourceKind::Tree);
    EXPECT_EQ(first.x, 24);
    EXPECT_EQ(first.z, 22);
}

TEST(Terrain, FlowerCounts) {
    const VoxelGrid& g = generated_world();
    int yellow = 0, pink = 0;
    for (uint8_t v : g.voxels) {
        yellow += v == static_cast<uint8_t>(VoxelType::FlowerYellow);
        pink += v == static_cast<uint8_t>(VoxelType::FlowerPink);
    }
    EXPECT_EQ(yellow, 40);
    EXPECT_EQ(pink, 39);
}

TEST(Terrain, CentreColumnIsFlatGrass) {
    const VoxelGrid& g = generated_world();
    // With terrain height 15 the column is Stone up to 10, Dirt from 11 to 14 and Grass at 15, so
    // the four voxels under the surface are Dirt.
    EXPECT_EQ(terrain_height(192, 192), 15);
    for (int32_t y = 0; y <= 10; ++y) EXPECT_EQ(voxel_at(g, 192, y, 192), VoxelType::Stone) << y;
    for (int32_t y = 11; y <= 14; ++y) EXPECT_EQ(voxel_at(g, 192, y, 192), VoxelType::Dirt) << y;
    EXPECT_EQ(voxel_at(g, 192, 15, 192), VoxelType::Grass);
    EXPECT_EQ(voxel_at(g, 192, 16, 192), VoxelType::Air);
    EXPECT_EQ(ground_height(g, 192, 192), 15);
}

TEST(Terrain, HeightsClampedAndLowLandFlooded) {
    const VoxelGrid& g = generated_world();
    int flooded = 0;
    int trunk_topped = 0;
    for (int32_t z = 0; z < GRID_SIZE; ++z)
        for (int32_t x = 0; x < GRID_SIZE; ++x) {
            const int32_t hr = terrain_height(x, z);
            // h is the height the ground is actually built to, with raw heights outside 5..42
            // clamped into that range.
            const int32_t h = std::clamp(hr, 5, 42);
            // Foliage and flowers may stand above the ground; the ground itself is h or water.
            const int32_t gh = ground_height(g, x, z);
            // Raw heights of 11 or less are flooded. A raw 8, for example, gets Sand at 8 and
            // Water from 9 to 12, and ground_height reports 12 because water counts as ground.
            if (hr <= 11) {
                ++flooded;
                ASSERT_EQ(gh, 12) << x << "," << z;
                for (int32_t y = h + 1; y <= 12; ++y) ASSERT_EQ(voxel_at(g, x, y, z), VoxelType::Water);
                ASSERT_EQ(voxel_at(g, x, h, z), VoxelType::Sand);
            } else if (gh < h) {
                // A neighbouring tree's trunk may have replaced the top ground voxel.
                const VoxelType top = voxel_at(g, x, h, z);
                ASSERT_TRUE(top == VoxelType::Wood || top == VoxelType::DarkWood) << x << "," << z;
                ++trunk_topped;
            } else if (gh > h) {
                // A plain rock's Stone body counts as ground.
                ASSERT_EQ(voxel_at(g, x, gh, z), VoxelType::Stone) << x << "," << z;
            }
            // Whatever stands on it, a column's highest solid voxel is never below the minimum
            // height 5.
            ASSERT_GE(top_solid(g, x, z), 5);
        }
    // Both of these branches must be hit at least once, so the checks above are not vacuous.
    EXPECT_GT(flooded, 0);
    EXPECT_GT(trunk_topped, 0);
}

TEST(Terrain, PeakIsCutAtFortyTwoWithSnowTop) {
    const VoxelGrid& g = generated_world();
    // Raw height 47 is cut to 42 and still gets the Snow surface of its band.
    EXPECT_EQ(terrain_height(332, 56), 47);
    EXPECT_EQ(ground_height(g, 332, 56), 42);
    EXPECT_EQ(voxel_at(g, 332, 42, 56), VoxelType::Snow);
    EXPECT_EQ(voxel_at(g, 332, 43, 56), VoxelType::Air);
    // Surface material follows the unclamped height bands.
    std::map<int32_t, VoxelType> seen;
    // Every third column in each direction is sampled, and only raw heights 26..42 are collected;
    // emplace keeps the first material seen for each height.
    for (int32_t z = 0; z < GRID_SIZE; z += 3)
        for (int32_t x = 0; x < GRID_SIZE; x += 3) {
            const int32_t hr = terrain_height(x, z);
            if (hr >= 26 && hr <= 42) seen.emplace(hr, voxel_at(g, x, hr, z));
        }
    ASSERT_TRUE(seen.count(30));
    EXPECT_EQ(seen[30], VoxelType::Stone);
    // Within that range the surface is Stone below 34 and Snow from 34 upward.
    for (auto [hr, t] : seen) EXPECT_EQ(t, hr < 34 ? VoxelType::Stone : VoxelType::Snow) << hr;
}

TEST(Terrain, GenerationIsDeterministic) {
    // A second, independent generation must match the shared world exactly, and a new world has
    // every chunk flagged for meshing.
    const VoxelGrid again = generate_terrain();
    const VoxelGrid& g = generated_world();
    EXPECT_TRUE(again.voxels == g.voxels);
    EXPECT_TRUE(again.resource_nodes == g.resource_nodes);
    EXPECT_EQ(again.next_node_id, g.next_node_id);
    for (uint8_t f : again.chunk_dirty) EXPECT_EQ(f, 1);
}

// The generator computes shared terms once per row and column and fills blocks of columns
// with vector compares; the column-by-column form must give the very same world.
TEST(Terrain, MatchesColumnByColumnReference) {
    const VoxelGrid& fast = generated_world();
    const VoxelGrid ref = reference_terrain::generate_terrain();
    ASSERT_EQ(fast.voxels.size(), ref.voxels.size());
    size_t first_diff = VOXEL_COUNT;
    // Stops at the first differing index; VOXEL_COUNT means there is no difference.
    for (size_t i = 0; i < VOXEL_COUNT && first_diff == VOXEL_COUNT; ++i)
        if (fast.voxels[i] != ref.voxels[i]) first_diff = i;
    // The index decodes with x fastest, then z, then the y layer, the same layout that voxel_index
    // uses.
    EXPECT_EQ(first_diff, VOXEL_COUNT) << "x " << first_diff % GRID_SIZE << " z " << first_diff / GRID_SIZE % GRID_SIZE
                                      << " y " << first_diff / LAYER_VOXELS;
    EXPECT_TRUE(fast.resource_nodes == ref.resource_nodes);
    EXPECT_EQ(fast.next_node_id, ref.next_node_id);
    EXPECT_EQ(fast.chunk_dirty, ref.chunk_dirty);
    // The single-column height query is the one the generator's rows must reproduce.
    int32_t height_mismatches = 0;
    // Heights are compared over every column, not only over those the voxel comparison would
    // expose.
    for (int32_t z = 0; z < GRID_SIZE; ++z)
        for (int32_t x = 0; x < GRID_SIZE; ++x)
            height_mismatches += terrain_height(x, z) != reference_terrain::terrain_height(x, z);
    EXPECT_EQ(height_mismatches, 0);
}

TEST(Terrain, HashCellWrapsOnSixtyFourBits) {
    // Negative coordinates go through the same wrapping arithmetic as positive ones.
    EXPECT_NE(hash_cell(-1, 0, 0), hash_cell(1, 0, 0));
    // The origin hashes to 0, and noise at far-off negative coordinates still lands within 0..1.
    EXPECT_EQ(hash_cell(0, 0, 0), 0u);
    const float n = value_noise(-5000, 70000, 0.011f, 0x2a);
    EXPECT_GE(n, 0.0f);
    EXPECT_LE(n, 1.0f);
}

}  // namespace
}  // namespace thornmere
