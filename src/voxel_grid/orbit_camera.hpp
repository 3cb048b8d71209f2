#pragma once
// The orbit camera: a target seen from a point on a sphere around it.

#include "voxel_grid/mat4.hpp"

namespace thornmere {

inline constexpr float CAMERA_NEAR = 2.0f;
inline constexpr float CAMERA_FAR = 480.0f;

struct OrbitCamera {
    Vec3 target;
    float yaw = 0.0f;       // radians; 0 puts the eye on the +z side of the target
    float pitch = 0.0f;     // radians above the target's horizontal plane
    float distance = 0.0f;  // world units
    float fov_y = 0.0f;     // degrees, vertical
    friend bool operator==(const OrbitCamera&, const OrbitCamera&) = default;
};

// v / |v| when |v| > 1e-7, else (0, 1, 0).
Vec3 normalize_or_up(Vec3 v);

// target + distance * (cos(pitch) sin(yaw), sin(pitch), cos(pitch) cos(yaw)).
Vec3 orbit_camera_eye(const OrbitCamera& camera);

// Projection x view, column-major, right-handed, clip depth 0..1. Aspect below 0.01 or NaN
// is taken as 0.01.
Mat4 orbit_camera_matrices(const OrbitCamera& camera, float aspect);

}  // namespace thornmere
