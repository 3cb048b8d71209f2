/*
 * Builds the orbit camera's eye position and its combined projection-view matrix, which picking
 * inverts to turn a cursor into a ray.
 */
#include "voxel_grid/orbit_camera.hpp"

#include <cmath>

namespace thornmere {

Vec3 normalize_or_up(Vec3 v) {
    const float len = length(v);
    if (len > 1e-7f) return {v.x / len, v.y / len, v.z / len};
    return {0.0f, 1.0f, 0.0f};
}

Vec3 orbit_camera_eye(const OrbitCamera& c) {
    const float cp = std::cos(c.pitch);
    const Vec3 offset{cp * std::sin(c.yaw), std::sin(c.pitch), cp * std::cos(c.yaw)};
    return c.target + c.distance * offset;
}

Mat4 orbit_camera_matrices(const OrbitCamera& c, float aspect) {
    const Vec3 eye = orbit_camera_eye(c);
    const Vec3 f = normalize_or_up(c.target - eye);
    // The side axis is f turned a quarter turn in the horizontal plane. When f points straight up
    // or down this vector is zero, so it falls back to (0, 1, 0).
    const Vec3 s = normalize_or_up(Vec3{-f.z, 0.0f, f.x});
    const Vec3 u = cross(s, f);

    const Mat4 view = {
        s.x, u.x, -f.x, 0.0f,
        s.y, u.y, -f.y, 0.0f,
        s.z, u.z, -f.z, 0.0f,
        -dot(s, eye), -dot(u, eye), dot(f, eye), 1.0f,
    };

    const float t = std::tan(c.fov_y * 0.017453292f * 0.5f);
    const float g = 1.0f / t;
    // std::max(NaN, x) would keep the NaN; the comparison below turns it into the floor.
    const float a = (aspect >= 0.01f) ? aspect : 0.01f;
    const float z_near = CAMERA_NEAR;
    const float z_far = CAMERA_FAR;
    // Maps view depth -2 to 0 and -480 to 1. At z = -480, (-480·480 + 2·480)/(2 - 480) = 480,
    // which equals w.
    const Mat4 proj = {
        g / a, 0.0f, 0.0f, 0.0f,
        0.0f, g, 0.0f, 0.0f,
        0.0f, 0.0f, z_far / (z_near - z_far), -1.0f,
        0.0f, 0.0f, z_near * z_far / (z_near - z_far), 0.0f,
    };
    return mat4_mul(proj, view);
}

}  // namespace thornmere
