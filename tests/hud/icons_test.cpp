/*
 * Tests the voxel icon renderer: the extent and face shading of a single voxel's splat, depth
 * order between overlapping splats, the eighteen building icons in kind order, and that a new
 * canvas carries them. Pictures are RGBA byte vectors in rows of ICON_WIDTH pixels. test_colors
 * and bv build the inputs that every render call here takes.
 */
#include <gtest/gtest.h>

#include <array>

#include "hud/hud_canvas.hpp"
#include "hud/icons.hpp"

using namespace thornmere;

namespace {

// There is no bounds check, so callers must keep x and y inside the picture.
std::array<uint8_t, 4> at(const std::vector<uint8_t>& rgba, int x, int y) {
    const size_t i = (static_cast<size_t>(y) * ICON_WIDTH + x) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
}

IconColorTable test_colors() {
    VoxelPalette p{};
    p[1] = {0.5f, 0.5f, 0.5f, 1.0f};  // emissive ignored
    // Entries 2 and 3 are pure red and pure green, so a test can tell which voxel shows by
    // comparing channels 0 and 1.
    p[2] = {1.0f, 0.0f, 0.0f, 0.0f};
    p[3] = {0.0f, 1.0f, 0.0f, 0.0f};
    return icon_color_table(p);
}

BlueprintVoxel bv(int dx, int dy, int dz, uint8_t t) { return {dx, dy, dz, static_cast<VoxelType>(t)}; }

}  // namespace

TEST(HudIcons, OneVoxelSplatShadesAndExtent) {
    const auto pic = render_icon_picture({bv(0, 0, 0, 1)}, test_colors());
    ASSERT_EQ(pic.size(), 13984u);
    // Scale 18.18, radius 14: a 29 x 29 square centred at (38, 23).
    EXPECT_EQ(at(pic, 38, 22), (std::array<uint8_t, 4>{208, 208, 208, 255}));  // upper rows: 1.12
    EXPECT_EQ(at(pic, 37, 23), (std::array<uint8_t, 4>{163, 163, 163, 255}));  // lower left: 0.88
    EXPECT_EQ(at(pic, 38, 23), (std::array<uint8_t, 4>{133, 133, 133, 255}));  // lower right: 0.72
    EXPECT_EQ(at(pic, 24, 9)[3], 255);
    EXPECT_EQ(at(pic, 52, 37)[3], 255);
    // These points lie just outside the splat's square, which spans x 24..52 and y 9..37, or at
    // the picture's corners; all of them must stay fully transparent.
    for (auto [x, y] : {std::pair{23, 23}, {53, 23}, {38, 8}, {38, 38}, {0, 0}, {75, 45}})
        EXPECT_EQ(at(pic, x, y), (std::array<uint8_t, 4>{0, 0, 0, 0})) << x << "," << y;
}

TEST(HudIcons, DepthDecidesNotOrderAndTiesGoToTheLater) {
    const IconColorTable colors = test_colors();
    // The higher voxel (type 3, green) is nearer where the two splats overlap, in either order.
    for (const auto& list : {std::vector{bv(0, 0, 0, 2), bv(0, 1, 0, 3)}, std::vector{bv(0, 1, 0, 3), bv(0, 0, 0, 2)}}) {
        const auto pic = render_icon_picture(list, colors);
        // A zero red channel with a non-zero green one means the green voxel covers this pixel.
        EXPECT_EQ(at(pic, 38, 28)[0], 0);
        EXPECT_GT(at(pic, 38, 28)[1], 0);
        EXPECT_GT(at(pic, 38, 31)[0], 0);  // below the higher splat: the lower voxel shows
    }
    // The same voxel twice: equal depth, the later entry wins.
    const auto pic = render_icon_picture({bv(2, 0, 1, 2), bv(2, 0, 1, 3)}, colors);
    EXPECT_EQ(at(pic, 38, 23)[0], 0);
    EXPECT_GT(at(pic, 38, 23)[1], 0);

    const auto empty = render_icon_picture({}, colors);
    EXPECT_EQ(empty, std::vector<uint8_t>(ICON_BYTES, 0));
}

TEST(HudIcons, EighteenIconsInKindOrder) {
    const auto icons = render_building_icons();
    ASSERT_EQ(icons.size(), 18u);
    for (size_t k = 0; k < icons.size(); ++k) {
        EXPECT_EQ(icons[k].kind, static_cast<BuildingKind>(k));
        ASSERT_EQ(icons[k].rgba.size(), ICON_BYTES);
        int covered = 0;
        bool clean = true;
        // Each step of 4 visits one pixel, which must be either fully transparent with zero colour
        // or fully opaque; partial alpha fails it.
        for (size_t p = 0; p < ICON_BYTES; p += 4) {
            const uint8_t a = icons[k].rgba[p + 3];
            covered += a == 255;
            if (a == 0) clean = clean && icons[k].rgba[p] == 0 && icons[k].rgba[p + 1] == 0 && icons[k].rgba[p + 2] == 0;
            else clean = clean && a == 255;
        }
        EXPECT_GT(covered, 100) << k;
        EXPECT_TRUE(clean) << k;
    }
}

TEST(HudIcons, NewCanvasCarriesTheIcons) {
    const HudCanvas c = hud_canvas_new(4, 3);
    EXPECT_EQ(c.icons.size(), 18u);
    // A 4 x 3 canvas at four bytes per pixel holds 48 bytes, and they start at zero.
    EXPECT_EQ(c.pixels, std::vector<uint8_t>(48, 0));
    EXPECT_EQ(c.width, 4);
    EXPECT_EQ(c.height, 3);
    EXPECT_EQ(c.minimap_w, 0);
    EXPECT_TRUE(c.regions.empty());
}
