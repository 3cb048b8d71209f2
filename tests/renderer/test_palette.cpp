#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "renderer/palette.hpp"

namespace thornmere {
namespace {

TEST(VoxelPalette, FixedEntriesAndDefaults) {
    const VoxelPalette p = voxel_palette();
    static_assert(sizeof(VoxelPalette) == 4096);

    for (float v : p[0]) EXPECT_EQ(v, 0.0f);

    // Lantern: full red stays 1 under the power curve; emissive is not converted.
    EXPECT_EQ(p[22][0], 1.0f);
    EXPECT_FLOAT_EQ(p[22][3], 0.85f);

    // Every type above 32 is the same grey.
    for (int i : {33, 200, 255}) {
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(p[i][c], 0.2176376f, 1e-6f) << i;
        EXPECT_EQ(p[i][3], 0.0f);
    }
    EXPECT_EQ(0, std::memcmp(&p[200], &p[33], sizeof(PaletteEntry)));

    EXPECT_FLOAT_EQ(p[5][3], 0.04f);  // water keeps its faint glow
}

TEST(VoxelPalette, PlainPowerCurveNotSrgb) {
    const VoxelPalette p = voxel_palette();
    struct Case {
        int type;
        float r, g, b, emissive;
    };
    const Case cases[] = {
        {1, 0.46f, 0.72f, 0.23f, 0.0f},   {5, 0.22f, 0.62f, 0.85f, 0.04f}, {23, 1.00f, 0.92f, 0.45f, 1.4f},
        {24, 0.98f, 0.45f, 0.12f, 1.1f}, {30, 0.34f, 0.23f, 0.14f, 0.0f}, {32, 0.94f, 0.96f, 0.99f, 0.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(p[c.type][0], std::pow(c.r, 2.2f)) << c.type;
        EXPECT_EQ(p[c.type][1], std::pow(c.g, 2.2f)) << c.type;
        EXPECT_EQ(p[c.type][2], std::pow(c.b, 2.2f)) << c.type;
        EXPECT_EQ(p[c.type][3], c.emissive) << c.type;
    }
    // 0.5 through the piecewise sRGB curve would be 0.214; the power curve gives 0.2176.
    EXPECT_GT(p[100][0], 0.217f);
}

}  // namespace
}  // namespace thornmere
