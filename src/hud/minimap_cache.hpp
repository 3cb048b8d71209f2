#pragma once
// The minimap's terrain picture kept between frames, with what it was built from, so a
// frame rescans only the chunks whose voxels changed since.

#include <array>
#include <cstdint>
#include <vector>

#include "voxel_grid/voxel_grid.hpp"

namespace thornmere {

// Filled and read only by draw_minimap. Valid for the grid with this serial while its
// chunk counters equal the recorded ones; chunks whose counter moved are redrawn. Every
// writer of the grid marks what it changes (set_voxel, mark_chunk_dirty), which is what
// keeps the picture current.
struct MinimapCache {
    uint64_t grid_serial = 0;  // 0: nothing cached
    std::array<uint32_t, CHUNK_COUNT> chunk_changes{};
    std::vector<uint32_t> colours;  // MINIMAP_SIZE^2 terrain colours, row-major, top row first
};

}  // namespace thornmere
