#include "hud/minimap.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "voxel_grid/numeric.hpp"
#include "voxel_grid/vector_state.hpp"

namespace thornmere {

namespace {

constexpr uint32_t BUILDING_MARKER = 0xfff68434u;
constexpr uint32_t VILLAGER_MARKER = 0xff52e8ffu;
constexpr uint32_t THREAT_MARKER = 0xff3434f5u;
constexpr uint32_t CAMERA_BOX = 0xdcffffffu;
constexpr uint32_t TREE_GREEN = 0xff2e6c26u;
constexpr uint32_t GRASS_GREEN = 0xff3eae70u;

// World coordinate -> picture offset: trunc(v / 384 * 168) in f32, saturating.
inline int32_t world_to_picture(float v) {
    return sat_f32_to_i32(v / static_cast<float>(GRID_SIZE) * static_cast<float>(MINIMAP_SIZE));
}

// Opaque square of canvas pixels [x0, x1] x [y0, y1], clipped to the canvas only.
void put_square(HudCanvas& c, int64_t x0, int64_t x1, int64_t y0, int64_t y1, uint32_t colour) {
    x0 = std::max<int64_t>(x0, 0);
    y0 = std::max<int64_t>(y0, 0);
    x1 = std::min<int64_t>(x1, static_cast<int64_t>(c.width) - 1);
    y1 = std::min<int64_t>(y1, static_cast<int64_t>(c.height) - 1);
    for (int64_t y = y0; y <= y1; ++y) {
        for (int64_t x = x0; x <= x1; ++x) {
            put_pixel(c, pixel_index(c, static_cast<int32_t>(x), static_cast<int32_t>(y)), colour);
        }
    }
}

void marker(HudCanvas& c, float wx, float wz, int64_t before, int64_t after, uint32_t colour) {
    const int64_t cx = static_cast<int64_t>(c.minimap_x) + world_to_picture(wx);
    const int64_t cy = static_cast<int64_t>(c.minimap_y) + world_to_picture(wz);
    put_square(c, cx - before, cx + after, cy - before, cy + after, colour);
}

// True when a whole 384-voxel row of a layer is Air (0), which the scan passes through.
inline bool row_is_air(const uint8_t* row) {
    uint64_t any = 0;
    for (int32_t k = 0; k < GRID_SIZE; k += 8) {
        uint64_t w;
        std::memcpy(&w, row + k, 8);
        any |= w;
    }
    return any == 0;
}

// Per type byte: does the terrain scan stop at it (the complement of the skip set)?
constexpr std::array<bool, 256> STOPS_SCAN = [] {
    std::array<bool, 256> t{};
    for (int v = 0; v < 256; ++v) t[static_cast<size_t>(v)] = !minimap_skips(static_cast<uint8_t>(v));
    return t;
}();

inline void prefetch([[maybe_unused]] const uint8_t* p) {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(p);
#endif
}

// World column shown by picture column or row i: floor(16 i / 7), capped at 383.
inline int32_t sample_coord(int32_t i) { return std::min((16 * i) / 7, GRID_SIZE - 1); }

constexpr uint8_t NOT_FOUND = 255;

// put_pixel for a run of n colours from byte index `at` on: stored, not blended; nothing
// past the end of the canvas is written.
void store_colours(HudCanvas& c, size_t at, const uint32_t* colours, size_t n) {
    if (at > c.pixels.size()) return;
    n = std::min(n, (c.pixels.size() - at) / 4);
    uint8_t* p = c.pixels.data() + at;
    for (size_t k = 0; k < n; ++k, p += 4) {
        const uint32_t colour = colours[k];
        p[0] = static_cast<uint8_t>(colour);
        p[1] = static_cast<uint8_t>(colour >> 8);
        p[2] = static_cast<uint8_t>(colour >> 16);
        p[3] = static_cast<uint8_t>(colour >> 24);
    }
}

// Terrain colours of the whole picture. The scan goes layer by layer over the whole picture
// rather than column by column: each step then reads rows of one layer at a steady stride
// instead of jumping a whole layer per voxel, which the memory system serves far better.
// The result is the same as scanning each column down on its own; a column that is all
// skip types takes y 0.
void scan_whole_picture(const VoxelGrid& grid, const int32_t* sample, uint32_t* colours) {
    uint8_t top[MINIMAP_SIZE][MINIMAP_SIZE];
    uint8_t type[MINIMAP_SIZE][MINIMAP_SIZE];
    std::memset(top, NOT_FOUND, sizeof top);
    std::memset(type, 0, sizeof type);
    int32_t pending[MINIMAP_SIZE];
    for (int32_t& p : pending) p = MINIMAP_SIZE;
    int32_t total = MINIMAP_SIZE * MINIMAP_SIZE;
    for (int32_t y = GRID_HEIGHT - 1; y >= 0 && total > 0; --y) {
        for (int32_t j = 0; j < MINIMAP_SIZE; ++j) {
            if (pending[j] == 0) continue;
            const uint8_t* row = grid.voxels.data() + voxel_index(0, y, sample[j]);
            if (j + 8 < MINIMAP_SIZE) {
                // Rows of a layer lie ~900 bytes apart: fetch ahead what the hardware
                // prefetcher does not guess.
                const uint8_t* ahead = grid.voxels.data() + voxel_index(0, y, sample[j + 8]);
                for (int32_t k = 0; k < GRID_SIZE; k += 64) prefetch(ahead + k);
            }
            if (row_is_air(row)) continue;  // the common case above the ground
            // Branch-free: near the ground, which columns are still open is a random
            // pattern that would defeat branch prediction.
            int32_t hits = 0;
            for (int32_t i = 0; i < MINIMAP_SIZE; ++i) {
                const uint8_t t = row[sample[i]];
                const bool hit = (top[j][i] == NOT_FOUND) & STOPS_SCAN[t];
                top[j][i] = hit ? static_cast<uint8_t>(y) : top[j][i];
                type[j][i] = hit ? t : type[j][i];
                hits += hit;
            }
            pending[j] -= hits;
            total -= hits;
        }
    }
    for (int32_t j = 0; j < MINIMAP_SIZE; ++j) {
        if (pending[j] == 0) continue;
        const uint8_t* bottom = grid.voxels.data() + voxel_index(0, 0, sample[j]);
        for (int32_t i = 0; i < MINIMAP_SIZE; ++i)
            if (top[j][i] == NOT_FOUND) type[j][i] = bottom[sample[i]];
    }
    for (int32_t j = 0; j < MINIMAP_SIZE; ++j) {
        for (int32_t i = 0; i < MINIMAP_SIZE; ++i) {
            const int32_t y = top[j][i] == NOT_FOUND ? 0 : top[j][i];
            colours[j * MINIMAP_SIZE + i] = minimap_color(grid, sample[i], y, sample[j], type[j][i]);
        }
    }
}

// Terrain colour of one world column, scanning it down on its own.
uint32_t scan_column(const VoxelGrid& grid, int32_t x, int32_t z) {
    const uint8_t* column = grid.voxels.data() + voxel_index(x, 0, z);
    for (int32_t y = GRID_HEIGHT - 1; y >= 0; --y) {
        const uint8_t t = column[static_cast<size_t>(y) * LAYER_VOXELS];
        if (STOPS_SCAN[t]) return minimap_color(grid, x, y, z, t);
    }
    return minimap_color(grid, x, 0, z, column[0]);
}

// First and one-past-last picture index whose sampled world coordinate lies in chunk c.
struct PictureSpan {
    int32_t begin = 0;
    int32_t end = 0;
};

// Past this many changed chunks one whole-picture scan is cheaper than column scans.
constexpr int32_t MAX_CHUNKS_PATCHED = 96;

// Brings the cached terrain picture up to date with the grid and returns it.
const uint32_t* terrain_picture(MinimapCache& cache, const VoxelGrid& grid, const int32_t* sample) {
    constexpr size_t PIXELS = static_cast<size_t>(MINIMAP_SIZE) * MINIMAP_SIZE;
    if (cache.colours.size() != PIXELS) {
        cache.colours.assign(PIXELS, 0);
        cache.grid_serial = 0;
    }
    if (grid.voxels.size() < VOXEL_COUNT) {
        // A grid without its voxel bytes (a moved-from state): nothing to look up, every
        // column reads as Air at y 0. Not cached: there is nothing to save.
        for (size_t p = 0; p < PIXELS; ++p) cache.colours[p] = minimap_color(grid, 0, 0, 0, 0);
        cache.grid_serial = 0;
        return cache.colours.data();
    }

    int32_t changed = 0;
    if (cache.grid_serial == grid.serial) {
        for (size_t c = 0; c < CHUNK_COUNT; ++c) changed += cache.chunk_changes[c] != grid.chunk_changes[c];
    }
    if (cache.grid_serial != grid.serial || changed > MAX_CHUNKS_PATCHED) {
        scan_whole_picture(grid, sample, cache.colours.data());
    } else if (changed > 0) {
        // The picture indices that fall in each chunk row or column.
        std::array<PictureSpan, CHUNKS_PER_ROW> spans{};
        for (int32_t i = MINIMAP_SIZE - 1; i >= 0; --i) spans[static_cast<size_t>(sample[i] / CHUNK_SIZE)].begin = i;
        for (int32_t i = 0; i < MINIMAP_SIZE; ++i) spans[static_cast<size_t>(sample[i] / CHUNK_SIZE)].end = i + 1;
        for (int32_t cz = 0; cz < CHUNKS_PER_ROW; ++cz) {
            for (int32_t cx = 0; cx < CHUNKS_PER_ROW; ++cx) {
                const size_t c = chunk_index(cx, cz);
                if (cache.chunk_changes[c] == grid.chunk_changes[c]) continue;
                const PictureSpan& rows = spans[static_cast<size_t>(cz)];
                const PictureSpan& cols = spans[static_cast<size_t>(cx)];
                for (int32_t j = rows.begin; j < rows.end; ++j)
                    for (int32_t i = cols.begin; i < cols.end; ++i)
                        cache.colours[static_cast<size_t>(j) * MINIMAP_SIZE + i] = scan_column(grid, sample[i], sample[j]);
            }
        }
    }
    cache.grid_serial = grid.serial;
    cache.chunk_changes = grid.chunk_changes;
    return cache.colours.data();
}

}  // namespace

uint32_t minimap_color(const VoxelGrid& grid, int32_t x, int32_t y, int32_t z, uint8_t type) {
    switch (static_cast<VoxelType>(type)) {
        case VoxelType::Sand: return 0xff86c6d8u;
        case VoxelType::Water: return 0xffc68a30u;
        case VoxelType::Stone:
        case VoxelType::Slate: return 0xff908884u;
        case VoxelType::PaleStone:
        case VoxelType::Cobble: return 0xffaec0c6u;
        case VoxelType::Blue:
        case VoxelType::LightBlue: return 0xffe0762eu;
        case VoxelType::Snow: return 0xfff8f0ecu;
        default: break;
    }
    // A grid without its voxel bytes (a moved-from state) has nothing to look up.
    if (y + 4 <= GRID_HEIGHT - 1 && grid.voxels.size() >= VOXEL_COUNT) {
        const VoxelType above = voxel_at(grid, x, y + 4, z);
        if (above == VoxelType::LeavesDark || above == VoxelType::Leaves) return TREE_GREEN;
    }
    return GRASS_GREEN;
}

void draw_minimap(HudCanvas& c, const GameState& game, float camera_x, float camera_z) {
    clear_upper_vector_state();  // each frame's HUD follows the frame's GPU calls
    const int64_t W = c.width;
    const int64_t H = c.height;
    const auto at = [](int64_t v) { return clamp_i64_to_i32(v); };
    // The frame panel (W - 182, H - 182, 176 x 176): its fill is blended only on the 4-px
    // ring around the picture, since the picture stores opaque pixels over the rest of it;
    // then the 2-px border, as a panel draws it.
    const int64_t fx = W - 182;
    const int64_t fy = H - 182;
    fill_rect(c, at(fx), at(fy), 176, 4, COLOR_PANEL);
    fill_rect(c, at(fx), at(fy + 172), 176, 4, COLOR_PANEL);
    fill_rect(c, at(fx), at(fy + 4), 4, 168, COLOR_PANEL);
    fill_rect(c, at(fx + 172), at(fy + 4), 4, 168, COLOR_PANEL);
    fill_rect(c, at(fx), at(fy), 176, 2, COLOR_BORDER_GOLD);
    fill_rect(c, at(fx), at(fy + 174), 176, 2, COLOR_BORDER_GOLD);
    fill_rect(c, at(fx), at(fy), 2, 176, COLOR_BORDER_GOLD);
    fill_rect(c, at(fx + 174), at(fy), 2, 176, COLOR_BORDER_GOLD);
    c.minimap_x = at(W - 178);
    c.minimap_y = at(H - 178);
    c.minimap_w = MINIMAP_SIZE;
    c.minimap_h = MINIMAP_SIZE;

    int32_t sample[MINIMAP_SIZE];
    for (int32_t i = 0; i < MINIMAP_SIZE; ++i) sample[i] = sample_coord(i);
    const uint32_t* picture = terrain_picture(c.minimap_cache, game.grid, sample);
    for (int32_t j = 0; j < MINIMAP_SIZE; ++j) {
        const int64_t py = static_cast<int64_t>(c.minimap_y) + j;
        if (py < 0 || py >= H) continue;
        // The visible run of this picture row, copied in one go (colours are 0xAABBGGRR,
        // bytes R, G, B, A in memory, like the canvas).
        const int64_t first = std::max<int64_t>(0, -static_cast<int64_t>(c.minimap_x));
        const int64_t last = std::min<int64_t>(MINIMAP_SIZE, W - c.minimap_x);
        if (first >= last) continue;
        const size_t at_px = pixel_index(c, static_cast<int32_t>(c.minimap_x + first), static_cast<int32_t>(py));
        store_colours(c, at_px, picture + j * MINIMAP_SIZE + first, static_cast<size_t>(last - first));
    }

    for (const Building& b : game.buildings) marker(c, b.center_x(), b.center_z(), 2, 2, BUILDING_MARKER);
    for (const Villager& v : game.villagers) marker(c, v.x, v.z, 1, 1, VILLAGER_MARKER);
    for (const Threat& t : game.threats) marker(c, t.x, t.z, 2, 1, THREAT_MARKER);

    const int64_t ox = world_to_picture(camera_x);
    const int64_t oz = world_to_picture(camera_z);
    const int64_t px = c.minimap_x + ox - 12;
    const int64_t py = c.minimap_y + oz - 9;
    fill_rect(c, at(px), at(py), 24, 2, CAMERA_BOX);
    fill_rect(c, at(px), at(c.minimap_y + oz + 7), 24, 2, CAMERA_BOX);
    fill_rect(c, at(px), at(py), 2, 18, CAMERA_BOX);
    fill_rect(c, at(c.minimap_x + ox + 10), at(py), 2, 18, CAMERA_BOX);
}

}  // namespace thornmere
