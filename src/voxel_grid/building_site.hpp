#pragma once
// Building sites: whether a kind may stand at an origin, and levelling its footprint.
// The overlap test needs the placed buildings, which live in the simulation; it takes any
// range of records with x, z, width, depth and kind so this layer stays below the simulation.

#include <cstdint>

#include "voxel_grid/building_kind.hpp"
#include "voxel_grid/voxel_grid.hpp"

namespace thornmere {

inline constexpr int32_t SITE_MIN_ORIGIN = 8;
inline constexpr int32_t SITE_MAX_FAR_EDGE = 375;
inline constexpr int32_t SITE_MIN_CENTER_GROUND = 13;
inline constexpr int32_t SITE_MAX_HEIGHT_STEP = 3;
inline constexpr int32_t SITE_SAMPLE_STEP = 2;
inline constexpr int32_t SITE_NODE_CLEARANCE = 2;
inline constexpr int32_t SITE_CLEARED_HEIGHT = 3;

// Bounds, centre height, dryness and evenness: everything but the overlap test.
bool site_ground_ok(const VoxelGrid& grid, BuildingKind kind, int32_t x, int32_t z);

// True when footprint a (x, z, w, d) and footprint b strictly overlap; touching edges do not.
// Sums are taken in 64 bits so origins near the i32 limits cannot overflow.
constexpr bool footprints_overlap(int32_t ax, int32_t az, int32_t aw, int32_t ad, int32_t bx, int32_t bz,
                                  int32_t bw, int32_t bd) {
    return int64_t{ax} < int64_t{bx} + bw && int64_t{bx} < int64_t{ax} + aw && int64_t{az} < int64_t{bz} + bd &&
           int64_t{bz} < int64_t{az} + ad;
}

// Whether `kind` may stand with its origin corner at (x, z) among `buildings`. Roads skip the
// overlap test, and road footprints never block anything.
template <class BuildingRange>
bool can_place_building(const VoxelGrid& grid, const BuildingRange& buildings, BuildingKind kind, int32_t x,
                        int32_t z) {
    if (!site_ground_ok(grid, kind, x, z)) return false;
    if (kind == BuildingKind::Road) return true;
    const BuildingSize size = building_size(kind);
    for (const auto& b : buildings) {
        if (b.kind == BuildingKind::Road) continue;
        if (footprints_overlap(x, z, size.width, size.depth, b.x, b.z, b.width, b.depth)) return false;
    }
    return true;
}

// Removes the resource nodes based within 2 columns of the footprint, then levels every
// footprint column to `target` (raising with Dirt, cutting down to it) and clears the two
// voxels above it.
void flatten_site(VoxelGrid& grid, int32_t x, int32_t target, int32_t z, int32_t width, int32_t depth);

}  // namespace thornmere
