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

bool box_outside_clip(const Mat4& m, const ChunkBox& b) {
    // Clip coordinates of the corners in double, so rounding cannot call a visible corner outside.
    double plane_max[6] = {-1e300, -1e300, -1e300, -1e300, -1e300, -1e300};
    for (int k = 0; k < 8; ++k) {
        const double p[3] = {(k & 1) ? b.max.x : b.min.x, (k & 2) ? b.max.y : b.min.y, (k & 4) ? b.max.z : b.min.z};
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
