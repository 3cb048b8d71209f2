/*
 * Checks VoxelGrid's core behaviour: move-only ownership of its heap voxel buffer, the index
 * layout and which voxel types count as ground. set_voxel must flag the written voxel's own chunk
 * plus its border neighbours and bump per-chunk change counters only on real changes. The serial
 * must follow the world through moves but be fresh for clones, and ground_height has fallbacks for
 * empty and out-of-grid columns. Removing a resource node must spare cells that other writes took
 * over. Helpers turn the flat chunk arrays back into (chunk x, chunk z) pairs so the expected sets
 * can be written literally.
 */
#include <gtest/gtest.h>

#include <set>
#include <type_traits>
#include <utility>

#include "voxel_grid/resource_nodes.hpp"
#include "voxel_grid/voxel_grid.hpp"

namespace thornmere {
namespace {

// Grids can only be duplicated through clone_grid: copying is disabled and moves must not throw.
static_assert(!std::is_copy_constructible_v<VoxelGrid>);
static_assert(!std::is_copy_assignable_v<VoxelGrid>);
static_assert(std::is_nothrow_move_constructible_v<VoxelGrid>);
static_assert(std::is_nothrow_move_assignable_v<VoxelGrid>);
// x steps by 1, z by 384 and y by 384 × 384 = 147456, so each y layer is a full 384 by 384 sheet.
static_assert(voxel_index(1, 0, 0) == 1 && voxel_index(0, 0, 1) == 384 && voxel_index(0, 1, 0) == 147456);
static_assert(is_ground(VoxelType::Snow) && is_ground(VoxelType::Water) && is_ground(VoxelType::Farmland));
static_assert(!is_ground(VoxelType::Air) && !is_ground(VoxelType::PaleStone) && !is_ground(VoxelType::Marker));

// A fresh grid flags every chunk dirty, so tests that inspect marking start from all-zero flags.
VoxelGrid clean_grid() {
    VoxelGrid g;
    g.chunk_dirty.fill(0);
    return g;
}

std::set<std::pair<int, int>> dirty_chunks(const VoxelGrid& g) {
    std::set<std::pair<int, int>> out;
    // Index i maps to chunk column i % CHUNKS_PER_ROW and chunk row i / CHUNKS_PER_ROW.
    for (int i = 0; i < static_cast<int>(CHUNK_COUNT); ++i)
        if (g.chunk_dirty[i]) out.insert({i % CHUNKS_PER_ROW, i / CHUNKS_PER_ROW});
    return out;
}

// Chunks whose change counter equals `count` (every other counter must be 0).
std::set<std::pair<int, int>> changed_chunks(const VoxelGrid& g, uint32_t count) {
    std::set<std::pair<int, int>> out;
    for (int i = 0; i < static_cast<int>(CHUNK_COUNT); ++i) {
        // A counter that is neither 0 nor count adds the (-1, -1) entry, so any stray count makes
        // the set differ from the expected one.
        if (g.chunk_changes[i] == count)
            out.insert({i % CHUNKS_PER_ROW, i / CHUNKS_PER_ROW});
        else if (g.chunk_changes[i] != 0)
            out.insert({-1, -1});
    }
    return out;
}

TEST(VoxelGrid, FreshGridAndMovesKeepTheHeapBuffer) {
    VoxelGrid g;
    EXPECT_EQ(g.voxels.size(), VOXEL_COUNT);
    EXPECT_EQ(g.next_node_id, 1u);
    EXPECT_TRUE(g.resource_nodes.empty());
    // Every chunk of a new grid starts flagged dirty.
    for (uint8_t f : g.chunk_dirty) ASSERT_EQ(f, 1);
    const uint8_t* bytes = g.voxels.data();
    // Moving keeps the same buffer pointer, while clone_grid allocates its own buffer holding
    // equal bytes.
    VoxelGrid moved = std::move(g);
    EXPECT_EQ(moved.voxels.data(), bytes);
    const VoxelGrid copy = clone_grid(moved);
    EXPECT_NE(copy.voxels.data(), bytes);
    EXPECT_TRUE(copy.voxels == moved.voxels);
}

TEST(VoxelGrid, SetVoxelMarksOwnChunkAndBorderNeighbours) {
    using Chunks = std::set<std::pair<int, int>>;
    struct Case {
        int x, y, z;
        Chunks expected;
    };
    // Chunks are 16 columns wide. x 16 is chunk 1's first column, so chunk 0 across that border is
    // flagged too, while z 40 lies inside chunk 2 and flags no z neighbour. Writes outside the
    // grid, including y 64 and y -1, flag nothing.
    const Case cases[] = {
        {16, 20, 40, {{1, 2}, {0, 2}}},
        {15, 20, 15, {{0, 0}, {1, 0}, {0, 1}}},  // corner: never the diagonal chunk
        {383, 5, 383, {{23, 23}}},
        {0, 5, 0, {{0, 0}}},
        {200, 5, 200, {{12, 12}}},
        {-1, 10, 10, {}},
        {10, 64, 10, {}},
        {384, 10, 10, {}},
        {10, -1, 10, {}},
    };
    for (const Case& c : cases) {
        VoxelGrid g = clean_grid();
        set_voxel(g, c.x, c.y, c.z, VoxelType::Stone);
        EXPECT_EQ(dirty_chunks(g), c.expected) << c.x << "," << c.y << "," << c.z;
        // The change counters move for exactly the flagged chunks, once per marking, and
        // keep moving after the mesher clears the flag.
        EXPECT_EQ(changed_chunks(g, 1), c.expected) << c.x << "," << c.y << "," << c.z;
        // Clearing the flags leaves the counters as they are, and the next real change must take
        // them to 2.
        g.chunk_dirty.fill(0);
        set_voxel(g, c.x, c.y, c.z, VoxelType::Dirt);
        EXPECT_EQ(changed_chunks(g, 2), c.expected) << c.x << "," << c.y << "," << c.z;
        set_voxel(g, c.x, c.y, c.z, VoxelType::Dirt);  // no change: no count
        EXPECT_EQ(changed_chunks(g, 2), c.expected) << c.x << "," << c.y << "," << c.z;
    }
}

TEST(VoxelGrid, SerialTellsGridsApartAcrossMovesAndClones) {
    VoxelGrid a;
    VoxelGrid b;
    // Every grid gets its own nonzero serial when it is constructed.
    EXPECT_NE(a.serial, b.serial);
    EXPECT_NE(a.serial, 0u);
    set_voxel(a, 5, 5, 5, VoxelType::Stone);
    const uint64_t serial_a = a.serial;
    const VoxelGrid copy = clone_grid(a);
    EXPECT_NE(copy.serial, serial_a);  // a distinct world, whatever its counters say
    EXPECT_EQ(copy.chunk_changes, a.chunk_changes);
    VoxelGrid moved = std::move(a);
    EXPECT_EQ(moved.serial, serial_a);
    EXPECT_NE(a.serial, serial_a);  // the emptied source no longer claims the world
    // Move assignment also carries the serial and counters over and leaves the source with a
    // different serial.
    b = std::move(moved);
    EXPECT_EQ(b.serial, serial_a);
    EXPECT_EQ(b.chunk_changes, copy.chunk_changes);
    EXPECT_NE(moved.serial, serial_a);
}

TEST(VoxelGrid, RewritingSameTypeMarksNothingAndOutsideReadsAir) {
    VoxelGrid g = clean_grid();
    // Writing Air over Air is no change, so nothing is flagged.
    set_voxel(g, 16, 20, 40, VoxelType::Air);
    EXPECT_TRUE(dirty_chunks(g).empty());
    set_voxel(g, 16, 20, 40, VoxelType::Cobble);
    g.chunk_dirty.fill(0);
    set_voxel(g, 16, 20, 40, VoxelType::Cobble);
    EXPECT_TRUE(dirty_chunks(g).empty());
    EXPECT_EQ(voxel_at(g, 16, 20, 40), VoxelType::Cobble);
    // Reads outside the grid on any axis return Air.
    EXPECT_EQ(voxel_at(g, -1, 20, 40), VoxelType::Air);
    EXPECT_EQ(voxel_at(g, 16, 64, 40), VoxelType::Air);
    EXPECT_EQ(voxel_at(g, 16, 20, 384), VoxelType::Air);
}

TEST(VoxelGrid, GroundHeightSkipsTreesAndFallsBackToFourteen) {
    VoxelGrid g;
    for (int y = 0; y < 20; ++y) set_voxel(g, 50, y, 50, VoxelType::Dirt);
    set_voxel(g, 50, 20, 50, VoxelType::Grass);
    // The DarkWood trunk and Leaves above the Grass are not ground, so the height stays at the
    // Grass top, 20.
    for (int y = 21; y < 27; ++y) set_voxel(g, 50, y, 50, VoxelType::DarkWood);
    for (int y = 27; y < 30; ++y) set_voxel(g, 50, y, 50, VoxelType::Leaves);
    EXPECT_EQ(ground_height(g, 50, 50), 20);
    // With no ground left in the column, ground_height returns 14.
    for (int y = 0; y <= 20; ++y) set_voxel(g, 50, y, 50, VoxelType::Air);
    EXPECT_EQ(ground_height(g, 50, 50), 14);

    // Water is ground: the flooded column reports its surface, not its sand bed.
    for (int y = 0; y < 8; ++y) set_voxel(g, 60, y, 60, VoxelType::Stone);
    set_voxel(g, 60, 8, 60, VoxelType::Sand);
    for (int y = 9; y <= 12; ++y) set_voxel(g, 60, y, 60, VoxelType::Water);
    EXPECT_EQ(ground_height(g, 60, 60), 12);

    // Snow is value 32: it must count as ground.
    set_voxel(g, 70, 40, 70, VoxelType::Snow);
    EXPECT_EQ(ground_height(g, 70, 70), 40);

    // Outside the grid the nearest edge column answers.
    set_voxel(g, 0, 33, 383, VoxelType::Stone);
    EXPECT_EQ(ground_height(g, -7, 500), ground_height(g, 0, 383));
    EXPECT_EQ(ground_height(g, -7, 500), 33);
    // Even the extreme int32 corners clamp to (0, 383) without overflow.
    EXPECT_EQ(ground_height(g, INT32_MIN, INT32_MAX), 33);
}

TEST(VoxelGrid, RemoveResourceNodeKeepsOrderAndIgnoresUnknownIds) {
    VoxelGrid g;
    // The three bushes get ids 1, 2 and 3 in build order.
    build_berry_bush(g, 50, 20, 50);
    build_berry_bush(g, 80, 20, 80);
    build_berry_bush(g, 110, 20, 110);
    const std::vector<uint8_t> before = g.voxels;
    // An unknown id changes neither the node list nor any voxel.
    remove_resource_node(g, 99);
    EXPECT_EQ(g.resource_nodes.size(), 3u);
    EXPECT_TRUE(g.voxels == before);

    remove_resource_node(g, 2);
    ASSERT_EQ(g.resource_nodes.size(), 2u);
    EXPECT_EQ(g.resource_nodes[0].id, 1u);
    EXPECT_EQ(g.resource_nodes[1].id, 3u);
    // Removing node 2 clears its cells, leaves the other bushes intact and keeps the remaining
    // nodes in id order.
    EXPECT_EQ(voxel_at(g, 80, 20, 80), VoxelType::Air);
    EXPECT_EQ(voxel_at(g, 50, 20, 50), VoxelType::BushLeaves);
    EXPECT_EQ(voxel_at(g, 110, 20, 110), VoxelType::BushLeaves);
    EXPECT_EQ(g.next_node_id, 4u) << "ids are never reused";
}

TEST(VoxelGrid, RemovingNodeSparesCellsThatSomethingElseTookOver) {
    VoxelGrid g;
    // The rock becomes node 1 and the tree node 2.
    build_rock(g, 100, 20, 100, false);
    build_tree(g, 200, 20, 200, true);
    // A road paved over part of the rock, ground raised into a leaf cell, and a leaf cell
    // that was already cleared and then rebuilt with the same material by a builder.
    set_voxel(g, 100, 20, 100, VoxelType::Cobble);  // was PaleStone speck
    set_voxel(g, 101, 20, 100, VoxelType::Cobble);  // was Stone body
    set_voxel(g, 196, 24, 200, VoxelType::Dirt);    // was LeavesDark
    g.chunk_dirty.fill(0);

    // Removal clears only the cells that still hold what the node wrote: the two paved cells stay
    // Cobble, while the rock's untouched cells become Air.
    remove_resource_node(g, 1);
    EXPECT_EQ(voxel_at(g, 100, 20, 100), VoxelType::Cobble);
    EXPECT_EQ(voxel_at(g, 101, 20, 100), VoxelType::Cobble);
    EXPECT_EQ(voxel_at(g, 102, 20, 100), VoxelType::Air);  // rock's own cell
    EXPECT_EQ(voxel_at(g, 100, 22, 100), VoxelType::Air);

    remove_resource_node(g, 2);
    // The leaf cell overwritten with Dirt survives, while the trunk base and canopy tip are
    // cleared and the node list ends up empty.
    EXPECT_EQ(voxel_at(g, 196, 24, 200), VoxelType::Dirt);
    EXPECT_EQ(voxel_at(g, 200, 20, 200), VoxelType::Air);  // trunk
    EXPECT_EQ(voxel_at(g, 200, 36, 200), VoxelType::Air);  // canopy tip
    EXPECT_TRUE(g.resource_nodes.empty());
}

}  // namespace
}  // namespace thornmere
