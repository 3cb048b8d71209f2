#include "voxel_grid/building_site.hpp"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace thornmere {

bool site_ground_ok(const VoxelGrid& grid, BuildingKind kind, int32_t x, int32_t z) {
    const BuildingSize size = building_size(kind);
    if (x < SITE_MIN_ORIGIN || z < SITE_MIN_ORIGIN) return false;
    // 64-bit: an origin read from outside may sit near the i32 limit.
    if (int64_t{x} + size.width > SITE_MAX_FAR_EDGE || int64_t{z} + size.depth > SITE_MAX_FAR_EDGE) return false;

    // From here on x, z and the footprint lie inside [8, 375], so i32 sums are safe.
    const int32_t cx = x + size.width / 2;
    const int32_t cz = z + size.depth / 2;
    const int32_t c = ground_height(grid, cx, cz);
    // A column without ground reports NO_GROUND_HEIGHT and passes this test on purpose.
    if (is_ground(voxel_at(grid, cx, c, cz)) && c < SITE_MIN_CENTER_GROUND) return false;

    for (int32_t dz = 0; dz < size.depth; dz += SITE_SAMPLE_STEP) {
        for (int32_t dx = 0; dx < size.width; dx += SITE_SAMPLE_STEP) {
            const int32_t sx = x + dx;
            const int32_t sz = z + dz;
            const int32_t v = ground_height(grid, sx, sz);
            if (voxel_at(grid, sx, v, sz) == VoxelType::Water) return false;
            if (std::abs(v - c) > SITE_MAX_HEIGHT_STEP) return false;
        }
    }
    return true;
}

void flatten_site(VoxelGrid& grid, int32_t x, int32_t target, int32_t z, int32_t width, int32_t depth) {
    // Widen everything to 64 bits: callers pass accepted footprints, but the arithmetic must
    // stay defined whatever they pass.
    const int64_t x0 = x, z0 = z, w = width, d = depth, tgt = target;

    std::vector<uint32_t> doomed;
    for (const ResourceNode& node : grid.resource_nodes) {
        if (node.x >= x0 - SITE_NODE_CLEARANCE && node.x <= x0 + w + SITE_NODE_CLEARANCE &&
            node.z >= z0 - SITE_NODE_CLEARANCE && node.z <= z0 + d + SITE_NODE_CLEARANCE) {
            doomed.push_back(node.id);
        }
    }
    for (uint32_t id : doomed) remove_resource_node(grid, id);

    // Only columns inside the grid can change; clip the loops so a huge footprint costs
    // nothing beyond the grid.
    const int64_t zs = std::max<int64_t>(z0, 0), ze = std::min<int64_t>(z0 + d, GRID_SIZE);
    const int64_t xs = std::max<int64_t>(x0, 0), xe = std::min<int64_t>(x0 + w, GRID_SIZE);
    // Heights beyond the grid's top are never written; clip the y ranges likewise.
    auto fill = [&](int32_t cx, int32_t cz, int64_t from, int64_t to, VoxelType type) {
        from = std::max<int64_t>(from, 0);
        to = std::min<int64_t>(to, GRID_HEIGHT - 1);
        for (int64_t y = from; y <= to; ++y) set_voxel(grid, cx, static_cast<int32_t>(y), cz, type);
    };
    for (int64_t zz = zs; zz < ze; ++zz) {
        for (int64_t xx = xs; xx < xe; ++xx) {
            const int32_t cx = static_cast<int32_t>(xx);
            const int32_t cz = static_cast<int32_t>(zz);
            const int64_t top = ground_height(grid, cx, cz);
            if (top < tgt) {
                fill(cx, cz, top + 1, tgt, VoxelType::Dirt);
            } else if (top > tgt) {
                fill(cx, cz, tgt + 1, top + SITE_CLEARED_HEIGHT, VoxelType::Air);
            }
            fill(cx, cz, tgt + 1, tgt + 2, VoxelType::Air);
        }
    }
}

}  // namespace thornmere
