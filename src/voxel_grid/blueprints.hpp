#pragma once
// Procedural voxel models of the building kinds.

#include <cstdint>
#include <vector>

#include "voxel_grid/building_kind.hpp"
#include "voxel_grid/voxel_grid.hpp"

namespace thornmere {

// Entry (dx, dy, dz, t) of a building with origin (x, z) and ground level y lands on voxel
// (x + dx, y + 1 + dy, z + dz); dy -1 replaces the top ground voxel (roads, fields).
struct BlueprintVoxel {
    int32_t dx = 0;
    int32_t dy = 0;
    int32_t dz = 0;
    VoxelType voxel = VoxelType::Air;
    friend bool operator==(const BlueprintVoxel&, const BlueprintVoxel&) = default;
};

// A new list each call, stably sorted by (dy, dz, dx): entries naming the same voxel keep
// their production order, so writing the list in order lets the later entry win.
std::vector<BlueprintVoxel> building_blueprint(BuildingKind kind);

}  // namespace thornmere
