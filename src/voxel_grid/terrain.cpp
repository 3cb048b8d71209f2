#include "voxel_grid/terrain.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <xmmintrin.h>
#include <emmintrin.h>
#endif

#include "voxel_grid/numeric.hpp"
#include "voxel_grid/resource_nodes.hpp"
#include "voxel_grid/vector_state.hpp"

namespace thornmere {

// Every float expression below is written in the order the generator defines it; with
// contraction disabled the heights come out the same on every machine.

uint64_t hash_cell(int64_t x, int64_t z, uint64_t salt) {
    uint64_t v = (static_cast<uint64_t>(x) * 0x9E3779B97F4A7C15ull) ^
                 (static_cast<uint64_t>(z) * 0xBF58476D1CE4E5B9ull);
    v = (v ^ (v >> 30) ^ salt) * 0xBF58476D1CE4E5B9ull;
    v = (v ^ (v >> 27)) * 0x94D049BB133111EBull;
    return v ^ (v >> 31);
}

namespace {

float corner(int32_t i, int32_t k, uint64_t salt) {
    return static_cast<float>(hash_cell(i, k, salt) & 0xFFFFu) / 65535.0f;
}

float falloff(float weight, float d, float radius) {
    const float t = 1.0f - d / radius;
    return weight * (t * t);
}

float dist(float x, float z, float cx, float cz) {
    const float dx = x - cx;
    const float dz = z - cz;
    return std::sqrt(dx * dx + dz * dz);
}

}  // namespace

float value_noise(int32_t x, int32_t z, float frequency, uint64_t salt) {
    const float fx = static_cast<float>(x) * frequency;
    const float fz = static_cast<float>(z) * frequency;
    const int32_t cx = floor_to_i32(fx);
    const int32_t cz = floor_to_i32(fz);
    const float tx = fx - static_cast<float>(cx);
    const float tz = fz - static_cast<float>(cz);
    const float wx = (3.0f - 2.0f * tx) * (tx * tx);
    const float wz = (3.0f - 2.0f * tz) * (tz * tz);
    const int32_t cx1 = sat_add_i32(cx, 1);
    const int32_t cz1 = sat_add_i32(cz, 1);
    const float c00 = corner(cx, cz, salt);
    const float c10 = corner(cx1, cz, salt);
    const float c01 = corner(cx, cz1, salt);
    const float c11 = corner(cx1, cz1, salt);
    const float a = c00 + (c10 - c00) * wx;
    const float b = c01 + (c11 - c01) * wx;
    return a + (b - a) * wz;
}

int32_t terrain_height(int32_t x, int32_t z) {
    const float fx = static_cast<float>(x);
    const float fz = static_cast<float>(z);
    const float n1 = value_noise(x, z, 0.011f, 0x2a);
    const float n2 = value_noise(x, z, 0.028f, 0x3b);
    const float r = dist(fx, fz, 192.0f, 192.0f);
    const float flat = std::clamp((r - 58.0f) / 52.0f, 0.0f, 1.0f);
    float h = 15.0f + (12.0f * n1 + 4.5f * n2 - 6.0f) * flat;

    const float dm = dist(fx, fz, 332.0f, 56.0f);
    if (dm < 105.0f) h += falloff(26.0f, dm, 105.0f);
    const float dh = dist(fx, fz, 52.0f, 66.0f);
    if (dh < 80.0f) h += falloff(14.0f, dh, 80.0f);
    const float river = 114.0f + 26.0f * std::sin(0.022f * fz) - 14.0f * std::cos(0.008f * fz);
    const float dr = std::fabs(fx - river);
    if (dr < 20.0f) h -= falloff(9.5f, dr, 20.0f);
    const float dl = dist(fx, fz, 266.0f, 262.0f);
    if (dl < 28.0f) h -= falloff(8.5f, dl, 28.0f);

    return sat_f32_to_i32(std::round(h));  // ties away from zero
}

namespace {

// `square` is x / 12 + z / 12: squares of 12 x 12 columns alternate the two grasses.
VoxelType top_material(int32_t square, int32_t hr) {
    if (hr <= WATER_LEVEL) return VoxelType::Sand;
    if (hr < 26) return (square % 2 == 0) ? VoxelType::Grass : VoxelType::GrassDark;
    if (hr < 34) return VoxelType::Stone;
    return VoxelType::Snow;
}

// Highest layer any column reaches: the clamped height's ceiling, or the water surface.
constexpr int32_t TOP_FILLED_LAYER = std::max(42, WATER_LEVEL);

// Terms of terrain_height that depend on one coordinate only, computed once per row (z) or
// once per column index (x) with exactly the operations the per-column formula uses.
struct AxisTerms {
    float f = 0.0f;                       // the coordinate as a float
    float centre2 = 0.0f;                 // (v - 192)^2
    float mountain2 = 0.0f;               // (v - mountain centre)^2 on this axis
    float hill2 = 0.0f;                   // (v - hill centre)^2
    float lake2 = 0.0f;                   // (v - lake centre)^2
    int32_t cell[2] = {0, 0};             // noise lattice cell, octave 1 and 2
    float weight[2] = {0.0f, 0.0f};       // smoothstep weight inside the cell
};

constexpr float OCTAVE_FREQ[2] = {0.011f, 0.028f};
constexpr uint64_t OCTAVE_SALT[2] = {0x2a, 0x3b};

float square_offset(float v, float centre) {
    const float d = v - centre;
    return d * d;
}

AxisTerms axis_terms(int32_t v, float centre, float mountain, float hill, float lake) {
    AxisTerms t;
    t.f = static_cast<float>(v);
    t.centre2 = square_offset(t.f, centre);
    t.mountain2 = square_offset(t.f, mountain);
    t.hill2 = square_offset(t.f, hill);
    t.lake2 = square_offset(t.f, lake);
    for (int o = 0; o < 2; ++o) {
        const float fv = static_cast<float>(v) * OCTAVE_FREQ[o];
        const int32_t c = floor_to_i32(fv);
        const float tv = fv - static_cast<float>(c);
        t.cell[o] = c;
        t.weight[o] = (3.0f - 2.0f * tv) * (tv * tv);
    }
    return t;
}

// Lattice corner values of one octave over the cells the grid touches: every column
// shares its four corners with its neighbours, so each corner is hashed once.
struct CornerTable {
    int32_t cells = 0;  // corners per side: the last cell index + 2
    std::vector<float> values;
    float at(int32_t i, int32_t k) const { return values[static_cast<size_t>(k) * cells + i]; }
};

CornerTable corner_table(int o) {
    CornerTable t;
    t.cells = floor_to_i32(static_cast<float>(GRID_SIZE - 1) * OCTAVE_FREQ[o]) + 2;
    t.values.resize(static_cast<size_t>(t.cells) * t.cells);
    for (int32_t k = 0; k < t.cells; ++k)
        for (int32_t i = 0; i < t.cells; ++i)
            t.values[static_cast<size_t>(k) * t.cells + i] = corner(i, k, OCTAVE_SALT[o]);
    return t;
}

// std::round (halves away from zero) to i32, without the library call: the truncated value
// and the exact remainder h - trunc(h) decide the step. Heights are small and finite; any
// other value takes the library path.
int32_t round_height(float h) {
    if (!(std::fabs(h) < 1048576.0f)) return sat_f32_to_i32(std::round(h));
    const auto t = static_cast<int32_t>(h);
    const float rest = h - static_cast<float>(t);  // exact below 2^23
    return t + (rest >= 0.5f) - (rest <= -0.5f);
}

// d < radius for d = sqrt(dx2 + dz2), skipping the root when one squared term alone already
// reaches radius^2 (then the sum does too, and so does its correctly rounded root).
bool within(float dx2, float dz2, float radius, float& d) {
    const float r2 = radius * radius;
    if (dx2 >= r2 || dz2 >= r2) return false;
    d = std::sqrt(dx2 + dz2);
    return d < radius;
}

// One octave's noise along x, with the row's cell fixed: for every cell row cz and column x,
// a = c(cx, cz) + (c(cx + 1, cz) - c(cx, cz)) * wx and b the same one cell row down, so
// that a column needs only a + (b - a) * wz.
struct NoiseRows {
    std::vector<float> a;  // [cz * GRID_SIZE + x]
    std::vector<float> b;
};

NoiseRows noise_rows(const CornerTable& c, const std::vector<AxisTerms>& xs, int o) {
    NoiseRows n;
    const int32_t cell_rows = c.cells - 1;
    n.a.resize(static_cast<size_t>(cell_rows) * GRID_SIZE);
    n.b.resize(n.a.size());
    for (int32_t cz = 0; cz < cell_rows; ++cz) {
        for (int32_t x = 0; x < GRID_SIZE; ++x) {
            const AxisTerms& ax = xs[static_cast<size_t>(x)];
            const int32_t cx = ax.cell[o];
            const float c00 = c.at(cx, cz);
            const float c10 = c.at(cx + 1, cz);
            const float c01 = c.at(cx, cz + 1);
            const float c11 = c.at(cx + 1, cz + 1);
            const size_t i = static_cast<size_t>(cz) * GRID_SIZE + x;
            n.a[i] = c00 + (c10 - c00) * ax.weight[o];
            n.b[i] = c01 + (c11 - c01) * ax.weight[o];
        }
    }
    return n;
}

// The x terms as plain arrays, for four columns at a time.
struct XTerms {
    float f[GRID_SIZE];
    float centre2[GRID_SIZE];
    float mountain2[GRID_SIZE];
    float hill2[GRID_SIZE];
    float lake2[GRID_SIZE];
};

// Rounded heights hr of one row of columns: terrain_height's operations in its order, on
// every column of the row. Each branch of the formula is taken per column by a mask, and
// an untaken term leaves h as it was, so four columns at a time give the same floats.
void row_heights(const XTerms& xt, const AxisTerms& az, const NoiseRows& o1, const NoiseRows& o2, float river,
                 int32_t* hr) {
    const float* a1 = o1.a.data() + static_cast<size_t>(az.cell[0]) * GRID_SIZE;
    const float* b1 = o1.b.data() + static_cast<size_t>(az.cell[0]) * GRID_SIZE;
    const float* a2 = o2.a.data() + static_cast<size_t>(az.cell[1]) * GRID_SIZE;
    const float* b2 = o2.b.data() + static_cast<size_t>(az.cell[1]) * GRID_SIZE;
    int32_t x = 0;
#if defined(__SSE2__)
    const auto splat = [](float v) { return _mm_set1_ps(v); };
    const __m128 wz1 = splat(az.weight[0]);
    const __m128 wz2 = splat(az.weight[1]);
    const __m128 c2z = splat(az.centre2);
    const __m128 m2z = splat(az.mountain2);
    const __m128 h2z = splat(az.hill2);
    const __m128 l2z = splat(az.lake2);
    const __m128 riv = splat(river);
    const __m128 one = splat(1.0f);
    const __m128 abs_mask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    // h + (or -) weight * (1 - d / radius)^2 where d < radius, h elsewhere.
    const auto falloff4 = [&](__m128 h, __m128 d, float weight, float radius, bool add) {
        const __m128 t = _mm_sub_ps(one, _mm_div_ps(d, splat(radius)));
        const __m128 term = _mm_mul_ps(splat(weight), _mm_mul_ps(t, t));
        const __m128 moved = add ? _mm_add_ps(h, term) : _mm_sub_ps(h, term);
        const __m128 inside = _mm_cmplt_ps(d, splat(radius));
        return _mm_or_ps(_mm_and_ps(inside, moved), _mm_andnot_ps(inside, h));
    };
    for (; x + 4 <= GRID_SIZE; x += 4) {
        const __m128 va1 = _mm_loadu_ps(a1 + x);
        const __m128 va2 = _mm_loadu_ps(a2 + x);
        const __m128 n1 = _mm_add_ps(va1, _mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(b1 + x), va1), wz1));
        const __m128 n2 = _mm_add_ps(va2, _mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(b2 + x), va2), wz2));
        const __m128 r = _mm_sqrt_ps(_mm_add_ps(_mm_loadu_ps(xt.centre2 + x), c2z));
        // clamp(v, 0, 1); v is never NaN or -0 here.
        const __m128 flat =
            _mm_max_ps(_mm_min_ps(_mm_div_ps(_mm_sub_ps(r, splat(58.0f)), splat(52.0f)), one), _mm_setzero_ps());
        const __m128 noise = _mm_sub_ps(_mm_add_ps(_mm_mul_ps(splat(12.0f), n1), _mm_mul_ps(splat(4.5f), n2)), splat(6.0f));
        __m128 h = _mm_add_ps(splat(15.0f), _mm_mul_ps(noise, flat));
        h = falloff4(h, _mm_sqrt_ps(_mm_add_ps(_mm_loadu_ps(xt.mountain2 + x), m2z)), 26.0f, 105.0f, true);
        h = falloff4(h, _mm_sqrt_ps(_mm_add_ps(_mm_loadu_ps(xt.hill2 + x), h2z)), 14.0f, 80.0f, true);
        h = falloff4(h, _mm_and_ps(_mm_sub_ps(_mm_loadu_ps(xt.f + x), riv), abs_mask), 9.5f, 20.0f, false);
        h = falloff4(h, _mm_sqrt_ps(_mm_add_ps(_mm_loadu_ps(xt.lake2 + x), l2z)), 8.5f, 28.0f, false);
        // Round halves away from zero: truncate, then step by the exact remainder.
        if (_mm_movemask_ps(_mm_cmplt_ps(_mm_and_ps(h, abs_mask), splat(1048576.0f))) != 0xF) {
            alignas(16) float lanes[4];
            _mm_store_ps(lanes, h);
            for (int k = 0; k < 4; ++k) hr[x + k] = round_height(lanes[k]);
            continue;
        }
        const __m128i t = _mm_cvttps_epi32(h);
        const __m128 rest = _mm_sub_ps(h, _mm_cvtepi32_ps(t));
        const __m128i up = _mm_castps_si128(_mm_cmpge_ps(rest, splat(0.5f)));
        const __m128i down = _mm_castps_si128(_mm_cmple_ps(rest, splat(-0.5f)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(hr + x), _mm_add_epi32(_mm_sub_epi32(t, up), down));
    }
#endif
    for (; x < GRID_SIZE; ++x) {
        const float n1 = a1[x] + (b1[x] - a1[x]) * az.weight[0];
        const float n2 = a2[x] + (b2[x] - a2[x]) * az.weight[1];
        const float r = std::sqrt(xt.centre2[x] + az.centre2);
        const float flat = std::clamp((r - 58.0f) / 52.0f, 0.0f, 1.0f);
        float h = 15.0f + (12.0f * n1 + 4.5f * n2 - 6.0f) * flat;
        float d = 0.0f;
        if (within(xt.mountain2[x], az.mountain2, 105.0f, d)) h += falloff(26.0f, d, 105.0f);
        if (within(xt.hill2[x], az.hill2, 80.0f, d)) h += falloff(14.0f, d, 80.0f);
        const float dr = std::fabs(xt.f[x] - river);
        if (dr < 20.0f) h -= falloff(9.5f, dr, 20.0f);
        if (within(xt.lake2[x], az.lake2, 28.0f, d)) h -= falloff(8.5f, d, 28.0f);
        hr[x] = round_height(h);
    }
}

// Per column: Stone below h - 4, four layers of Dirt, the top material at h, and Water from
// h + 1 up to WATER_LEVEL where the column floods (water_top = 12, else 0, below any h).
// Columns are taken in blocks small enough that their inputs stay in the first-level cache
// while every layer of the block is written; each layer's run is contiguous memory. The
// grid is fresh (all Air), so layers above every column of the block are left as they are,
// and layers below every column's dirt are plain Stone.
void fill_block(uint8_t* voxels, size_t first, size_t count, const uint8_t* heights, const uint8_t* tops,
                const uint8_t* water_top) {
    constexpr uint8_t STONE = static_cast<uint8_t>(VoxelType::Stone);
    constexpr uint8_t DIRT = static_cast<uint8_t>(VoxelType::Dirt);
    constexpr uint8_t WATER = static_cast<uint8_t>(VoxelType::Water);
    int32_t lowest = TOP_FILLED_LAYER;
    int32_t highest = 0;
    for (size_t i = first; i < first + count; ++i) {
        lowest = std::min<int32_t>(lowest, heights[i]);
        highest = std::max<int32_t>(highest, std::max(heights[i], water_top[i]));
    }
    for (int32_t y = 0; y < lowest - 4; ++y)
        std::memset(voxels + static_cast<size_t>(y) * LAYER_VOXELS + first, STONE, count);
    for (int32_t y = std::max(lowest - 4, 0); y <= highest; ++y) {
        uint8_t* layer = voxels + static_cast<size_t>(y) * LAYER_VOXELS + first;
        const auto yy = static_cast<uint8_t>(y);
        size_t i = 0;
#if defined(__SSE2__)
        const __m128i vy = _mm_set1_epi8(static_cast<char>(yy));
        const __m128i four = _mm_set1_epi8(4);
        const __m128i stone = _mm_set1_epi8(static_cast<char>(STONE));
        const __m128i dirt = _mm_set1_epi8(static_cast<char>(DIRT));
        const __m128i water = _mm_set1_epi8(static_cast<char>(WATER));
        for (; i + 16 <= count; i += 16) {
            // Heights are 5..42 and y 0..42: signed byte compares are exact.
            const __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i*>(heights + first + i));
            const __m128i top = _mm_loadu_si128(reinterpret_cast<const __m128i*>(tops + first + i));
            const __m128i wt = _mm_loadu_si128(reinterpret_cast<const __m128i*>(water_top + first + i));
            const __m128i is_stone = _mm_cmpgt_epi8(_mm_sub_epi8(h, four), vy);      // y < h - 4
            const __m128i below = _mm_cmpgt_epi8(h, vy);                             // y < h
            const __m128i at_top = _mm_cmpeq_epi8(h, vy);                            // y == h
            const __m128i wet = _mm_andnot_si128(_mm_or_si128(below, at_top),
                                                 _mm_cmpgt_epi8(wt, _mm_sub_epi8(vy, _mm_set1_epi8(1))));  // h < y <= water_top
            __m128i v = _mm_and_si128(is_stone, stone);
            v = _mm_or_si128(v, _mm_and_si128(_mm_andnot_si128(is_stone, below), dirt));
            v = _mm_or_si128(v, _mm_and_si128(at_top, top));
            v = _mm_or_si128(v, _mm_and_si128(wet, water));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(layer + i), v);
        }
#endif
        for (; i < count; ++i) {
            const int32_t h = heights[first + i];
            uint8_t v = static_cast<uint8_t>(VoxelType::Air);
            if (y < h - 4)
                v = STONE;
            else if (y < h)
                v = DIRT;
            else if (y == h)
                v = tops[first + i];
            else if (y <= water_top[first + i])
                v = WATER;
            layer[i] = v;
        }
    }
}

constexpr int32_t DECORATED_FIRST = 14;
constexpr int32_t DECORATED_LAST = 369;
// How far in z a row's decorations write from the row itself: a base jittered by up to 2,
// plus the widest shape (a canopy of radius 4).
constexpr int32_t DECORATION_REACH = 2 + 4;

// The flowers and objects of one row of the decoration scan, x ascending.
void decorate_row(VoxelGrid& grid, const uint8_t* heights, int32_t z) {
    auto height_at = [&](int32_t cx, int32_t cz) {
        return static_cast<int32_t>(heights[static_cast<size_t>(cz) * GRID_SIZE + cx]);
    };
    const float dz = static_cast<float>(z) - 192.0f;
    const float dz2 = dz * dz;
    const bool lattice_row = z % 11 == 0;
    for (int32_t x = DECORATED_FIRST; x <= DECORATED_LAST; ++x) {
        const int32_t d = height_at(x, z);
        if (d < 13 || d > 29) continue;
        // e = centre_distance(x, z), computed only where it can matter: off the lattice, a
        // column at 76 or more (squared 5776) can hold no flower.
        const float dx = static_cast<float>(x) - 192.0f;
        const float e2 = dx * dx + dz2;
        if (!(lattice_row && x % 11 == 0) && e2 >= 5776.0f) continue;
        const float e = std::sqrt(e2);

        if (e > 12.0f && e < 75.0f) {
            const uint64_t f = hash_cell(x, z, 0x255) % 420;
            if (f <= 1) {
                set_voxel(grid, x, d + 1, z, VoxelType::Stem);
                set_voxel(grid, x, d + 2, z, f == 0 ? VoxelType::FlowerYellow : VoxelType::FlowerPink);
            }
        }

        if (x % 11 != 0 || z % 11 != 0 || !(e >= 28.0f)) continue;
        const uint64_t hh = hash_cell(x, z, 0x8f);
        const int32_t bx = x + static_cast<int32_t>(hh % 5) - 2;
        const int32_t bz = z + static_cast<int32_t>((hh >> 4) % 5) - 2;
        const int32_t v = height_at(bx, bz);
        if (v < 14 || v > 29) continue;
        const uint64_t g = (hh >> 8) % 100;
        const int32_t by = v + 1;
        if (g <= 41 && v >= 22) {
            build_rock(grid, bx, by, bz, (hh & 0x30000u) == 0);
        } else if (e < 64.0f && g < 26) {
            if ((hh >> 16) % 3 == 0)
                build_berry_bush(grid, bx, by, bz);
            else
                build_tree(grid, bx, by, bz, (hh & 0x40000u) == 0);
        } else if (e >= 64.0f && g < 48) {
            build_tree(grid, bx, by, bz, (hh >> 18) % 3 != 0);
        } else if (e >= 48.0f && g >= 48 && g <= 55) {
            build_berry_bush(grid, bx, by, bz);
        } else if (e >= 38.0f && e < 96.0f && g >= 56 && g <= 63) {
            build_rock(grid, bx, by, bz, false);
        }
    }
}

// The tallest object stands 17 layers over its base, a base at most 30 layers up.
constexpr int32_t DECORATION_TOP_LAYER = std::min(30 + 16, GRID_HEIGHT - 1);

// Brings into cache the untouched (Air) layers of a band of columns where its trees and
// bushes will grow, so the node builders do not wait on one cold line after another.
void warm_layers_above(const VoxelGrid& grid, const uint8_t* heights, size_t first, size_t count) {
    int32_t top = WATER_LEVEL;
    for (size_t i = first; i < first + count; ++i) top = std::max<int32_t>(top, heights[i]);
    for (int32_t y = top + 1; y <= DECORATION_TOP_LAYER; ++y) {
        const uint8_t* p = grid.voxels.data() + static_cast<size_t>(y) * LAYER_VOXELS + first;
        for (size_t k = 0; k < count; k += 64) {
#if defined(__GNUC__) || defined(__clang__)
            __builtin_prefetch(p + k, 1);
#endif
        }
    }
}

}  // namespace

VoxelGrid generate_terrain() {
    clear_upper_vector_state();  // a loaded game regenerates after the GPU has run
    VoxelGrid grid;
    const size_t columns = static_cast<size_t>(GRID_SIZE) * GRID_SIZE;
    // The height map: clamped heights (5 to 42) fit a byte each.
    std::vector<uint8_t> heights(columns);
    std::vector<uint8_t> tops(columns);
    std::vector<uint8_t> water_top(columns);

    // Centres per axis: r (192, 192), mountain (332, 56), hill (52, 66), lake (266, 262).
    std::vector<AxisTerms> xs(GRID_SIZE);
    std::vector<AxisTerms> zs(GRID_SIZE);
    for (int32_t v = 0; v < GRID_SIZE; ++v) {
        xs[static_cast<size_t>(v)] = axis_terms(v, 192.0f, 332.0f, 52.0f, 266.0f);
        zs[static_cast<size_t>(v)] = axis_terms(v, 192.0f, 56.0f, 66.0f, 262.0f);
    }
    const NoiseRows octave1 = noise_rows(corner_table(0), xs, 0);
    const NoiseRows octave2 = noise_rows(corner_table(1), xs, 1);
    XTerms xt;
    for (int32_t x = 0; x < GRID_SIZE; ++x) {
        const AxisTerms& ax = xs[static_cast<size_t>(x)];
        xt.f[x] = ax.f;
        xt.centre2[x] = ax.centre2;
        xt.mountain2[x] = ax.mountain2;
        xt.hill2[x] = ax.hill2;
        xt.lake2[x] = ax.lake2;
    }

    // Grass squares: the parity of x / 12 + z / 12, the x half looked up once.
    uint8_t x_square[GRID_SIZE];
    for (int32_t x = 0; x < GRID_SIZE; ++x) x_square[x] = static_cast<uint8_t>(x / 12);

    int32_t row_hr[GRID_SIZE];
    for (int32_t z = 0; z < GRID_SIZE; ++z) {
        const int32_t z_square = z / 12;
        const AxisTerms& az = zs[static_cast<size_t>(z)];
        const float river = 114.0f + 26.0f * std::sin(0.022f * az.f) - 14.0f * std::cos(0.008f * az.f);
        row_heights(xt, az, octave1, octave2, river, row_hr);
        for (int32_t x = 0; x < GRID_SIZE; ++x) {
            const int32_t hr = row_hr[x];
            const size_t i = static_cast<size_t>(z) * GRID_SIZE + x;
            const int32_t clamped = std::clamp(hr, 5, 42);
            heights[i] = static_cast<uint8_t>(clamped);
            tops[i] = static_cast<uint8_t>(top_material(x_square[x] + z_square, hr));
            // A flooded column (hr <= 11) has h <= 11, so its water starts at h + 1.
            water_top[i] = hr <= WATER_LEVEL - 1 ? static_cast<uint8_t>(WATER_LEVEL) : 0;
        }
    }

    // Fill a band of rows, then decorate the rows whose objects reach no further than what
    // is filled: the node builders then work on memory the fill just wrote, still in cache,
    // instead of cold lines scattered over the whole grid. Every cell is still filled before
    // any decoration writes it, and the decorations run in the same row order, so the world
    // is the one a full fill followed by a full decoration scan makes.
    constexpr int32_t BAND_ROWS = 8;
    int32_t next_row = DECORATED_FIRST;
    for (int32_t z0 = 0; z0 < GRID_SIZE; z0 += BAND_ROWS) {
        const int32_t rows = std::min(BAND_ROWS, GRID_SIZE - z0);
        fill_block(grid.voxels.data(), static_cast<size_t>(z0) * GRID_SIZE, static_cast<size_t>(rows) * GRID_SIZE,
                   heights.data(), tops.data(), water_top.data());
        warm_layers_above(grid, heights.data(), static_cast<size_t>(z0) * GRID_SIZE, static_cast<size_t>(rows) * GRID_SIZE);
        const int32_t filled_end = z0 + rows;  // rows below this are filled
        while (next_row <= DECORATED_LAST && next_row + DECORATION_REACH < filled_end) decorate_row(grid, heights.data(), next_row++);
    }
    while (next_row <= DECORATED_LAST) decorate_row(grid, heights.data(), next_row++);
    return grid;
}

}  // namespace thornmere
