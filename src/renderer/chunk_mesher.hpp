#pragma once
// Turns the voxels of one 16 x 16 x 64 chunk into a triangle mesh with per-corner ambient
// occlusion. The CPU half is separate from the GPU upload so it can be tested and measured.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "voxel_grid/voxel_grid.hpp"

namespace thornmere {

// One chunk-mesh vertex, 16 bytes, as the voxel vertex shader reads it.
struct ChunkVertex {
    float pos[3];
    // bits 0-2 normal id (0 +Y, 1 -Y, 2 +X, 3 -X, 4 +Z, 5 -Z), bits 3-4 occlusion level
    // (3 = open), bits 5-12 voxel type.
    uint32_t packed;
};
static_assert(sizeof(ChunkVertex) == 16);

inline constexpr int FACE_DIRECTIONS = 6;

// Leaves new elements uninitialised: the mesher overwrites every one, and zeroing a fresh
// mesh first would double its memory traffic.
template <class T>
struct UninitAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UninitAllocator<U>;
    };
    UninitAllocator() = default;
    template <class U>
    UninitAllocator(const UninitAllocator<U>&) noexcept {}
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

struct ChunkMeshData {
    std::vector<ChunkVertex, UninitAllocator<ChunkVertex>> vertices;
    std::vector<uint32_t, UninitAllocator<uint32_t>> indices;  // u32: a busy chunk can pass 65,536 vertices
    // Faces are grouped by direction, in normal-id order, so a pass can skip the directions
    // that face away from its eye; group g holds face_count[g] quads (4 vertices, 6 indices).
    std::array<uint32_t, FACE_DIRECTIONS> face_count{};
    // The height band the mesh occupies (empty mesh: both 0).
    float min_y = 0.0f;
    float max_y = 0.0f;
};

// Refills `out` with the mesh of chunk (chunk_x, chunk_z), reusing its storage. Reads outside
// the grid count as Air, so the world's outer walls are produced. The bottom faces of the
// lowest layer are left out: every camera and the sun look at them from behind, and both
// voxel pipelines cull back faces, so they could never reach a pixel.
void mesh_chunk(const VoxelGrid& grid, int32_t chunk_x, int32_t chunk_z, ChunkMeshData& out);

// One chunk's mesh inside a ChunkMeshBatch: the same content as ChunkMeshData, its indices
// counted from its own first vertex.
struct ChunkMeshPart {
    size_t first_vertex = 0;
    size_t first_index = 0;
    std::array<uint32_t, FACE_DIRECTIONS> face_count{};
    float min_y = 0.0f;
    float max_y = 0.0f;
    uint32_t quads() const {
        uint32_t total = 0;
        for (uint32_t c : face_count) total += c;
        return total;
    }
};

// The meshes of many chunks side by side in two arrays.
struct ChunkMeshBatch {
    std::vector<ChunkVertex, UninitAllocator<ChunkVertex>> vertices;
    std::vector<uint32_t, UninitAllocator<uint32_t>> indices;
    std::vector<ChunkMeshPart> parts;  // one per requested chunk, in request order
};

// Meshes the chunks with slot indices `chunks` (chunk z * 24 + chunk x) into `out` on all
// cores; each part equals what mesh_chunk gives. The grid must not change meanwhile.
void mesh_chunks(const VoxelGrid& grid, const std::vector<uint32_t>& chunks, ChunkMeshBatch& out);

// Occlusion level of one face corner from its three occluders (each 0 or 1).
constexpr uint32_t corner_ao(uint32_t side1, uint32_t side2, uint32_t diagonal) {
    return (side1 && side2) ? 0u : 3u - side1 - side2 - diagonal;
}

}  // namespace thornmere
