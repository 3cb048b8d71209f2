/*
 * Builds the per-frame uniform from the hour, the orbit camera and the target size: sun_light
 * turns the hour into daylight, arc progress and a unit sun direction, and compute_frame_uniform
 * derives the camera matrix, an orthographic shadow matrix aimed from the sun at the camera
 * target, and colours blended by daylight.
 */
#include "renderer/frame_uniform.hpp"

#include <algorithm>
#include <cmath>

namespace thornmere {

namespace {

constexpr float kPi = 3.14159265358979f;
// The sun looks at the camera target's x and z at this fixed height.
constexpr float kSunFocusHeight = 18.0f;
constexpr float kSunDistance = 170.0f;
constexpr float kShadowHalfExtent = 130.0f;
constexpr float kShadowNear = 10.0f;
constexpr float kShadowFar = 380.0f;

Vec3 normalize(Vec3 v) {
    const float len = length(v);
    return {v.x / len, v.y / len, v.z / len};
}

void set4(float* dst, float a, float b, float c, float d) {
    dst[0] = a;
    dst[1] = b;
    dst[2] = c;
    dst[3] = d;
}

}  // namespace

SunLight sun_light(float t) {
    SunLight sun;
    // Ramps from 0 at 5.5 h to 1 at 8 h, then from 1 at 18 h back to 0 at 20.5 h; at 7 h, min(1.5,
    // 13.5) / 2.5 gives 0.6.
    sun.daylight = std::clamp(std::min(t - 5.5f, 20.5f - t) / 2.5f, 0.0f, 1.0f);
    sun.progress = std::clamp((t - 6.0f) / 12.0f, 0.0f, 1.0f);
    // Flooring the sine at 0.22 keeps the height at least 0.22 * 1.15 + 0.35 = 0.603; at noon,
    // progress 0.5 gives 1.5.
    sun.height = std::max(std::sin(kPi * sun.progress), 0.22f) * 1.15f + 0.35f;
    const float h = sun.height;
    // 0.2704 and 0.1764 are 0.52 and 0.42 squared, so this is the length of (0.52, h, 0.42).
    const float len = std::sqrt(h * h + 0.2704f + 0.1764f);
    sun.direction = {0.52f / len, h / len, 0.42f / len};
    return sun;
}

FrameUniform compute_frame_uniform(float time_of_day, const OrbitCamera& camera, uint32_t width, uint32_t height,
                                   float tilt_strength, float time) {
    FrameUniform u{};
    const SunLight sun = sun_light(time_of_day);
    const float d = sun.daylight;

    // A zero height counts as 1, so the aspect never divides by zero.
    const float aspect = static_cast<float>(width) / static_cast<float>(std::max(height, 1u));
    u.view_proj = orbit_camera_matrices(camera, aspect);
    const Vec3 eye = orbit_camera_eye(camera);
    set4(u.cam_pos, eye.x, eye.y, eye.z, 1.0f);

    // Sun view: right-handed look-at from far along the sun direction toward the focus point.
    const Vec3 c{camera.target.x, kSunFocusHeight, camera.target.z};
    const Vec3 e = c + kSunDistance * sun.direction;
    const Vec3 f = normalize(c - e);
    const Vec3 s = normalize(cross(f, Vec3{0.0f, 1.0f, 0.0f}));
    const Vec3 up = cross(s, f);
    const Mat4 view = {s.x,  up.x, -f.x, 0.0f, s.y,  up.y, -f.y, 0.0f, s.z,  up.z, -f.z, 0.0f,
                       -dot(s, e), -dot(up, e), dot(f, e), 1.0f};
    const float range = kShadowFar - kShadowNear;
    // Orthographic: x and y within 130 of the sun axis map to -1..1, and view depth 10..380 maps
    // to 0..1.
    const Mat4 proj = {1.0f / kShadowHalfExtent, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f / kShadowHalfExtent, 0.0f, 0.0f,
                       0.0f, 0.0f, -1.0f / range, 0.0f, 0.0f, 0.0f, -kShadowNear / range, 1.0f};
    u.light_vp = mat4_mul(proj, view);

    set4(u.sun_dir, sun.direction.x, sun.direction.y, sun.direction.z, 0.0f);
    set4(u.sun_color, 0.98f * d + 0.30f, 0.88f * d + 0.34f, 0.62f * d + 0.52f, 1.0f);
    set4(u.sky_color, 0.48f * d + 0.14f, 0.62f * d + 0.20f, 0.64f * d + 0.34f, 1.0f);
    set4(u.ground_amb, 0.28f * d + 0.18f, 0.30f * d + 0.20f, 0.24f * d + 0.22f, 1.0f);
    set4(u.post_params, tilt_strength, 0.5f, 0.16f, time);
    return u;
}

}  // namespace thornmere
