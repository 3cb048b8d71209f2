#pragma once
// Which chunk slots, and which of their face directions, a pass can see: a slot wholly outside
// the pass's clip volume, or a direction group turned away from its eye, cannot reach a pixel.

#include <cstdint>

#include "voxel_grid/mat4.hpp"

namespace thornmere {

// The box a chunk mesh occupies in world units.
struct ChunkBox {
    Vec3 min;
    Vec3 max;
};

// True when all eight corners of `box` lie outside one clip plane of `clip` (clip depth 0..1),
// with a margin, so no triangle inside the box can be drawn through that matrix.
bool box_outside_clip(const Mat4& clip, const ChunkBox& box);

// True when nothing in `box` can cast a shadow onto anything inside the camera's clip volume
// `view_proj`: the box swept away from the sun (`sun` points toward it) down below the ground,
// with a margin for the shadow filter, lies outside one of its planes.
bool shadow_outside_view(const Mat4& view_proj, const ChunkBox& box, Vec3 sun);

// Direction groups (bit = normal id) of a mesh in `box` that may hold a face turned toward a
// perspective eye at `eye`. Faces nearly edge-on to the eye are kept.
uint32_t groups_facing_point(Vec3 eye, const ChunkBox& box);

// Direction groups that may face a parallel-projection eye looking back along `toward_eye`.
uint32_t groups_facing_direction(Vec3 toward_eye);

inline constexpr uint32_t ALL_FACE_GROUPS = 0x3Fu;

}  // namespace thornmere
