#pragma once

#include <array>

namespace thornmere {

// One palette entry: r, g, b in linear light, then emissive strength.
using PaletteEntry = std::array<float, 4>;

// Indexed by the voxel type byte; 256 entries = 4096 bytes, entry i at byte 16 * i,
// so the table can be uploaded to the GPU as it is.
using VoxelPalette = std::array<PaletteEntry, 256>;

// Colours of every voxel type, converted from display values with a plain power 2.2
// (not the piecewise sRGB curve). Every call returns the same table.
VoxelPalette voxel_palette();

}  // namespace thornmere
