#include "renderer/chunk_mesher.hpp"

#include <emmintrin.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <cstddef>
#include <system_error>
#include <thread>

namespace thornmere {

namespace {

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

constexpr FaceDesc kFaces[FACE_DIRECTIONS] = {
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

// The chunk's voxels and a one-voxel rim around them, one bit per voxel: bit i of a row is
// x = chunk x0 - 1 + i, rows run over z0 - 1 .. z0 + 16 and layers over y = -1 .. 64.
constexpr int kRowVoxels = CHUNK_SIZE + 2;
constexpr int kRows = CHUNK_SIZE + 2;
constexpr int kLayers = GRID_HEIGHT + 2;
constexpr uint32_t kRowMask = (1u << kRowVoxels) - 1u;

// Where a voxel of the 3 x 3 layer in front of a face sits in the face's 9-bit neighbourhood
// index: bit (v + 1) * 3 + (u + 1), with u, v the layer's two axes ((x, z) for the Y faces,
// (z, y) for the X faces, (x, y) for the Z faces). `o` is relative to the face's voxel.
constexpr int layer_bit(int face, int ox, int oy, int oz) {
    const Offset n = kFaces[face].n;
    const int dx = ox - n.x, dy = oy - n.y, dz = oz - n.z;
    int u = dx, v = dz;
    if (face == 2 || face == 3) u = dz, v = dy;
    if (face == 4 || face == 5) u = dx, v = dy;
    return (v + 1) * 3 + (u + 1);
}

// Per face and neighbourhood: byte c = normal id | occlusion of corner c << 3, and whether
// the quad is split along corners 0 and 2.
struct AoEntry {
    uint32_t corner_bytes;
    uint32_t split_02;
};

using AoTable = std::array<std::array<AoEntry, 512>, FACE_DIRECTIONS>;

constexpr AoTable make_ao_table() {
    AoTable table{};
    for (int f = 0; f < FACE_DIRECTIONS; ++f) {
        const FaceDesc& fd = kFaces[f];
        for (uint32_t m = 0; m < 512; ++m) {
            uint32_t ao[4] = {};
            uint32_t bytes = 0;
            for (int c = 0; c < 4; ++c) {
                const Offset a = fd.a[c];
                const Offset b = fd.b[c];
                const uint32_t s1 = (m >> layer_bit(f, a.x, a.y, a.z)) & 1u;
                const uint32_t s2 = (m >> layer_bit(f, b.x, b.y, b.z)) & 1u;
                const uint32_t d = (m >> layer_bit(f, a.x + b.x - fd.n.x, a.y + b.y - fd.n.y, a.z + b.z - fd.n.z)) & 1u;
                ao[c] = corner_ao(s1, s2, d);
                bytes |= (static_cast<uint32_t>(f) | (ao[c] << 3)) << (8 * c);
            }
            table[f][m] = {bytes, ao[0] + ao[2] > ao[1] + ao[3] ? 1u : 0u};
        }
    }
    return table;
}

constexpr AoTable kAo = make_ao_table();

// Bit counts without a POPCNT instruction, which the baseline x86-64 target lacks.
constexpr std::array<uint8_t, 256> make_bit_counts() {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) t[i] = static_cast<uint8_t>((i & 1) + t[i >> 1]);
    return t;
}
constexpr std::array<uint8_t, 256> kBitCount = make_bit_counts();

inline uint32_t count16(uint32_t m) { return kBitCount[m & 0xFFu] + kBitCount[m >> 8]; }

inline bool is_solid(uint8_t t) { return t != kAir && t != kWater; }

struct ChunkBits {
    uint32_t solid[kLayers][kRows];  // neither Air nor Water
    uint32_t air[kLayers][kRows];
    // Faces by direction, layer and chunk row: bit j = x0 + j.
    uint16_t faces[FACE_DIRECTIONS][GRID_HEIGHT][CHUNK_SIZE];
};

void load_bits(const VoxelGrid& grid, int32_t x0, int32_t z0, ChunkBits& bits) {
    const uint8_t* voxels = grid.voxels.data();
    const __m128i zero = _mm_setzero_si128();
    const __m128i water = _mm_set1_epi8(static_cast<char>(kWater));
    for (int yi = 0; yi < kLayers; ++yi) {
        const int32_t y = yi - 1;
        for (int zi = 0; zi < kRows; ++zi) {
            const int32_t z = z0 - 1 + zi;
            if (y < 0 || y >= GRID_HEIGHT || z < 0 || z >= GRID_SIZE) {
                bits.solid[yi][zi] = 0;
                bits.air[yi][zi] = kRowMask;
                continue;
            }
            const uint8_t* row = voxels + voxel_index(x0, y, z);
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row));
            const uint32_t air16 = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)));
            const uint32_t water16 = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, water)));
            const uint8_t left = x0 > 0 ? row[-1] : kAir;
            const uint8_t right = x0 + CHUNK_SIZE < GRID_SIZE ? row[CHUNK_SIZE] : kAir;
            bits.air[yi][zi] = (air16 << 1) | (left == kAir ? 1u : 0u) | (right == kAir ? 1u << 17 : 0u);
            bits.solid[yi][zi] = ((~(air16 | water16) & 0xFFFFu) << 1) | (is_solid(left) ? 1u : 0u) |
                                 (is_solid(right) ? 1u << 17 : 0u);
        }
    }
}

// Fills the face masks; returns the faces per direction and the layers that hold any face.
void find_faces(ChunkBits& bits, std::array<uint32_t, FACE_DIRECTIONS>& count, int& y_lo, int& y_hi) {
    count.fill(0);
    y_lo = GRID_HEIGHT;
    y_hi = -1;
    for (int y = 0; y < GRID_HEIGHT; ++y) {
        const int yi = y + 1;
        uint32_t any = 0;
        for (int zr = 0; zr < CHUNK_SIZE; ++zr) {
            const int zi = zr + 1;
            const uint32_t s = bits.solid[yi][zi];
            const uint32_t a = bits.air[yi][zi];
            const uint32_t w = ~s & ~a & kRowMask;
            // A solid voxel shows a face to anything not solid; water only to air.
            auto face = [s, w](uint32_t sn, uint32_t an) { return (((s & ~sn) | (w & an)) >> 1) & 0xFFFFu; };
            const uint32_t f[FACE_DIRECTIONS] = {
                face(bits.solid[yi + 1][zi], bits.air[yi + 1][zi]),
                y == 0 ? 0u : face(bits.solid[yi - 1][zi], bits.air[yi - 1][zi]),
                face(s >> 1, a >> 1),
                face(s << 1, a << 1),
                face(bits.solid[yi][zi + 1], bits.air[yi][zi + 1]),
                face(bits.solid[yi][zi - 1], bits.air[yi][zi - 1]),
            };
            for (int d = 0; d < FACE_DIRECTIONS; ++d) {
                bits.faces[d][y][zr] = static_cast<uint16_t>(f[d]);
                count[d] += count16(f[d]);
                any |= f[d];
            }
        }
        if (any) {
            if (y_lo > y) y_lo = y;
            y_hi = y;
        }
    }
}

// The 9-bit solid neighbourhood of the layer in front of face `f` of the voxel at padded
// position (xi, yi, zi).
inline uint32_t neighbourhood(const ChunkBits& bits, int f, int xi, int yi, int zi) {
    switch (f) {
        case 0:
        case 1: {
            const int ly = f == 0 ? yi + 1 : yi - 1;
            const int sh = xi - 1;
            return ((bits.solid[ly][zi - 1] >> sh) & 7u) | (((bits.solid[ly][zi] >> sh) & 7u) << 3) |
                   (((bits.solid[ly][zi + 1] >> sh) & 7u) << 6);
        }
        case 2:
        case 3: {
            const int sh = f == 2 ? xi + 1 : xi - 1;
            uint32_t m = 0;
            for (int dy = 0; dy < 3; ++dy)
                for (int dz = 0; dz < 3; ++dz)
                    m |= ((bits.solid[yi - 1 + dy][zi - 1 + dz] >> sh) & 1u) << (dy * 3 + dz);
            return m;
        }
        default: {
            const int lz = f == 4 ? zi + 1 : zi - 1;
            const int sh = xi - 1;
            return ((bits.solid[yi - 1][lz] >> sh) & 7u) | (((bits.solid[yi][lz] >> sh) & 7u) << 3) |
                   (((bits.solid[yi + 1][lz] >> sh) & 7u) << 6);
        }
    }
}

template <int F>
void emit_direction(const ChunkBits& bits, const uint8_t* voxels, int32_t x0, int32_t z0, ChunkVertex* vout,
                    uint32_t* iout, uint32_t first_vertex) {
    const FaceDesc& fd = kFaces[F];
    uint32_t b = first_vertex;
    for (int y = 0; y < GRID_HEIGHT; ++y) {
        for (int zr = 0; zr < CHUNK_SIZE; ++zr) {
            uint32_t m = bits.faces[F][y][zr];
            if (!m) continue;
            const int32_t z = z0 + zr;
            const uint8_t* row = voxels + voxel_index(x0, y, z);
            while (m) {
                const int j = __builtin_ctz(m);
                m &= m - 1;
                const uint8_t t = row[j];
                const AoEntry e = kAo[F][neighbourhood(bits, F, j + 1, y + 1, zr + 1)];
                const int32_t x = x0 + j;
                // A water surface sits a quarter voxel below the top of its cell.
                const float drop = (F == 0 && t == kWater) ? 0.25f : 0.0f;
                const uint32_t type_bits = static_cast<uint32_t>(t) << 5;
                for (int c = 0; c < 4; ++c) {
                    const Offset k = fd.corners[c];
                    vout->pos[0] = static_cast<float>(x + k.x);
                    vout->pos[1] = static_cast<float>(y + k.y) - drop;
                    vout->pos[2] = static_cast<float>(z + k.z);
                    vout->packed = ((e.corner_bytes >> (8 * c)) & 0xFFu) | type_bits;
                    ++vout;
                }
                // Split the quad along the brighter diagonal so occlusion shades smoothly.
                if (e.split_02) {
                    iout[0] = b, iout[1] = b + 1, iout[2] = b + 2, iout[3] = b, iout[4] = b + 2, iout[5] = b + 3;
                } else {
                    iout[0] = b + 1, iout[1] = b + 2, iout[2] = b + 3, iout[3] = b + 1, iout[4] = b + 3, iout[5] = b;
                }
                iout += 6;
                b += 4;
            }
        }
    }
}

}  // namespace

namespace {

struct ChunkScan {
    ChunkBits bits;
    std::array<uint32_t, FACE_DIRECTIONS> face_count;
    int y_lo, y_hi;
    uint32_t quads() const {
        uint32_t total = 0;
        for (uint32_t c : face_count) total += c;
        return total;
    }
};

void scan_chunk(const VoxelGrid& grid, uint32_t slot, ChunkScan& scan) {
    load_bits(grid, static_cast<int32_t>(slot % CHUNKS_PER_ROW) * CHUNK_SIZE,
              static_cast<int32_t>(slot / CHUNKS_PER_ROW) * CHUNK_SIZE, scan.bits);
    find_faces(scan.bits, scan.face_count, scan.y_lo, scan.y_hi);
}

// Writes the scanned chunk's quads, direction group after direction group.
void emit_chunk(const VoxelGrid& grid, uint32_t slot, const ChunkScan& scan, ChunkVertex* v, uint32_t* idx) {
    const int32_t x0 = static_cast<int32_t>(slot % CHUNKS_PER_ROW) * CHUNK_SIZE;
    const int32_t z0 = static_cast<int32_t>(slot / CHUNKS_PER_ROW) * CHUNK_SIZE;
    const uint8_t* voxels = grid.voxels.data();
    uint32_t first = 0;
    auto group = [&](auto emit, int f) {
        emit(scan.bits, voxels, x0, z0, v + static_cast<size_t>(first) * 4, idx + static_cast<size_t>(first) * 6,
             first * 4);
        first += scan.face_count[f];
    };
    group(emit_direction<0>, 0);
    group(emit_direction<1>, 1);
    group(emit_direction<2>, 2);
    group(emit_direction<3>, 3);
    group(emit_direction<4>, 4);
    group(emit_direction<5>, 5);
}

void set_band(const ChunkScan& scan, float& min_y, float& max_y) {
    const bool empty = scan.quads() == 0;
    min_y = empty ? 0.0f : static_cast<float>(scan.y_lo);
    max_y = empty ? 0.0f : static_cast<float>(scan.y_hi + 1);
}

// Runs first(k) for k = 0 .. n - 1 on all cores, then between() on this thread alone, then
// second(k) for every k, on one set of threads: starting threads costs about a millisecond
// here, as much as a sweep itself. Each worker takes the next k from a shared counter, so
// uneven items balance out. An exception from between() is rethrown once the workers are back.
template <class First, class Between, class Second>
void two_sweeps_on_all_cores(size_t n, const First& first, const Between& between, const Second& second) {
    std::atomic<size_t> next_first{0};
    std::atomic<size_t> next_second{0};
    auto sweep = [n](std::atomic<size_t>& next, const auto& work) {
        for (size_t k = next.fetch_add(1); k < n; k = next.fetch_add(1)) work(k);
    };
    std::mutex mutex;
    std::condition_variable changed;
    size_t finished_first = 0;
    bool go = false;
    bool abandon = false;
    auto worker = [&] {
        sweep(next_first, first);
        {
            std::unique_lock<std::mutex> lock(mutex);
            ++finished_first;
            changed.notify_all();
            changed.wait(lock, [&] { return go; });
            if (abandon) return;
        }
        sweep(next_second, second);
    };
    const size_t cores = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::thread> helpers;
    for (size_t t = 1; t < std::min(cores, n); ++t) {
        try {
            helpers.emplace_back(worker);
        } catch (const std::system_error&) {
            break;  // no more threads to be had: the ones running, and this one, finish the work
        }
    }
    sweep(next_first, first);
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return finished_first == helpers.size(); });
    }
    std::exception_ptr error;
    try {
        between();
    } catch (...) {
        error = std::current_exception();
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        go = true;
        abandon = error != nullptr;
    }
    changed.notify_all();
    if (!error) sweep(next_second, second);
    for (std::thread& h : helpers) h.join();
    if (error) std::rethrow_exception(error);
}

}  // namespace

void mesh_chunk(const VoxelGrid& grid, int32_t chunk_x, int32_t chunk_z, ChunkMeshData& out) {
    const auto slot = static_cast<uint32_t>(chunk_index(chunk_x, chunk_z));
    ChunkScan scan;
    scan_chunk(grid, slot, scan);
    out.face_count = scan.face_count;
    set_band(scan, out.min_y, out.max_y);
    const uint32_t quads = scan.quads();
    // Every element is written below, so growing leaves them uninitialised.
    out.vertices.resize(static_cast<size_t>(quads) * 4);
    out.indices.resize(static_cast<size_t>(quads) * 6);
    if (quads) emit_chunk(grid, slot, scan, out.vertices.data(), out.indices.data());
}

void mesh_chunks(const VoxelGrid& grid, const std::vector<uint32_t>& chunks, ChunkMeshBatch& out) {
    // Two sweeps, so all meshes share one allocation: fresh memory for hundreds of separate
    // meshes costs more in allocation and page faults than the meshing itself. The first
    // sweep only counts faces; the second scans again and writes them in place.
    out.parts.assign(chunks.size(), ChunkMeshPart{});
    auto count = [&](size_t k) {
        ChunkScan scan;
        scan_chunk(grid, chunks[k], scan);
        out.parts[k].face_count = scan.face_count;
        set_band(scan, out.parts[k].min_y, out.parts[k].max_y);
    };
    auto place = [&] {
        size_t quads = 0;
        for (ChunkMeshPart& part : out.parts) {
            part.first_vertex = quads * 4;
            part.first_index = quads * 6;
            for (uint32_t c : part.face_count) quads += c;
        }
        out.vertices.resize(quads * 4);
        out.indices.resize(quads * 6);
    };
    auto write = [&](size_t k) {
        const ChunkMeshPart& part = out.parts[k];
        if (part.quads() == 0) return;
        ChunkScan scan;
        scan_chunk(grid, chunks[k], scan);
        emit_chunk(grid, chunks[k], scan, out.vertices.data() + part.first_vertex, out.indices.data() + part.first_index);
    };
    two_sweeps_on_all_cores(chunks.size(), count, place, write);
}

}  // namespace thornmere
