#pragma once
// The per-frame uniform: camera, sun and post-processing values shared by all three passes.

#include <cstdint>

#include "voxel_grid/mat4.hpp"
#include "voxel_grid/orbit_camera.hpp"

namespace thornmere {

// 224 bytes in std140 layout, binding 0 of every program that reads it.
struct FrameUniform {
    Mat4 view_proj;
    Mat4 light_vp;
    float cam_pos[4];
    float sun_dir[4];
    float sun_color[4];
    float sky_color[4];
    float ground_amb[4];
    float post_params[4];  // tilt strength, focus centre y, focus band, time
};
static_assert(sizeof(FrameUniform) == 224);

struct SunLight {
    float daylight;   // 0 at night, 1 by day
    float progress;   // 0 before 6 h, 1 after 18 h
    float height;     // never below 0.603: the sun never sets
    Vec3 direction;   // unit vector toward the sun
};

SunLight sun_light(float time_of_day);

// Everything the frame's lighting follows from: the hour, the camera, the target size and the
// renderer's own tilt strength and animation clock.
FrameUniform compute_frame_uniform(float time_of_day, const OrbitCamera& camera, uint32_t width, uint32_t height,
                                   float tilt_strength, float time);

}  // namespace thornmere
