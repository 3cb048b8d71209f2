/*
 * Finds the terrain under a cursor by casting a ray through the camera's inverted projection-view
 * matrix. It then steps along the ray until a sample drops to or below the ground top of its
 * column.
 */
#include "voxel_grid/picking.hpp"

#include <algorithm>
#include <cmath>

#include "voxel_grid/numeric.hpp"

namespace thornmere {

namespace {
constexpr float FIRST_SAMPLE = 2.0f;
constexpr float STEP = 0.85f;
constexpr float REACH = 360.0f;
constexpr float SINGULAR_LIMIT = 1e-10f;

Vec3 unproject(const Mat4& inv, float nx, float ny, float nz) {
    const Vec4 p = mat4_mul_vec4(inv, Vec4{nx, ny, nz, 1.0f});
    return {p.x / p.w, p.y / p.w, p.z / p.w};
}
}  // namespace

std::optional<Vec3> pick_ground_point(const OrbitCamera& camera, const VoxelGrid& grid, float cursor_x,
                                      float cursor_y, float width, float height) {
    float aspect = width / std::max(height, 1.0f);
    // The negated test also catches a NaN aspect coming from a NaN width.
    if (!(aspect >= 0.01f)) aspect = 0.01f;
    const Mat4 m = orbit_camera_matrices(camera, aspect);
    const float det = mat4_determinant(m);

    Vec3 origin;
    Vec3 dir;
    // Only a determinant that is truly near zero falls back; a NaN one (a camera holding a
    // NaN) is inverted like any other and its NaN ray finds nothing.
    if (std::fabs(det) < SINGULAR_LIMIT) {
        origin = orbit_camera_eye(camera);
        dir = normalize_or_up(camera.target - origin);
    } else {
        const Mat4 inv = mat4_inverse(m, det);
        // Converts pixels to normalised device coordinates with y flipped; on an 800 px wide
        // viewport, x = 400 gives nx = 0.
        const float nx = cursor_x / std::max(width, 1.0f) * 2.0f - 1.0f;
        const float ny = 1.0f - cursor_y / std::max(height, 1.0f) * 2.0f;
        // In this projection's clip range, depths 0 and 1 are the near and far planes.
        const Vec3 near_point = unproject(inv, nx, ny, 0.0f);
        const Vec3 far_point = unproject(inv, nx, ny, 1.0f);
        origin = near_point;
        dir = normalize_or_up(far_point - near_point);
    }

    // Samples lie 0.85 units apart, from distance 2 out to 360. The first sample at or below the
    // top wins, so the hit can sit up to one step past where the ray crosses the surface.
    for (float t = FIRST_SAMPLE; t < REACH; t += STEP) {
        const Vec3 p = origin + t * dir;
        if (!(p.x >= 1.0f && p.x < 382.0f && p.z >= 1.0f && p.z < 382.0f)) continue;
        const int32_t g = ground_height(grid, sat_f32_to_i32(p.x), sat_f32_to_i32(p.z));
        const float top = static_cast<float>(g + 1);
        if (p.y <= top) return Vec3{p.x, top, p.z};
    }
    return std::nullopt;
}

}  // namespace thornmere
