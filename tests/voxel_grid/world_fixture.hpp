#pragma once
// One generated world per test binary: generation costs milliseconds, and tests that only
// read it share this instance. Tests that write clone it first.

#include "voxel_grid/terrain.hpp"
#include "voxel_grid/voxel_grid.hpp"

namespace thornmere::testing_support {

inline const VoxelGrid& generated_world() {
    static const VoxelGrid world = generate_terrain();
    return world;
}

}  // namespace thornmere::testing_support
