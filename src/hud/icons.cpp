/*
 * Renders building blueprints into small RGBA pictures on the CPU. Palette colours are raised to
 * display gamma once. Each voxel is then projected isometrically, the whole set is fitted to the
 * picture, and each voxel is splatted as a shaded square behind a depth test.
 * render_building_icons renders the kinds in ALL_BUILDING_KINDS order.
 */
#include "hud/icons.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "voxel_grid/numeric.hpp"

namespace thornmere {

namespace {

// Projection: screen x is (dx - dz) * AXIS_X and screen y is (dx + dz) * AXIS_Y_GROUND - dy *
// AXIS_Y_HEIGHT, so higher voxels move up the picture.
constexpr float AXIS_X = 0.866f;
constexpr float AXIS_Y_GROUND = 0.45f;
constexpr float AXIS_Y_HEIGHT = 0.92f;
constexpr float FIT_W = 68.0f;
constexpr float FIT_H = 40.0f;
constexpr float FIT_MARGIN = 2.2f;
constexpr float CENTRE_X = 38.0f;
constexpr float CENTRE_Y = 23.92f;
constexpr float SPLAT_FACTOR = 0.72f;
constexpr float DEPTH_PER_DY = 0.12f;
constexpr float DEPTH_PER_ROW = -0.01f;
constexpr float SHADE_TOP = 1.12f;
constexpr float SHADE_LEFT = 0.88f;
constexpr float SHADE_RIGHT = 0.72f;
constexpr float DISPLAY_GAMMA = 0.45454544f;

// Sums and differences of blueprint offsets are taken in integers first; 64 bits keep them
// defined for any offsets.
inline float f32_of(int64_t v) { return static_cast<float>(v); }

// Shades above 1 can overshoot, so the product is clamped before conversion: c 0.9 with SHADE_TOP
// gives 257.0, stored as 255.
inline uint8_t channel(float shade, float c) {
    const float v = std::clamp(shade * c * 255.0f, 0.0f, 255.0f);
    return sat_f32_to_u8(v);
}

}  // namespace

IconColorTable icon_color_table(const VoxelPalette& palette) {
    IconColorTable t{};
    for (size_t i = 0; i < palette.size(); ++i) {
        for (size_t ch = 0; ch < 3; ++ch) t[i][ch] = std::pow(palette[i][ch], DISPLAY_GAMMA);
    }
    return t;
}

std::vector<uint8_t> render_icon_picture(const std::vector<BlueprintVoxel>& voxels,
                                         const IconColorTable& colors) {
    std::vector<uint8_t> rgba(ICON_BYTES, 0);
    if (voxels.empty()) return rgba;
    // Starting at minus infinity lets the first splat on a pixel always pass; larger depth wins.
    std::vector<float> depth_buf(static_cast<size_t>(ICON_WIDTH) * ICON_HEIGHT,
                                 -std::numeric_limits<float>::infinity());

    const auto proj_x = [](const BlueprintVoxel& v) {
        return f32_of(static_cast<int64_t>(v.dx) - v.dz) * AXIS_X;
    };
    const auto proj_y = [](const BlueprintVoxel& v) {
        return f32_of(v.dy) * (-AXIS_Y_HEIGHT) + f32_of(static_cast<int64_t>(v.dx) + v.dz) * AXIS_Y_GROUND;
    };

    float sx_min = std::numeric_limits<float>::infinity();
    float sx_max = -std::numeric_limits<float>::infinity();
    float sy_min = sx_min;
    float sy_max = sx_max;
    for (const BlueprintVoxel& v : voxels) {
        const float sx = proj_x(v);
        const float sy = proj_y(v);
        sx_min = std::min(sx_min, sx);
        sx_max = std::max(sx_max, sx);
        sy_min = std::min(sy_min, sy);
        sy_max = std::max(sy_max, sy);
    }
    // Fits the padded bounding box of the projected centres into 68 x 40 pixels. For one voxel
    // both extents are 0: scale = min(68 / 2.2, 40 / 2.2) = 18.18, and r = ceil(18.18 * 0.72) =
    // 14, a 29 x 29 splat.
    const float scale = std::min(FIT_W / std::max(sx_max - sx_min + FIT_MARGIN, 1.0f),
                                 FIT_H / std::max(sy_max - sy_min + FIT_MARGIN, 1.0f));
    const int32_t r = sat_f32_to_i32(std::ceil(std::max(scale * SPLAT_FACTOR, 1.0f)));
    const float mid_x = (sx_max + sx_min) * 0.5f;
    const float mid_y = (sy_max + sy_min) * 0.5f;

    for (const BlueprintVoxel& v : voxels) {
        const int32_t px0 = sat_f32_to_i32((proj_x(v) - mid_x) * scale + CENTRE_X);
        const int32_t py0 = sat_f32_to_i32((proj_y(v) - mid_y) * scale + CENTRE_Y);
        // Depth grows with dx + dz and more weakly with height. Each splat row above the centre
        // adds 0.01.
        const float depth0 = f32_of(v.dy) * DEPTH_PER_DY + f32_of(static_cast<int64_t>(v.dx) + v.dz);
        const auto& c = colors[static_cast<uint8_t>(v.voxel)];
        for (int64_t k = -r; k <= r; ++k) {
            const int64_t row = static_cast<int64_t>(py0) + k;
            if (row < 0 || row >= ICON_HEIGHT) continue;
            const float depth = depth0 + static_cast<float>(k) * DEPTH_PER_ROW;
            for (int64_t l = -r; l <= r; ++l) {
                const int64_t col = static_cast<int64_t>(px0) + l;
                if (col < 0 || col >= ICON_WIDTH) continue;
                const size_t p = static_cast<size_t>(row) * ICON_WIDTH + static_cast<size_t>(col);
                // Equal depth passes, so on a tie the later voxel overwrites; a NaN depth never
                // passes.
                if (!(depth >= depth_buf[p])) continue;
                depth_buf[p] = depth;
                // Rows above the centre take the top shade. The centre row and those below split
                // into a left face (l < 0) and a right face that includes the centre column.
                const float shade = k < 0 ? SHADE_TOP : (l < 0 ? SHADE_LEFT : SHADE_RIGHT);
                uint8_t* px = rgba.data() + p * 4;
                px[0] = channel(shade, c[0]);
                px[1] = channel(shade, c[1]);
                px[2] = channel(shade, c[2]);
                px[3] = 255;
            }
        }
    }
    return rgba;
}

std::vector<BuildingIcon> render_building_icons() {
    const IconColorTable colors = icon_color_table(voxel_palette());
    std::vector<BuildingIcon> icons;
    icons.reserve(BUILDING_KIND_COUNT);
    for (BuildingKind kind : ALL_BUILDING_KINDS) {
        icons.push_back(BuildingIcon{kind, render_icon_picture(building_blueprint(kind), colors)});
    }
    return icons;
}

}  // namespace thornmere
