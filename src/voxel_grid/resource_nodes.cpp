/*
 * Stamps rock, tree and berry-bush shapes into the grid around a base cell and registers each
 * shape as a resource node. Each builder drives one NodeWriter: trunk cells overwrite whatever is
 * there, while fill cells only take Air. Every cell written, or lying off the grid, is listed, and
 * finish moves that list into a new node with the next id. Trunks are laid before foliage, so
 * leaves never replace wood.
 */
#include "voxel_grid/resource_nodes.hpp"

#include <utility>

#include "voxel_grid/numeric.hpp"

namespace thornmere {

namespace {

// Collects one node's cells while its builder writes them.
class NodeWriter {
public:
    NodeWriter(VoxelGrid& grid, int32_t x, int32_t y, int32_t z) : grid_(grid), x_(x), y_(y), z_(z) {}

    // Foliage and rock cells only take empty space; cells outside the grid are recorded
    // (so the node's shape is complete) but never written.
    void fill(int32_t dx, int32_t dy, int32_t dz, VoxelType type) {
        // A cell already holding anything but Air is neither changed nor listed, so the node never
        // claims another object's voxels.
        const NodeCell cell = at(dx, dy, dz, type);
        if (in_grid(cell.x, cell.y, cell.z)) {
            uint8_t& v = grid_.voxels[voxel_index(cell.x, cell.y, cell.z)];
            if (v != static_cast<uint8_t>(VoxelType::Air)) return;
            v = static_cast<uint8_t>(type);
            mark_chunk_dirty(grid_, cell.x, cell.z);
        }
        cells_.push_back(cell);
    }

    // Trunks replace whatever is there and are always recorded.
    void trunk(int32_t dx, int32_t dy, int32_t dz, VoxelType type) {
        const NodeCell cell = at(dx, dy, dz, type);
        set_voxel(grid_, cell.x, cell.y, cell.z, type);
        cells_.push_back(cell);
    }

    void finish(ResourceKind kind, int32_t amount) {
        ResourceNode node;
        node.voxels = std::move(cells_);
        // Post-increment: the node takes the current counter and the counter then advances, so
        // successive nodes get distinct ids.
        node.id = grid_.next_node_id++;
        node.x = x_;
        node.z = z_;
        node.amount = amount;
        node.kind = kind;
        grid_.resource_nodes.push_back(std::move(node));
    }

private:
    NodeCell at(int32_t dx, int32_t dy, int32_t dz, VoxelType type) const {
        // Saturating sums keep far-off base coordinates defined; such cells land outside the grid.
        return {sat_add_i32(x_, dx), sat_add_i32(y_, dy), sat_add_i32(z_, dz), type};
    }

    VoxelGrid& grid_;
    int32_t x_, y_, z_;
    std::vector<NodeCell> cells_;
};

struct CanopyRow {
    int32_t dy;
    int32_t r;
    VoxelType type;
};

constexpr CanopyRow TALL_CANOPY[] = {
    {4, 4, VoxelType::LeavesDark}, {5, 4, VoxelType::LeavesDark}, {6, 3, VoxelType::LeavesDark},
    {7, 3, VoxelType::Leaves},     {8, 3, VoxelType::LeavesDark}, {9, 3, VoxelType::LeavesDark},
    {10, 2, VoxelType::Leaves},    {11, 2, VoxelType::LeavesDark}, {12, 2, VoxelType::Leaves},
    {13, 1, VoxelType::LeavesDark}, {14, 1, VoxelType::Leaves},    {15, 1, VoxelType::Leaves},
    {16, 0, VoxelType::Leaves},
};

}  // namespace

void build_rock(VoxelGrid& grid, int32_t x, int32_t y, int32_t z, bool ore) {
    NodeWriter w(grid, x, y, z);
    const VoxelType speck = ore ? VoxelType::IronOre : VoxelType::PaleStone;
    const VoxelType body = ore ? VoxelType::Slate : VoxelType::Stone;
    for (int32_t dy = 0; dy <= 4; ++dy)
        for (int32_t dz = -3; dz <= 3; ++dz)
            for (int32_t dx = -3; dx <= 3; ++dx) {
                // Squashed ellipsoid: at dy = 0, dx²+dz² may reach 10, at dy = 2 only 2, and from
                // dy = 3 on the 18 alone already exceeds 10.
                if (2 * dy * dy + dx * dx + dz * dz > 10) continue;
                // Produces stripes where dx + dz is a multiple of 4. C++ % keeps the sign, so -4
                // qualifies and -1 does not.
                w.fill(dx, dy, dz, (dx + dz) % 4 == 0 ? speck : body);
            }
    w.finish(ore ? ResourceKind::OreRock : ResourceKind::Rock, ROCK_AMOUNT);
}

void build_tree(VoxelGrid& grid, int32_t x, int32_t y, int32_t z, bool tall) {
    NodeWriter w(grid, x, y, z);
    if (tall) {
        for (int32_t dy = 0; dy <= 6; ++dy)
            for (int32_t dz = 0; dz <= 1; ++dz)
                for (int32_t dx = 0; dx <= 1; ++dx) {
                    // Above dy = 3 the trunk drops its (1, 1) quarter, and the canopy rows from dy
                    // = 4 then fill that cell with leaves.
                    if (dx == 1 && dz == 1 && dy >= 4) continue;
                    w.trunk(dx, dy, dz, VoxelType::DarkWood);
                }
        for (const CanopyRow& row : TALL_CANOPY) {
            const int32_t r = row.r;
            for (int32_t dz = -r; dz <= r; ++dz)
                for (int32_t dx = -r; dx <= r; ++dx)
                    if (r < 2 || dx * dx + dz * dz <= r * r + 1) w.fill(dx, row.dy, dz, row.type);
        }
    } else {
        for (int32_t dy = 0; dy <= 6; ++dy)
            for (int32_t dz = 0; dz <= 1; ++dz)
                for (int32_t dx = 0; dx <= 1; ++dx) w.trunk(dx, dy, dz, VoxelType::Wood);
        for (int32_t dy = 5; dy <= 13; ++dy)
            for (int32_t dz = -4; dz <= 4; ++dz)
                for (int32_t dx = -4; dx <= 4; ++dx) {
                    // Ellipsoid centred 9 above the base: at dy = 9 it reaches dx²+dz² = 18, while
                    // at dy = 6 it covers only the centre, which the trunk already holds.
                    if (dx * dx + dz * dz + 2 * (dy - 9) * (dy - 9) > 18) continue;
                    VoxelType t = VoxelType::Leaves;
                    if (dy <= 9 && (dx + dz) % 3 != 0) t = VoxelType::LeavesDark;
                    w.fill(dx, dy, dz, t);
                }
    }
    w.finish(ResourceKind::Tree, TREE_AMOUNT);
}

void build_berry_bush(VoxelGrid& grid, int32_t x, int32_t y, int32_t z) {
    NodeWriter w(grid, x, y, z);
    for (int32_t dy = 0; dy <= 3; ++dy)
        for (int32_t dz = -2; dz <= 2; ++dz)
            for (int32_t dx = -2; dx <= 2; ++dx) {
                if (dy * dy + dx * dx + dz * dz > 5) continue;
                // At dy = 1, dx = 0, dz = 1 the sum is 12, giving a berry. The bottom layer is
                // always leaves.
                const bool berry = dy > 0 && (7 * dy + 5 * dz + 3 * dx) % 6 == 0;
                w.fill(dx, dy, dz, berry ? VoxelType::Berry : VoxelType::BushLeaves);
            }
    w.finish(ResourceKind::BerryBush, BERRY_BUSH_AMOUNT);
}

}  // namespace thornmere
