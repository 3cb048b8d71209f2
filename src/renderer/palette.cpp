#include "renderer/palette.hpp"

#include <cmath>

namespace thornmere {

namespace {

// Display (sRGB-ish) colours and emissive strengths of types 1..32.
constexpr PaletteEntry kDisplayColours[32] = {
    {0.46f, 0.72f, 0.23f, 0.0f},   // 1 Grass
    {0.38f, 0.64f, 0.19f, 0.0f},   // 2 GrassDark
    {0.48f, 0.34f, 0.21f, 0.0f},   // 3 Dirt
    {0.87f, 0.80f, 0.54f, 0.0f},   // 4 Sand
    {0.22f, 0.62f, 0.85f, 0.04f},  // 5 Water
    {0.54f, 0.56f, 0.59f, 0.0f},   // 6 Stone
    {0.81f, 0.82f, 0.80f, 0.0f},   // 7 PaleStone
    {0.60f, 0.62f, 0.65f, 0.0f},   // 8 IronOre
    {0.73f, 0.71f, 0.64f, 0.0f},   // 9 Cobble
    {0.60f, 0.39f, 0.21f, 0.0f},   // 10 Wood
    {0.36f, 0.23f, 0.13f, 0.0f},   // 11 DarkWood
    {0.74f, 0.54f, 0.31f, 0.0f},   // 12 LightWood
    {0.93f, 0.89f, 0.79f, 0.0f},   // 13 Plaster
    {0.16f, 0.43f, 0.82f, 0.0f},   // 14 Blue
    {0.27f, 0.57f, 0.94f, 0.0f},   // 15 LightBlue
    {0.77f, 0.34f, 0.21f, 0.0f},   // 16 Red
    {0.90f, 0.75f, 0.28f, 0.0f},   // 17 Straw
    {0.14f, 0.42f, 0.18f, 0.0f},   // 18 LeavesDark
    {0.26f, 0.58f, 0.20f, 0.0f},   // 19 Leaves
    {0.20f, 0.50f, 0.18f, 0.0f},   // 20 BushLeaves
    {0.88f, 0.16f, 0.22f, 0.05f},  // 21 Berry
    {1.00f, 0.83f, 0.42f, 0.85f},  // 22 Lantern
    {1.00f, 0.92f, 0.45f, 1.4f},   // 23 Flame
    {0.98f, 0.45f, 0.12f, 1.1f},   // 24 Ember
    {0.34f, 0.37f, 0.44f, 0.0f},   // 25 Slate
    {0.95f, 0.78f, 0.18f, 0.10f},  // 26 Gold
    {0.98f, 0.86f, 0.22f, 0.05f},  // 27 FlowerYellow
    {0.96f, 0.46f, 0.62f, 0.05f},  // 28 FlowerPink
    {0.78f, 0.63f, 0.38f, 0.0f},   // 29 Marker
    {0.34f, 0.23f, 0.14f, 0.0f},   // 30 Farmland
    {0.56f, 0.76f, 0.24f, 0.0f},   // 31 Stem
    {0.94f, 0.96f, 0.99f, 0.0f},   // 32 Snow
};

}  // namespace

VoxelPalette voxel_palette() {
    VoxelPalette table;
    table.fill(PaletteEntry{0.5f, 0.5f, 0.5f, 0.0f});
    table[0] = PaletteEntry{0.0f, 0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 32; ++i) table[i + 1] = kDisplayColours[i];
    for (PaletteEntry& e : table) {
        for (int c = 0; c < 3; ++c) e[c] = std::pow(e[c], 2.2f);
    }
    return table;
}

}  // namespace thornmere
