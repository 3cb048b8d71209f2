/*
 * Builds a whole terrain grid in three passes. First each column gets a height: two layers of
 * hashed value noise, flattened to a plateau around (192, 192), then raised by two hills and
 * lowered by a winding river trench and a lake hollow. Each column also gets a top material and a
 * flooded flag. fill_columns then writes every layer up to the tallest possible column.
 * scatter_decorations runs last, because the fill overwrites every voxel it reaches; it reads the
 * clamped heights so decorations sit on the written surface.
 */
#pragma once
// The straightforward terrain generator, column by column, kept as the reference the fast
// generator must match byte for byte, node for node.

#include <algorithm>
#include <cmath>
#include <vector>

#include "voxel_grid/numeric.hpp"
#include "voxel_grid/resource_nodes.hpp"
#include "voxel_grid/terrain.hpp"
#include "voxel_grid/voxel_grid.hpp"

namespace thornmere::reference_terrain {


// Every float expression below is written in the order the generator defines it; with
// contraction disabled the heights come out the same on every machine.

inline uint64_t hash_cell(int64_t x, int64_t z, uint64_t salt) {
    // The signed coordinates are cast to unsigned, so negatives wrap modulo 2^64. The two products
    // are XORed, then two xor-shift-multiply rounds mix the bits, with the salt folded in on the
    // first round. The result depends only on (x, z, salt), so each salt gives its own repeatable
    // stream.
    uint64_t v = (static_cast<uint64_t>(x) * 0x9E3779B97F4A7C15ull) ^
                 (static_cast<uint64_t>(z) * 0xBF58476D1CE4E5B9ull);
    v = (v ^ (v >> 30) ^ salt) * 0xBF58476D1CE4E5B9ull;
    v = (v ^ (v >> 27)) * 0x94D049BB133111EBull;
    return v ^ (v >> 31);
}


inline float corner(int32_t i, int32_t k, uint64_t salt) {
    // Keeps the low 16 bits, so the value lies in [0, 1]: 0 maps to 0.0 and 0xFFFF to exactly 1.0.
    return static_cast<float>(hash_cell(i, k, salt) & 0xFFFFu) / 65535.0f;
}

inline float falloff(float weight, float d, float radius) {
    // t falls from 1 at the centre to 0 at the radius, and squaring it gives a smooth dome.
    // Callers only pass d < radius. Example: weight 26, d 52.5, radius 105 gives t 0.5 and a
    // result of 6.5.
    const float t = 1.0f - d / radius;
    return weight * (t * t);
}

inline float dist(float x, float z, float cx, float cz) {
    const float dx = x - cx;
    const float dz = z - cz;
    return std::sqrt(dx * dx + dz * dz);
}


inline float value_noise(int32_t x, int32_t z, float frequency, uint64_t salt) {
    const float fx = static_cast<float>(x) * frequency;
    const float fz = static_cast<float>(z) * frequency;
    // The cell corner is the floor of the scaled position, so tx and tz lie in [0, 1) for negative
    // coordinates too.
    const int32_t cx = floor_to_i32(fx);
    const int32_t cz = floor_to_i32(fz);
    const float tx = fx - static_cast<float>(cx);
    const float tz = fz - static_cast<float>(cz);
    // These are smoothstep weights, 3t² - 2t³, which have zero slope at the cell edges. Example: x
    // 100 at frequency 0.011 gives fx 1.1, cell 1, tx ≈ 0.1 and wx ≈ 2.8 · 0.01 = 0.028.
    const float wx = (3.0f - 2.0f * tx) * (tx * tx);
    const float wz = (3.0f - 2.0f * tz) * (tz * tz);
    const int32_t cx1 = sat_add_i32(cx, 1);
    const int32_t cz1 = sat_add_i32(cz, 1);
    const float c00 = corner(cx, cz, salt);
    const float c10 = corner(cx1, cz, salt);
    const float c01 = corner(cx, cz1, salt);
    const float c11 = corner(cx1, cz1, salt);
    // Bilinear blend of the four hashed corners: first along x on both rows, then between the rows
    // along z.
    const float a = c00 + (c10 - c00) * wx;
    const float b = c01 + (c11 - c01) * wx;
    return a + (b - a) * wz;
}

inline int32_t terrain_height(int32_t x, int32_t z) {
    const float fx = static_cast<float>(x);
    const float fz = static_cast<float>(z);
    const float n1 = value_noise(x, z, 0.011f, 0x2a);
    const float n2 = value_noise(x, z, 0.028f, 0x3b);
    const float r = dist(fx, fz, 192.0f, 192.0f);
    // flat is 0 within radius 58 of the centre, so h is exactly 15 there. It is 1 beyond radius
    // 110, and halfway at radius 84. The noise term spans -6 to 10.5, so away from the features h
    // lies between 9 and 25.5.
    const float flat = std::clamp((r - 58.0f) / 52.0f, 0.0f, 1.0f);
    float h = 15.0f + (12.0f * n1 + 4.5f * n2 - 6.0f) * flat;

    const float dm = dist(fx, fz, 332.0f, 56.0f);
    if (dm < 105.0f) h += falloff(26.0f, dm, 105.0f);
    const float dh = dist(fx, fz, 52.0f, 66.0f);
    if (dh < 80.0f) h += falloff(14.0f, dh, 80.0f);
    // The river's centre line shifts in x as z changes. Columns within 20 of it are lowered by up
    // to 9.5.
    const float river = 114.0f + 26.0f * std::sin(0.022f * fz) - 14.0f * std::cos(0.008f * fz);
    const float dr = std::fabs(fx - river);
    if (dr < 20.0f) h -= falloff(9.5f, dr, 20.0f);
    const float dl = dist(fx, fz, 266.0f, 262.0f);
    if (dl < 28.0f) h -= falloff(8.5f, dl, 28.0f);

    return sat_f32_to_i32(std::round(h));  // ties away from zero
}


// hr is the unclamped height. The grass checkerboard uses 12×12 tiles; x and z are never negative
// here, so the integer division acts as a floor. Example: (30, 5) gives 2 + 0 = 2, which is even,
// so Grass.
inline VoxelType top_material(int32_t x, int32_t z, int32_t hr) {
    if (hr <= WATER_LEVEL) return VoxelType::Sand;
    if (hr < 26) return ((x / 12 + z / 12) % 2 == 0) ? VoxelType::Grass : VoxelType::GrassDark;
    if (hr < 34) return VoxelType::Stone;
    return VoxelType::Snow;
}

// Per column: Stone below h - 4, four layers of Dirt, the top material at h, and Water
// from h + 1 up to WATER_LEVEL where hr <= 11. The columns are filled layer by layer so
// the writes run through memory in order instead of striding a whole layer per voxel.
inline void fill_columns(VoxelGrid& grid, const std::vector<int32_t>& heights, const std::vector<uint8_t>& tops,
                  const std::vector<uint8_t>& flooded) {
    // Heights are clamped to at most 42, and water only reaches WATER_LEVEL, so layers above this
    // are never written. They keep whatever the newly built grid holds.
    const int32_t top_layer = std::max(42, WATER_LEVEL);
    for (int32_t y = 0; y <= top_layer; ++y) {
        // i is a column index laid out as z·GRID_SIZE + x, the same layout as heights. A layer
        // therefore has to hold exactly one voxel per column.
        uint8_t* layer = grid.voxels.data() + static_cast<size_t>(y) * LAYER_VOXELS;
        for (size_t i = 0; i < LAYER_VOXELS; ++i) {
            const int32_t h = heights[i];
            uint8_t v;
            // Example h 20: y 0..15 is Stone, 16..19 is Dirt, 20 is the top, and above that comes
            // Water or Air. At the clamped minimum h 5, only y 0 is Stone.
            if (y < h - 4)
                v = static_cast<uint8_t>(VoxelType::Stone);
            else if (y < h)
                v = static_cast<uint8_t>(VoxelType::Dirt);
            else if (y == h)
                v = tops[i];
            else if (y <= WATER_LEVEL && flooded[i])
                v = static_cast<uint8_t>(VoxelType::Water);
            else
                v = static_cast<uint8_t>(VoxelType::Air);
            layer[i] = v;
        }
    }
}

inline float centre_distance(int32_t x, int32_t z) {
    return dist(static_cast<float>(x), static_cast<float>(z), 192.0f, 192.0f);
}

inline void scatter_decorations(VoxelGrid& grid, const std::vector<int32_t>& heights) {
    auto height_at = [&](int32_t x, int32_t z) { return heights[static_cast<size_t>(z) * GRID_SIZE + x]; };
    for (int32_t z = 14; z <= 369; ++z) {
        for (int32_t x = 14; x <= 369; ++x) {
            const int32_t d = height_at(x, z);
            // Decorations only go on mid-height ground, heights 13..29.
            if (d < 13 || d > 29) continue;
            const float e = centre_distance(x, z);

            if (e > 12.0f && e < 75.0f) {
                // About 2 in 420 columns inside the ring 12 < e < 75 get a flower. Residue 0 gives
                // yellow and 1 gives pink; the stem sits one voxel above the ground and the bloom
                // two above.
                const uint64_t f = hash_cell(x, z, 0x255) % 420;
                if (f <= 1) {
                    set_voxel(grid, x, d + 1, z, VoxelType::Stem);
                    set_voxel(grid, x, d + 2, z, f == 0 ? VoxelType::FlowerYellow : VoxelType::FlowerPink);
                }
            }

            // Larger objects are tried only on an 11-spaced lattice at least 28 from the centre.
            if (x % 11 != 0 || z % 11 != 0 || !(e >= 28.0f)) continue;
            // One hash feeds every choice. hh % 5 and (hh >> 4) % 5 jitter the base by -2..+2, so
            // bx and bz stay within 12..371. Bits from 8 upward pick g in 0..99, and the bits from
            // 16 upward pick the variants.
            const uint64_t hh = hash_cell(x, z, 0x8f);
            const int32_t bx = x + static_cast<int32_t>(hh % 5) - 2;
            const int32_t bz = z + static_cast<int32_t>((hh >> 4) % 5) - 2;
            const int32_t v = height_at(bx, bz);
            if (v < 14 || v > 29) continue;
            const uint64_t g = (hh >> 8) % 100;
            const int32_t by = v + 1;
            // The first matching branch wins. Rocks claim g ≤ 41 on ground of 22 or higher at any
            // distance. Otherwise the inner area below 64 mixes bushes (a third) and trees. The
            // outer area gets trees, then bushes for g 48..55, then plain rocks for g 56..63
            // within 38..96.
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
}


inline VoxelGrid generate_terrain() {
    VoxelGrid grid;
    const size_t columns = static_cast<size_t>(GRID_SIZE) * GRID_SIZE;
    std::vector<int32_t> heights(columns);
    std::vector<uint8_t> tops(columns);
    std::vector<uint8_t> flooded(columns);
    for (int32_t z = 0; z < GRID_SIZE; ++z) {
        for (int32_t x = 0; x < GRID_SIZE; ++x) {
            const size_t i = static_cast<size_t>(z) * GRID_SIZE + x;
            const int32_t hr = terrain_height(x, z);
            // Only the stored height is clamped to 5..42; the top material and the flood flag use
            // the raw hr. Example: hr 50 is stored as height 42 with a Snow top.
            heights[i] = std::clamp(hr, 5, 42);
            tops[i] = static_cast<uint8_t>(top_material(x, z, hr));
            // A column with hr equal to WATER_LEVEL gets a Sand top but no water above it.
            flooded[i] = hr <= WATER_LEVEL - 1;
        }
    }
    fill_columns(grid, heights, tops, flooded);
    scatter_decorations(grid, heights);
    return grid;
}

}  // namespace thornmere::reference_terrain
