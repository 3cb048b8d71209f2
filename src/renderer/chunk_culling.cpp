#include "renderer/chunk_culling.hpp"

#include <cmath>

namespace thornmere {

namespace {

// A group is skipped only when its nearest face plane lies this far behind the eye's side:
// nearer than that a face is almost edge-on, and after the rasteriser snaps its corners to
// the sub-pixel grid its winding could come out either way.
constexpr float kFacingMargin = 16.0f;
// The same guard for a parallel projection, as the cosine between face normal and eye ray.
constexpr float kFacingCosMargin = 0.02f;

}  // namespace

namespace {

// True when every point lies outside one clip plane of `m`, with a margin.
bool points_outside_clip(const Mat4& m, const Vec3* points, int count) {
    // Clip coordinates in double, so rounding cannot call a visible point outside.
    double plane_max[6] = {-1e300, -1e300, -1e300, -1e300, -1e300, -1e300};
    for (int k = 0; k < count; ++k) {
        const double p[3] = {points[k].x, points[k].y, points[k].z};
        double c[4];
        for (int r = 0; r < 4; ++r) c[r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r];
        const double slack = 1e-3 * (std::fabs(c[0]) + std::fabs(c[1]) + std::fabs(c[2]) + std::fabs(c[3])) + 1e-6;
        const double d[6] = {c[3] + c[0], c[3] - c[0], c[3] + c[1], c[3] - c[1], c[2], c[3] - c[2]};
        for (int i = 0; i < 6; ++i) {
            const double v = d[i] + slack;
            if (v > plane_max[i]) plane_max[i] = v;
        }
    }
    for (double v : plane_max)
        if (v < 0.0) return true;
    return false;
}

void box_corners(const ChunkBox& b, Vec3 shift, Vec3* out) {
    for (int k = 0; k < 8; ++k) {
        out[k] = Vec3{((k & 1) ? b.max.x : b.min.x) + shift.x, ((k & 2) ? b.max.y : b.min.y) + shift.y,
                      ((k & 4) ? b.max.z : b.min.z) + shift.z};
    }
}

}  // namespace

bool box_outside_clip(const Mat4& m, const ChunkBox& b) {
    Vec3 corners[8];
    box_corners(b, Vec3{0.0f, 0.0f, 0.0f}, corners);
    return points_outside_clip(m, corners, 8);
}

bool shadow_outside_view(const Mat4& view_proj, const ChunkBox& box, Vec3 sun) {
    // Below this the sun is too low for the sweep to be bounded; nothing is skipped.
    if (!(sun.y > 0.05f)) return false;
    // The filter taps and the sampling offsets reach well under a world unit from the receiver.
    constexpr float kMargin = 2.0f;
    const ChunkBox b{box.min - Vec3{kMargin, kMargin, kMargin}, box.max + Vec3{kMargin, kMargin, kMargin}};
    // A caster darkens only what lies farther from the sun than itself: the box together with
    // its copy moved away from the sun until it lies wholly below the ground spans every point
    // it can shadow.
    const double down = static_cast<double>(b.max.y) / sun.y;
    Vec3 corners[16];
    box_corners(b, Vec3{0.0f, 0.0f, 0.0f}, corners);
    box_corners(b, Vec3{static_cast<float>(-sun.x * down), static_cast<float>(-sun.y * down), static_cast<float>(-sun.z * down)}, corners + 8);
    return points_outside_clip(view_proj, corners, 16);
}

uint32_t groups_facing_point(Vec3 eye, const ChunkBox& b) {
    // A face on the plane a = c with outward normal +a is turned toward the eye when eye.a > c.
    uint32_t mask = 0;
    if (eye.y > b.min.y - kFacingMargin) mask |= 1u << 0;  // +Y
    if (eye.y < b.max.y + kFacingMargin) mask |= 1u << 1;  // -Y
    if (eye.x > b.min.x - kFacingMargin) mask |= 1u << 2;  // +X
    if (eye.x < b.max.x + kFacingMargin) mask |= 1u << 3;  // -X
    if (eye.z > b.min.z - kFacingMargin) mask |= 1u << 4;  // +Z
    if (eye.z < b.max.z + kFacingMargin) mask |= 1u << 5;  // -Z
    return mask;
}

uint32_t groups_facing_direction(Vec3 d) {
    uint32_t mask = 0;
    if (d.y > -kFacingCosMargin) mask |= 1u << 0;
    if (d.y < kFacingCosMargin) mask |= 1u << 1;
    if (d.x > -kFacingCosMargin) mask |= 1u << 2;
    if (d.x < kFacingCosMargin) mask |= 1u << 3;
    if (d.z > -kFacingCosMargin) mask |= 1u << 4;
    if (d.z < kFacingCosMargin) mask |= 1u << 5;
    return mask;
}

}  // namespace thornmere
