#pragma once
// Small isometric pictures of the building kinds for the build cards, rendered once on the
// CPU from the construction blueprints and the renderer's voxel palette.

#include <array>
#include <cstdint>
#include <vector>

#include "renderer/palette.hpp"
#include "voxel_grid/blueprints.hpp"
#include "voxel_grid/building_kind.hpp"

namespace thornmere {

inline constexpr int32_t ICON_WIDTH = 76;
inline constexpr int32_t ICON_HEIGHT = 46;
inline constexpr size_t ICON_BYTES = static_cast<size_t>(ICON_WIDTH) * ICON_HEIGHT * 4;  // 13,984

struct BuildingIcon {
    BuildingKind kind = BuildingKind::Campfire;
    // RGBA8, row-major, top-left origin; A 255 where the building covers the pixel, and
    // the whole pixel 0 elsewhere.
    std::vector<uint8_t> rgba;
};

// Display colours (linear palette raised to 1 / 2.2) of every voxel type.
using IconColorTable = std::array<std::array<float, 3>, 256>;
IconColorTable icon_color_table(const VoxelPalette& palette);

// One picture from a list of blueprint voxels (empty list: fully transparent).
std::vector<uint8_t> render_icon_picture(const std::vector<BlueprintVoxel>& voxels,
                                         const IconColorTable& colors);

// The 18 icons in kind order, Campfire to Outpost.
std::vector<BuildingIcon> render_building_icons();

}  // namespace thornmere
