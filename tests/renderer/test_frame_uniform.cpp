/*
 * Checks the per-frame uniform block: the byte offsets of four fields, the sun's direction,
 * height, daylight and progress at set hours, the sun, sky and ground colours at noon, night and
 * dawn, and the camera and light matrices. Every colour and matrix case uses one fixed orbit
 * camera and a 1366 by 800 viewport.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>

#include "renderer/frame_uniform.hpp"

namespace thornmere {
namespace {

// Camera shared by the colour and matrix tests; its target x and z, 192 and 188, reappear below as
// the sun's focus.
OrbitCamera shot_camera() { return OrbitCamera{{192.0f, 17.0f, 188.0f}, 0.72f, 0.68f, 82.0f, 32.0f}; }

// The fourth channel must be exactly 1, not merely close.
void expect_rgb(const float* v, float r, float g, float b) {
    EXPECT_NEAR(v[0], r, 1e-5f);
    EXPECT_NEAR(v[1], g, 1e-5f);
    EXPECT_NEAR(v[2], b, 1e-5f);
    EXPECT_EQ(v[3], 1.0f);
}

TEST(FrameUniform, LayoutMatchesShader) {
    EXPECT_EQ(offsetof(FrameUniform, light_vp), 64u);
    EXPECT_EQ(offsetof(FrameUniform, cam_pos), 128u);
    EXPECT_EQ(offsetof(FrameUniform, sky_color), 176u);
    EXPECT_EQ(offsetof(FrameUniform, post_params), 208u);
}

TEST(FrameUniform, SunThroughTheDay) {
    struct Case {
        float t, daylight, height;
        Vec3 dir;
    };
    // The 3:00 and 23:00 rows match dawn's direction and height, so hours outside daylight get the
    // same low-sun floor as dawn.
    const Case cases[] = {
        {12.0f, 1.0f, 1.5f, {0.3166f, 0.9134f, 0.2558f}},
        {3.0f, 0.0f, 0.603f, {0.5777f, 0.6699f, 0.4666f}},
        {23.0f, 0.0f, 0.603f, {0.5777f, 0.6699f, 0.4666f}},
        {6.75f, 0.5f, 0.603f, {0.5777f, 0.6699f, 0.4666f}},  // sin(pi/16) is below the 0.22 floor
    };
    for (const Case& c : cases) {
        const SunLight s = sun_light(c.t);
        EXPECT_NEAR(s.daylight, c.daylight, 1e-6f) << c.t;
        EXPECT_NEAR(s.height, c.height, 1e-4f) << c.t;
        EXPECT_NEAR(s.direction.x, c.dir.x, 1e-4f) << c.t;
        EXPECT_NEAR(s.direction.y, c.dir.y, 1e-4f) << c.t;
        EXPECT_NEAR(s.direction.z, c.dir.z, 1e-4f) << c.t;
    }
    // Progress 0.0625 is 1/16 of the day's arc, which gives the sin(pi/16) in the 6.75 row.
    EXPECT_NEAR(sun_light(6.75f).progress, 0.0625f, 1e-6f);
}

TEST(FrameUniform, ColoursAtDayNightAndDawn) {
    const OrbitCamera cam = shot_camera();
    // Arguments after the camera are viewport width and height, then two values; the second is
    // returned in post_params[3].
    const FrameUniform day = compute_frame_uniform(12.0f, cam, 1366, 800, 5.5f, 2.0f);
    expect_rgb(day.sun_color, 1.28f, 1.22f, 1.14f);
    expect_rgb(day.sky_color, 0.62f, 0.82f, 0.98f);
    expect_rgb(day.ground_amb, 0.46f, 0.50f, 0.46f);
    // A w of 0 marks the sun as a direction, not a point.
    EXPECT_EQ(day.sun_dir[3], 0.0f);

    const FrameUniform night = compute_frame_uniform(3.0f, cam, 1366, 800, 5.5f, 2.0f);
    expect_rgb(night.sun_color, 0.30f, 0.34f, 0.52f);
    expect_rgb(night.sky_color, 0.14f, 0.20f, 0.34f);
    expect_rgb(night.ground_amb, 0.18f, 0.20f, 0.22f);

    const FrameUniform dawn = compute_frame_uniform(6.75f, cam, 1366, 800, 0.0f, 7.5f);
    expect_rgb(dawn.sky_color, 0.38f, 0.51f, 0.66f);
    EXPECT_EQ(dawn.post_params[0], 0.0f);
    EXPECT_EQ(dawn.post_params[1], 0.5f);
    EXPECT_EQ(dawn.post_params[2], 0.16f);
    EXPECT_EQ(dawn.post_params[3], 7.5f);
}

TEST(FrameUniform, CameraAndSunMatrices) {
    const OrbitCamera cam = shot_camera();
    const FrameUniform u = compute_frame_uniform(12.0f, cam, 1366, 800, 5.5f, 0.0f);
    // The view-projection uses the aspect ratio width / height, here 1366 / 800.
    EXPECT_EQ(u.view_proj, orbit_camera_matrices(cam, 1366.0f / 800.0f));
    const Vec3 eye = orbit_camera_eye(cam);
    EXPECT_EQ(u.cam_pos[0], eye.x);
    EXPECT_EQ(u.cam_pos[1], eye.y);
    EXPECT_EQ(u.cam_pos[3], 1.0f);

    // The sun's focus (target x, 18, target z) lands in the middle of the shadow map, 160 units
    // past the near plane; a point 130 units to the side lands on the map's edge.
    const Vec4 focus = mat4_mul_vec4(u.light_vp, {192.0f, 18.0f, 188.0f, 1.0f});
    EXPECT_NEAR(focus.x, 0.0f, 1e-5f);
    EXPECT_NEAR(focus.y, 0.0f, 1e-5f);
    // Depth is 160 out of a 370-unit range.
    EXPECT_NEAR(focus.z, 160.0f / 370.0f, 1e-5f);
    EXPECT_EQ(focus.w, 1.0f);
    // Higher points are nearer the sun: smaller depth.
    const Vec4 above = mat4_mul_vec4(u.light_vp, {192.0f, 40.0f, 188.0f, 1.0f});
    EXPECT_LT(above.z, focus.z);
    // A ground point 130 units sideways of the sun's view lies on the map's edge.
    const Vec3 s = sun_light(12.0f).direction;
    // (-s.z, 0, s.x) is perpendicular to the sun's horizontal heading; scaling by the inverse of
    // its length makes it exactly 130 long.
    const Vec3 side = Vec3{-s.z, 0.0f, s.x} * (130.0f / std::sqrt(s.x * s.x + s.z * s.z));
    const Vec4 edge = mat4_mul_vec4(u.light_vp, {192.0f + side.x, 18.0f, 188.0f + side.z, 1.0f});
    EXPECT_NEAR(std::fabs(edge.x), 1.0f, 1e-4f);

    // A zero height is taken as 1.
    const FrameUniform flat = compute_frame_uniform(12.0f, cam, 16, 0, 5.5f, 0.0f);
    // With height taken as 1, the aspect is 16 / 1.
    EXPECT_EQ(flat.view_proj, orbit_camera_matrices(cam, 16.0f));
}

}  // namespace
}  // namespace thornmere
