/*
 * Builds each resource node on an empty grid. It checks the written materials, the recorded cells,
 * the id taken from next_node_id, the kind, the amount and the base position. The later tests pin
 * the filling rules: cells that are already occupied are skipped and left unrecorded, while trunk
 * cells replace what is there. Cells outside the grid are recorded but never written, and removing
 * the node clears what was written.
 */
#include <gtest/gtest.h>

#include <map>

#include "voxel_grid/resource_nodes.hpp"

namespace thornmere {
namespace {

// Zero bytes count as empty and are left out.
std::map<VoxelType, int> census(const VoxelGrid& g) {
    std::map<VoxelType, int> out;
    for (uint8_t v : g.voxels)
        if (v != 0) out[static_cast<VoxelType>(v)]++;
    return out;
}

TEST(ResourceNodes, ShapesOnFreeGround) {
    using M = std::map<VoxelType, int>;
    struct Case {
        const char* name;
        void (*build)(VoxelGrid&);
        ResourceKind kind;
        int amount;
        M materials;
    };
    const Case cases[] = {
        {"rock", [](VoxelGrid& g) { build_rock(g, 100, 20, 100, false); }, ResourceKind::Rock, 18,
         {{VoxelType::PaleStone, 21}, {VoxelType::Stone, 50}}},
        {"ore rock", [](VoxelGrid& g) { build_rock(g, 100, 20, 100, true); }, ResourceKind::OreRock, 18,
         {{VoxelType::IronOre, 21}, {VoxelType::Slate, 50}}},
        {"tall tree", [](VoxelGrid& g) { build_tree(g, 100, 20, 100, true); }, ResourceKind::Tree, 14,
         {{VoxelType::DarkWood, 25}, {VoxelType::LeavesDark, 246}, {VoxelType::Leaves, 98}}},
        {"broadleaf", [](VoxelGrid& g) { build_tree(g, 100, 20, 100, false); }, ResourceKind::Tree, 14,
         {{VoxelType::Wood, 28}, {VoxelType::LeavesDark, 100}, {VoxelType::Leaves, 134}}},
        {"bush", [](VoxelGrid& g) { build_berry_bush(g, 100, 20, 100); }, ResourceKind::BerryBush, 12,
         {{VoxelType::BushLeaves, 38}, {VoxelType::Berry, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VoxelGrid g;
        // Starting at 7 shows that the node takes the current counter value and advances it by
        // exactly one.
        g.next_node_id = 7;
        c.build(g);
        EXPECT_EQ(census(g), c.materials);
        ASSERT_EQ(g.resource_nodes.size(), 1u);
        const ResourceNode& n = g.resource_nodes[0];
        int total = 0;
        for (auto& [t, k] : c.materials) total += k;
        // Every written cell is recorded exactly once, for example 21 + 50 = 71 cells for a rock.
        EXPECT_EQ(static_cast<int>(n.voxels.size()), total);
        for (const NodeCell& cell : n.voxels) EXPECT_EQ(voxel_at(g, cell.x, cell.y, cell.z), cell.written);
        EXPECT_EQ(n.id, 7u);
        EXPECT_EQ(g.next_node_id, 8u);
        EXPECT_EQ(n.kind, c.kind);
        EXPECT_EQ(n.amount, c.amount);
        EXPECT_EQ(n.x, 100);
        EXPECT_EQ(n.z, 100);
    }
}

TEST(ResourceNodes, RockLayersAndBerryPosition) {
    VoxelGrid g;
    build_rock(g, 100, 20, 100, false);
    // The layer counts 37 + 25 + 9 make up all 71 rock cells across y 20..22.
    int per_layer[3] = {0, 0, 0};
    for (const NodeCell& c : g.resource_nodes[0].voxels) {
        ASSERT_GE(c.y, 20);
        ASSERT_LE(c.y, 22);
        per_layer[c.y - 20]++;
    }
    EXPECT_EQ(per_layer[0], 37);
    EXPECT_EQ(per_layer[1], 25);
    EXPECT_EQ(per_layer[2], 9);

    build_berry_bush(g, 200, 20, 200);
    EXPECT_EQ(voxel_at(g, 200, 21, 201), VoxelType::Berry);
}

TEST(ResourceNodes, FillingSkipsOccupiedCellsButTrunksReplace) {
    VoxelGrid g;
    build_tree(g, 100, 20, 100, true);
    // A rock whose disc reaches into the canopy leaves the leaves alone and does not record them.
    build_rock(g, 103, 24, 100, false);
    const ResourceNode& rock = g.resource_nodes[1];
    for (const NodeCell& c : rock.voxels)
        EXPECT_NE(c.written, VoxelType::LeavesDark) << "recorded only what it wrote";
    // Where the rock's disc meets the canopy, those cells are skipped, so the rock records fewer
    // than the 71 it has on free ground.
    EXPECT_LT(rock.voxels.size(), 71u);
    EXPECT_EQ(voxel_at(g, 103, 24, 100), VoxelType::LeavesDark);

    // Same base again: all 25 trunk cells recorded, no canopy cell.
    build_tree(g, 100, 20, 100, true);
    // At the same base, the first tree's cells occupy every canopy cell. Only the 25 trunk cells
    // replace what is there and get recorded.
    EXPECT_EQ(g.resource_nodes[2].voxels.size(), 25u);

    // Higher ground in a neighbouring trunk column is replaced and recorded.
    set_voxel(g, 51, 20, 50, VoxelType::Grass);
    build_tree(g, 50, 20, 50, false);
    EXPECT_EQ(voxel_at(g, 51, 20, 50), VoxelType::Wood);
    // The second recorded cell is the trunk cell in column x 51, which replaced the Grass.
    EXPECT_EQ(g.resource_nodes[3].voxels[1], (NodeCell{51, 20, 50, VoxelType::Wood}));
}

TEST(ResourceNodes, CellsOutsideGridAreRecordedNotWritten) {
    VoxelGrid g;
    build_berry_bush(g, 0, 20, 100);
    const ResourceNode& n = g.resource_nodes[0];
    // All 39 cells, 38 + 1, are recorded even where x < 0.
    EXPECT_EQ(n.voxels.size(), 39u);
    int outside = 0;
    for (const NodeCell& c : n.voxels) outside += c.x < 0;
    EXPECT_GT(outside, 0);
    remove_resource_node(g, n.id);
    // Removal empties every cell the bush wrote and writes nothing for the cells outside the grid,
    // so the grid returns to all zeros.
    for (uint8_t v : g.voxels) ASSERT_EQ(v, 0);
}

}  // namespace
}  // namespace thornmere
