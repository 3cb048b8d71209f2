#pragma once
// Deterministic terrain generation: same grid, voxel for voxel and node for node, every call.

#include <cstdint>

#include "voxel_grid/voxel_grid.hpp"

namespace thornmere {

inline constexpr int32_t WATER_LEVEL = 12;

// Coordinate hash, wrapping 64-bit arithmetic.
uint64_t hash_cell(int64_t x, int64_t z, uint64_t salt);
// One octave of 2-D value noise in 0..1.
float value_noise(int32_t x, int32_t z, float frequency, uint64_t salt);
// Unclamped rounded surface height hr of a column.
int32_t terrain_height(int32_t x, int32_t z);

VoxelGrid generate_terrain();

}  // namespace thornmere
