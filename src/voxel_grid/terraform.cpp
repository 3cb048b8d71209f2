/*
 * Applies a terraform tool over a disc of radius 5 around a clicked column. terraform_brush reads
 * the centre height once and clamps each offset column into the grid. It then re-reads that
 * column's ground and dispatches to one per-column edit. The two string functions give each tool's
 * name and its caption.
 */
#include "voxel_grid/terraform.hpp"

#include <algorithm>
#include <cstdlib>

namespace thornmere {

std::string_view fmt_terraform_tool(TerraformTool tool) {
    switch (tool) {
        case TerraformTool::Raise: return "Raise";
        case TerraformTool::Lower: return "Lower";
        case TerraformTool::Flatten: return "Flatten";
        case TerraformTool::DigCave: return "DigCave";
    }
    return "";
}

std::string_view terraform_tool_caption(TerraformTool tool) {
    switch (tool) {
        case TerraformTool::Raise: return "Raise Hill";
        case TerraformTool::Lower: return "Dig Moat";
        case TerraformTool::Flatten: return "Flatten";
        case TerraformTool::DigCave: return "Dig Cave";
    }
    return "";
}

namespace {

void fill(VoxelGrid& grid, int32_t x, int32_t z, int32_t y0, int32_t y1, VoxelType t) {
    // Heights come from ground queries (0..63) plus small offsets; the loop is clipped
    // to the grid so a raised or dug column never walks far outside it.
    y0 = std::max(y0, 0);
    y1 = std::min(y1, GRID_HEIGHT - 1);
    for (int32_t y = y0; y <= y1; ++y) set_voxel(grid, x, y, z, t);
}

void raise(VoxelGrid& grid, int32_t x, int32_t z, int32_t top) {
    set_voxel(grid, x, top, z, VoxelType::Dirt);
    // Dirt replaces the old top and the cell above becomes the new top. From top = 50 up, n stays
    // at 50 and no longer lands above the old top, so the column stops growing.
    const int32_t n = std::min(top, 49) + 1;
    set_voxel(grid, x, n, z, top <= 24 ? VoxelType::Grass : VoxelType::Stone);
}

void lower(VoxelGrid& grid, int32_t x, int32_t z, int32_t top) {
    // Columns at 4 or below are left alone. For top = 10, cell 10 turns to Water and cell 9 to
    // Sand; at top = 20, cell 20 becomes Air.
    if (top <= 4) return;
    set_voxel(grid, x, top, z, top <= 12 ? VoxelType::Water : VoxelType::Air);
    set_voxel(grid, x, top + 1, z, VoxelType::Air);
    if (top <= 13) set_voxel(grid, x, top - 1, z, VoxelType::Sand);
}

void flatten(VoxelGrid& grid, int32_t x, int32_t z, int32_t top, int32_t d) {
    // d is the centre column's height. Lower columns are filled with Dirt and capped with Grass at
    // d; higher ones are cut to d, also clearing two cells above the old top. Columns already at d
    // stay as they are.
    if (top < d) {
        fill(grid, x, z, top + 1, d - 1, VoxelType::Dirt);
        set_voxel(grid, x, d, z, VoxelType::Grass);
    } else if (top > d) {
        fill(grid, x, z, d + 1, top + 2, VoxelType::Air);
        set_voxel(grid, x, d, z, VoxelType::Grass);
    }
}

void dig_cave(VoxelGrid& grid, int32_t x, int32_t z, int32_t dx, int32_t dz, int32_t c) {
    const int32_t adx = std::abs(dx);
    const int32_t adz = std::abs(dz);
    // Clears Air from c - 4 up to c - |dx| / 2, so the roof steps down toward the sides (c at dx =
    // 0, c - 1 at |dx| = 3). The floor at c - 5 is IronOre.
    fill(grid, x, z, c - 4, c - adx / 2, VoxelType::Air);
    set_voxel(grid, x, c - 5, z, VoxelType::IronOre);
    // The |dx| = 3 walls get DarkWood posts where |dz| is 0 or 3, and Slate at c - 4 elsewhere.
    if (adx == 3) {
        if (adz == 0 || adz == 3)
            fill(grid, x, z, c - 4, c - 2, VoxelType::DarkWood);
        else
            set_voxel(grid, x, c - 4, z, VoxelType::Slate);
    }
}

int32_t brush_coord(int32_t centre, int32_t offset) {
    // 64-bit sum: the centre can be any i32 (a click far off the map, a stored value).
    const int64_t v = static_cast<int64_t>(centre) + offset;
    // Offsets past an edge collapse onto the clamped column. Near x = 0, dx from -5 to 4 all map
    // to x = 4, so that column is edited repeatedly, each time from its new height.
    return static_cast<int32_t>(std::clamp<int64_t>(v, 4, GRID_SIZE - 5));
}

}  // namespace

void terraform_brush(VoxelGrid& grid, TerraformTool tool, int32_t x, int32_t z) {
    if (static_cast<uint8_t>(tool) > 3) return;
    const int32_t d = ground_height(grid, x, z);
    // Keeps cave roofs at 8 or higher, so the ore floor at c - 5 is at least 3.
    const int32_t c = std::max(d, 8);
    for (int32_t dz = -5; dz <= 5; ++dz) {
        for (int32_t dx = -5; dx <= 5; ++dx) {
            if (dx * dx + dz * dz > 25) continue;
            const int32_t cx = brush_coord(x, dx);
            const int32_t cz = brush_coord(z, dz);
            const int32_t top = ground_height(grid, cx, cz);
            switch (tool) {
                case TerraformTool::Raise: raise(grid, cx, cz, top); break;
                case TerraformTool::Lower: lower(grid, cx, cz, top); break;
                case TerraformTool::Flatten: flatten(grid, cx, cz, top, d); break;
                case TerraformTool::DigCave:
                    if (std::abs(dx) <= 3 && std::abs(dz) <= 4) dig_cave(grid, cx, cz, dx, dz, c);
                    break;
            }
        }
    }
}

}  // namespace thornmere
