#include <gtest/gtest.h>

#include "renderer/chunk_culling.hpp"
#include "voxel_grid/orbit_camera.hpp"

namespace thornmere {
namespace {

constexpr uint32_t bit(int normal_id) { return 1u << normal_id; }

TEST(ChunkCulling, BoxesAgainstTheClipVolume) {
    struct Case {
        ChunkBox box;
        bool outside;
    };
    // Identity: the clip volume is x, y in [-1, 1] and depth z in [0, 1].
    const Case flat[] = {
        {{{-0.5f, -0.5f, 0.2f}, {0.5f, 0.5f, 0.8f}}, false},
        {{{0.9f, -0.5f, 0.2f}, {3.0f, 0.5f, 0.8f}}, false},  // straddles x = 1
        {{{1.1f, -0.5f, 0.2f}, {3.0f, 0.5f, 0.8f}}, true},
        {{{-3.0f, -0.5f, 0.2f}, {-1.1f, 0.5f, 0.8f}}, true},
        {{{-0.5f, 1.2f, 0.2f}, {0.5f, 2.0f, 0.8f}}, true},
        {{{-0.5f, -0.5f, -2.0f}, {0.5f, 0.5f, -0.1f}}, true},  // in front of the near plane
        {{{-0.5f, -0.5f, 1.1f}, {0.5f, 0.5f, 2.0f}}, true},    // beyond the far plane
        {{{-5.0f, -5.0f, -5.0f}, {5.0f, 5.0f, 5.0f}}, false},  // encloses the volume
    };
    for (const Case& c : flat) EXPECT_EQ(box_outside_clip(mat4_identity(), c.box), c.outside) << c.box.min.x;

    // A camera at the world's centre looking toward -z from +z.
    const OrbitCamera cam{{192.0f, 16.0f, 192.0f}, 0.0f, 0.5f, 100.0f, 32.0f};
    const Mat4 m = orbit_camera_matrices(cam, 1.5f);
    EXPECT_FALSE(box_outside_clip(m, {{176.0f, 0.0f, 176.0f}, {192.0f, 30.0f, 192.0f}}));  // at the target
    EXPECT_TRUE(box_outside_clip(m, {{176.0f, 0.0f, 368.0f}, {192.0f, 30.0f, 384.0f}}));   // behind the eye
    EXPECT_TRUE(box_outside_clip(m, {{0.0f, 0.0f, 176.0f}, {16.0f, 30.0f, 192.0f}}));      // far off to the side
}

// A chunk outside the view still counts for the shadow pass when its shadow reaches the view.
TEST(ChunkCulling, CastersCountWhereTheirShadowReachesTheView) {
    const OrbitCamera cam{{192.0f, 16.0f, 192.0f}, 0.0f, 0.5f, 100.0f, 32.0f};
    const Mat4 m = orbit_camera_matrices(cam, 1.5f);
    const ChunkBox side{{0.0f, 0.0f, 176.0f}, {16.0f, 30.0f, 192.0f}};  // off to the -x side, unseen
    ASSERT_TRUE(box_outside_clip(m, side));
    EXPECT_FALSE(shadow_outside_view(m, side, {-0.95f, 0.2f, 0.0f}));  // low sun in -x: shadow falls into view
    EXPECT_TRUE(shadow_outside_view(m, side, {0.95f, 0.2f, 0.0f}));    // sun in +x: shadow falls away
    EXPECT_TRUE(shadow_outside_view(m, side, {0.0f, 1.0f, 0.0f}));     // noon: straight down, unseen
    EXPECT_FALSE(shadow_outside_view(m, side, {0.95f, 0.01f, 0.0f}));  // sun at the horizon: nothing skipped
    const ChunkBox centre{{176.0f, 0.0f, 176.0f}, {192.0f, 30.0f, 192.0f}};
    EXPECT_FALSE(shadow_outside_view(m, centre, {0.95f, 0.2f, 0.0f}));  // a seen box always counts
}

TEST(ChunkCulling, DirectionGroupsTurnedAwayAreLeftOut) {
    const ChunkBox box{{0.0f, 0.0f, 0.0f}, {16.0f, 30.0f, 16.0f}};
    // High above and far off toward +x: the bottoms and the -X walls face away.
    EXPECT_EQ(groups_facing_point({100.0f, 120.0f, 8.0f}, box), ALL_FACE_GROUPS & ~bit(1) & ~bit(3));
    // Toward -x, -z and below: the tops, +X and +Z faces face away.
    EXPECT_EQ(groups_facing_point({-100.0f, -50.0f, -40.0f}, box), bit(1) | bit(3) | bit(5));
    // Within the margin of a plane every group is kept: near edge-on faces may still show.
    EXPECT_EQ(groups_facing_point({31.0f, 45.0f, 8.0f}, box), ALL_FACE_GROUPS);
    EXPECT_EQ(groups_facing_point({8.0f, 20.0f, 8.0f}, box), ALL_FACE_GROUPS);

    // A sun up in the +x, +z quarter lights the tops, +X and +Z faces.
    EXPECT_EQ(groups_facing_direction({0.4f, 0.8f, 0.3f}), bit(0) | bit(2) | bit(4));
    EXPECT_EQ(groups_facing_direction({-0.6f, 0.8f, 0.0f}), bit(0) | bit(3) | bit(4) | bit(5));
}

}  // namespace
}  // namespace thornmere
