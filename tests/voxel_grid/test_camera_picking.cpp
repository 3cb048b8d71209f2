#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "voxel_grid/mat4.hpp"
#include "voxel_grid/orbit_camera.hpp"
#include "voxel_grid/picking.hpp"

namespace thornmere {
namespace {

const OrbitCamera START_CAMERA{{192.0f, 16.0f, 192.0f}, 0.785398f, 0.78f, 132.0f, 32.0f};

Vec4 project(const Mat4& m, Vec3 p) { return mat4_mul_vec4(m, {p.x, p.y, p.z, 1.0f}); }

// Every column solid up to `height` (Stone below a Grass top).
VoxelGrid flat_world(int height) {
    VoxelGrid g;
    for (int y = 0; y <= height; ++y)
        std::memset(g.voxels.data() + static_cast<size_t>(y) * LAYER_VOXELS,
                    static_cast<int>(y == height ? VoxelType::Grass : VoxelType::Stone), LAYER_VOXELS);
    return g;
}

TEST(Mat4, MulIsTheColumnMajorProduct) {
    Mat4 a, b;
    for (int i = 0; i < 16; ++i) {
        a[i] = static_cast<float>(i + 1);
        b[i] = static_cast<float>((i * 7) % 5) - 2.0f;
    }
    EXPECT_EQ(mat4_mul(mat4_identity(), a), a);
    EXPECT_EQ(mat4_mul(a, mat4_identity()), a);
    const Mat4 ab = mat4_mul(a, b);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float v = 0.0f;
            for (int k = 0; k < 4; ++k) v += a[k * 4 + r] * b[c * 4 + k];
            EXPECT_EQ(ab[c * 4 + r], v) << r << "," << c;
        }
    const float det = mat4_determinant(ab);
    EXPECT_EQ(det, 0.0f) << "a has rank 2";
    Mat4 m = a;
    m[0] = 5.0f, m[5] = -3.0f, m[10] = 9.0f, m[3] = 2.0f;  // made invertible
    const Mat4 id = mat4_mul(m, mat4_inverse(m, mat4_determinant(m)));
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(id[i], mat4_identity()[i], 1e-4f) << i;

    // The adjugate is divided by the determinant: 3 / 15 is exactly the f32 nearest 0.2,
    // where 3 * (1 / 15) would land one step above it.
    Mat4 d = mat4_identity();
    d[0] = 5.0f, d[5] = 3.0f;
    const Mat4 inv = mat4_inverse(d, mat4_determinant(d));
    EXPECT_EQ(inv[0], 0.2f);
    EXPECT_EQ(inv[5], 5.0f / 15.0f);
}

TEST(OrbitCamera, WorkedValuesOfTheProjection) {
    EXPECT_NEAR(std::tan(32.0f * 0.017453292f * 0.5f), 0.28674537f, 1e-7f);
    // Target at the origin seen from +z: the view is a pure translation, so the
    // projection's entries show through.
    const OrbitCamera cam{{0.0f, 0.0f, 0.0f}, 0.0f, 0.0f, 1.0f, 32.0f};
    const Mat4 m = orbit_camera_matrices(cam, 2.0f);
    EXPECT_NEAR(m[0], 3.4874146f / 2.0f, 1e-6f);
    EXPECT_NEAR(m[5], 3.4874146f, 1e-6f);
    EXPECT_FLOAT_EQ(m[10], -1.0041841f);
    EXPECT_EQ(m[11], -1.0f);
    EXPECT_NEAR(m[14], 1.0041841f - 2.0083683f, 1e-6f);

    const Vec3 eye = orbit_camera_eye(START_CAMERA);
    EXPECT_NEAR(eye.x, 258.36f, 0.01f);
    EXPECT_NEAR(eye.y, 108.83f, 0.01f);
    EXPECT_NEAR(eye.z, 258.36f, 0.01f);

    // The target sits in the middle of the picture, inside the depth range.
    const Vec4 c = project(orbit_camera_matrices(START_CAMERA, 1280.0f / 720.0f), START_CAMERA.target);
    EXPECT_NEAR(c.x / c.w, 0.0f, 1e-5f);
    EXPECT_NEAR(c.y / c.w, 0.0f, 1e-5f);
    EXPECT_GT(c.z / c.w, 0.0f);
    EXPECT_LT(c.z / c.w, 1.0f);
}

TEST(OrbitCamera, DegenerateInputsStayFinite) {
    const Mat4 tiny = orbit_camera_matrices(START_CAMERA, 0.001f);
    const Mat4 nan = orbit_camera_matrices(START_CAMERA, std::numeric_limits<float>::quiet_NaN());
    const Mat4 floor = orbit_camera_matrices(START_CAMERA, 0.01f);
    EXPECT_EQ(tiny, floor);
    EXPECT_EQ(nan, floor);

    OrbitCamera zero = START_CAMERA;
    zero.distance = 0.0f;
    for (float v : orbit_camera_matrices(zero, 1.5f)) EXPECT_TRUE(std::isfinite(v));
    OrbitCamera top = START_CAMERA;
    top.pitch = 1.5707964f;
    for (float v : orbit_camera_matrices(top, 1.5f)) EXPECT_TRUE(std::isfinite(v));

    OrbitCamera wrapped = START_CAMERA;
    wrapped.yaw += 6.2831855f;
    const Vec4 a = project(orbit_camera_matrices(START_CAMERA, 1.5f), {100, 10, 150});
    const Vec4 b = project(orbit_camera_matrices(wrapped, 1.5f), {100, 10, 150});
    EXPECT_NEAR(a.x / a.w, b.x / b.w, 1e-4f);
    EXPECT_NEAR(a.y / a.w, b.y / b.w, 1e-4f);

    EXPECT_EQ(normalize_or_up({0.0f, 0.0f, 0.0f}), (Vec3{0.0f, 1.0f, 0.0f}));
    EXPECT_EQ(normalize_or_up({0.0f, 0.0f, -4.0f}), (Vec3{0.0f, 0.0f, -1.0f}));
}

TEST(Picking, ScreenCentreFindsTheTargetOnFlatGround) {
    const VoxelGrid g = flat_world(15);
    const auto hit = pick_ground_point(START_CAMERA, g, 640.0f, 360.0f, 1280.0f, 720.0f);
    ASSERT_TRUE(hit.has_value());
    EXPECT_NEAR(hit->x, 192.0f, 1.5f);
    EXPECT_NEAR(hit->z, 192.0f, 1.5f);
    EXPECT_EQ(hit->y, 16.0f);

    // A column with no ground at all counts as height 14.
    const VoxelGrid empty;
    const auto low = pick_ground_point(START_CAMERA, empty, 640.0f, 360.0f, 1280.0f, 720.0f);
    ASSERT_TRUE(low.has_value());
    EXPECT_EQ(low->y, 15.0f);
}

TEST(Picking, SkyAndOutsideTheUsableAreaGiveNothing) {
    const VoxelGrid g = flat_world(15);
    OrbitCamera shallow = START_CAMERA;
    shallow.pitch = 0.42f;
    shallow.distance = 240.0f;
    EXPECT_FALSE(pick_ground_point(shallow, g, 640.0f, 0.0f, 1280.0f, 720.0f).has_value());

    // A ray that dips under the high border column x = 0 (outside the usable area), then
    // runs on above the low ground inside: the border samples are skipped, so no hit.
    VoxelGrid border;
    std::memset(border.voxels.data(), static_cast<int>(VoxelType::Stone), LAYER_VOXELS);
    for (int z = 0; z < GRID_SIZE; ++z)
        for (int y = 0; y <= 40; ++y) border.voxels[voxel_index(0, y, z)] = static_cast<uint8_t>(VoxelType::Stone);
    const OrbitCamera east{{300.0f, 10.0f, 192.0f}, -1.5707964f, std::atan(4.0f / 305.0f),
                           std::sqrt(305.0f * 305.0f + 16.0f), 32.0f};
    EXPECT_LT(orbit_camera_eye(east).x, -1.0f);
    EXPECT_FALSE(pick_ground_point(east, border, 640.0f, 360.0f, 1280.0f, 720.0f).has_value());
}

TEST(Picking, SingularMatrixFallsBackToLineOfSight) {
    // Zero distance: the view collapses, the cursor is ignored and the ray leaves the
    // target straight up; a target below the ground is hit at once.
    const VoxelGrid g = flat_world(15);
    const OrbitCamera inside{{100.25f, 5.0f, 200.75f}, 0.3f, 0.5f, 0.0f, 32.0f};
    const auto hit = pick_ground_point(inside, g, 0.0f, 0.0f, 1280.0f, 720.0f);
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(*hit, (Vec3{100.25f, 16.0f, 200.75f}));

    // A NaN field makes the determinant NaN, which is not "near zero": the NaN ray is
    // marched and meets nothing, rather than falling back to the line of sight.
    OrbitCamera nan_fov = START_CAMERA;
    nan_fov.fov_y = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(pick_ground_point(nan_fov, g, 640.0f, 360.0f, 1280.0f, 720.0f).has_value());

    // Nonsense viewport sizes and cursors must not fault.
    EXPECT_NO_FATAL_FAILURE(pick_ground_point(START_CAMERA, g, std::numeric_limits<float>::quiet_NaN(),
                                              1e30f, 0.0f, -5.0f));
}

}  // namespace
}  // namespace thornmere
