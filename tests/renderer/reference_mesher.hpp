#pragma once
// The straightforward per-voxel chunk mesher the fast one replaced, kept as the reference
// that the fast mesher must reproduce face for face (only regrouped, y = 0 bottoms dropped).

#include <array>
#include <cstddef>

#include "renderer/chunk_mesher.hpp"

namespace thornmere::testing_mesh {

using namespace ::thornmere;


namespace reference_detail {

struct Offset {
    int8_t x, y, z;
};

// Face order and corner order match the unit cube of the box pipelines (shifted by +0.5).
// A[c] and B[c] point from the face centre toward corner c within the layer in front of the face.
struct FaceDesc {
    Offset n;
    Offset corners[4];
    Offset a[4];
    Offset b[4];
};

constexpr FaceDesc kFaces[6] = {
    // +Y
    {{0, 1, 0},
     {{0, 1, 1}, {1, 1, 1}, {1, 1, 0}, {0, 1, 0}},
     {{-1, 1, 0}, {1, 1, 0}, {1, 1, 0}, {-1, 1, 0}},
     {{0, 1, 1}, {0, 1, 1}, {0, 1, -1}, {0, 1, -1}}},
    // -Y
    {{0, -1, 0},
     {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}},
     {{-1, -1, 0}, {1, -1, 0}, {1, -1, 0}, {-1, -1, 0}},
     {{0, -1, -1}, {0, -1, -1}, {0, -1, 1}, {0, -1, 1}}},
    // +X
    {{1, 0, 0},
     {{1, 0, 1}, {1, 0, 0}, {1, 1, 0}, {1, 1, 1}},
     {{1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {1, 1, 0}},
     {{1, 0, 1}, {1, 0, -1}, {1, 0, -1}, {1, 0, 1}}},
    // -X
    {{-1, 0, 0},
     {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}},
     {{-1, -1, 0}, {-1, -1, 0}, {-1, 1, 0}, {-1, 1, 0}},
     {{-1, 0, -1}, {-1, 0, 1}, {-1, 0, 1}, {-1, 0, -1}}},
    // +Z
    {{0, 0, 1},
     {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}},
     {{-1, 0, 1}, {1, 0, 1}, {1, 0, 1}, {-1, 0, 1}},
     {{0, -1, 1}, {0, -1, 1}, {0, 1, 1}, {0, 1, 1}}},
    // -Z
    {{0, 0, -1},
     {{1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {1, 1, 0}},
     {{1, 0, -1}, {-1, 0, -1}, {-1, 0, -1}, {1, 0, -1}},
     {{0, -1, -1}, {0, -1, -1}, {0, 1, -1}, {0, 1, -1}}},
};

constexpr uint8_t kAir = static_cast<uint8_t>(VoxelType::Air);
constexpr uint8_t kWater = static_cast<uint8_t>(VoxelType::Water);

inline uint8_t read(const uint8_t* voxels, int32_t x, int32_t y, int32_t z) {
    return in_grid(x, y, z) ? voxels[voxel_index(x, y, z)] : kAir;
}

inline uint32_t solid(uint8_t t) { return (t != kAir && t != kWater) ? 1u : 0u; }

constexpr ptrdiff_t linear(int x, int y, int z) {
    return static_cast<ptrdiff_t>(x) + static_cast<ptrdiff_t>(z) * GRID_SIZE +
           static_cast<ptrdiff_t>(y) * static_cast<ptrdiff_t>(LAYER_VOXELS);
}

// The same offsets as byte distances in the grid, for voxels whose whole 3 x 3 x 3
// neighbourhood lies inside it (almost all of them): no bounds test per read.
struct FaceOffsets {
    ptrdiff_t n;
    ptrdiff_t a[4];
    ptrdiff_t b[4];
    ptrdiff_t d[4];
};

constexpr std::array<FaceOffsets, 6> make_offsets() {
    std::array<FaceOffsets, 6> out{};
    for (int f = 0; f < 6; ++f) {
        const FaceDesc& fd = kFaces[f];
        out[f].n = linear(fd.n.x, fd.n.y, fd.n.z);
        for (int c = 0; c < 4; ++c) {
            const Offset a = fd.a[c];
            const Offset b = fd.b[c];
            out[f].a[c] = linear(a.x, a.y, a.z);
            out[f].b[c] = linear(b.x, b.y, b.z);
            out[f].d[c] = linear(a.x + b.x - fd.n.x, a.y + b.y - fd.n.y, a.z + b.z - fd.n.z);
        }
    }
    return out;
}

constexpr std::array<FaceOffsets, 6> kOffsets = make_offsets();

}  // namespace reference_detail

using namespace reference_detail;

inline void reference_mesh_chunk(const VoxelGrid& grid, int32_t chunk_x, int32_t chunk_z, ChunkMeshData& out) {
    out.vertices.clear();
    out.indices.clear();
    const uint8_t* voxels = grid.voxels.data();
    const int32_t x0 = chunk_x * CHUNK_SIZE;
    const int32_t z0 = chunk_z * CHUNK_SIZE;

    for (int32_t y = 0; y < GRID_HEIGHT; ++y) {
        for (int32_t z = z0; z < z0 + CHUNK_SIZE; ++z) {
            const uint8_t* row = voxels + voxel_index(0, y, z);
            for (int32_t x = x0; x < x0 + CHUNK_SIZE; ++x) {
                const uint8_t t = row[x];
                if (t == kAir) continue;
                const bool water = t == kWater;
                const bool interior =
                    x > 0 && x < GRID_SIZE - 1 && y > 0 && y < GRID_HEIGHT - 1 && z > 0 && z < GRID_SIZE - 1;
                const uint8_t* here = row + x;
                for (uint32_t f = 0; f < 6; ++f) {
                    const FaceDesc& face = kFaces[f];
                    const FaceOffsets& off = kOffsets[f];
                    const uint8_t n = interior ? here[off.n] : read(voxels, x + face.n.x, y + face.n.y, z + face.n.z);
                    const bool exists = water ? n == kAir : (n == kAir || n == kWater);
                    if (!exists) continue;

                    uint32_t ao[4];
                    for (int c = 0; c < 4; ++c) {
                        uint32_t s1, s2, d;
                        if (interior) {
                            s1 = solid(here[off.a[c]]);
                            s2 = solid(here[off.b[c]]);
                            d = solid(here[off.d[c]]);
                        } else {
                            const Offset a = face.a[c];
                            const Offset b = face.b[c];
                            s1 = solid(read(voxels, x + a.x, y + a.y, z + a.z));
                            s2 = solid(read(voxels, x + b.x, y + b.y, z + b.z));
                            d = solid(read(voxels, x + a.x + b.x - face.n.x, y + a.y + b.y - face.n.y,
                                           z + a.z + b.z - face.n.z));
                        }
                        ao[c] = corner_ao(s1, s2, d);
                    }

                    // A water surface sits a quarter voxel below the top of its cell.
                    const float drop = (water && f == 0) ? 0.25f : 0.0f;
                    const uint32_t b = static_cast<uint32_t>(out.vertices.size());
                    for (int c = 0; c < 4; ++c) {
                        const Offset k = face.corners[c];
                        ChunkVertex v;
                        v.pos[0] = static_cast<float>(x + k.x);
                        v.pos[1] = static_cast<float>(y + k.y) - drop;
                        v.pos[2] = static_cast<float>(z + k.z);
                        v.packed = f | (ao[c] << 3) | (static_cast<uint32_t>(t) << 5);
                        out.vertices.push_back(v);
                    }
                    // Split the quad along the brighter diagonal so occlusion shades smoothly.
                    if (ao[0] + ao[2] > ao[1] + ao[3]) {
                        out.indices.insert(out.indices.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
                    } else {
                        out.indices.insert(out.indices.end(), {b + 1, b + 2, b + 3, b + 1, b + 3, b});
                    }
                }
            }
        }
    }
}

}  // namespace thornmere::testing_mesh
