#pragma once
// Ground picking: the terrain point under a cursor.

#include <optional>

#include "voxel_grid/mat4.hpp"
#include "voxel_grid/orbit_camera.hpp"
#include "voxel_grid/voxel_grid.hpp"

namespace thornmere {

// Cursor in pixels from the viewport's top-left corner. The answer's y is the hit column's
// ground height + 1 (a whole number); x and z are the ray sample's own coordinates.
std::optional<Vec3> pick_ground_point(const OrbitCamera& camera, const VoxelGrid& grid, float cursor_x,
                                      float cursor_y, float viewport_width, float viewport_height);

}  // namespace thornmere
