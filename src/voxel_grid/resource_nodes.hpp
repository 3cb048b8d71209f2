#pragma once
// Builders of the harvestable objects: each writes its voxels and appends its node.

#include <cstdint>

#include "voxel_grid/voxel_grid.hpp"

namespace thornmere {

inline constexpr int32_t TREE_AMOUNT = 14;
inline constexpr int32_t BERRY_BUSH_AMOUNT = 12;
inline constexpr int32_t ROCK_AMOUNT = 18;

// (x, y, z) is the base cell: y is the first layer above the ground of column (x, z).
void build_rock(VoxelGrid& grid, int32_t x, int32_t y, int32_t z, bool ore);
void build_tree(VoxelGrid& grid, int32_t x, int32_t y, int32_t z, bool tall);
void build_berry_bush(VoxelGrid& grid, int32_t x, int32_t y, int32_t z);

}  // namespace thornmere
