/*
 * Implements the grid's lifetime and its per-voxel operations. Each constructed grid takes a
 * serial from one process-wide counter. A move hands the serial to the target and gives the source
 * a new one, while clone_grid keeps the fresh serial of the grid it builds. Writes go through
 * set_voxel, which skips unchanged bytes and otherwise calls mark_chunk_dirty to flag and count
 * the chunk plus any border neighbour. ground_height scans a column from the top, and
 * remove_resource_node clears only the cells a node still owns before erasing it.
 */
#include "voxel_grid/voxel_grid.hpp"

#include <algorithm>
#include <atomic>
#include <utility>

namespace thornmere {

namespace {

uint64_t next_grid_serial() {
    // Relaxed ordering is enough because only uniqueness matters; the +1 makes the first serial 1,
    // never the default 0.
    static std::atomic<uint64_t> counter{0};
    return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

VoxelGrid::VoxelGrid() : voxels(VOXEL_COUNT, 0), serial(next_grid_serial()) { chunk_dirty.fill(1); }

VoxelGrid::VoxelGrid(VoxelGrid&& other) noexcept
    : voxels(std::move(other.voxels)),
      chunk_dirty(other.chunk_dirty),
      resource_nodes(std::move(other.resource_nodes)),
      next_node_id(other.next_node_id),
      chunk_changes(other.chunk_changes),
      serial(std::exchange(other.serial, next_grid_serial())) {}

VoxelGrid& VoxelGrid::operator=(VoxelGrid&& other) noexcept {
    if (this == &other) return *this;
    voxels = std::move(other.voxels);
    chunk_dirty = other.chunk_dirty;
    resource_nodes = std::move(other.resource_nodes);
    next_node_id = other.next_node_id;
    chunk_changes = other.chunk_changes;
    serial = std::exchange(other.serial, next_grid_serial());
    return *this;
}

// The copy keeps the serial its own construction drew, so a cache keyed on the original's serial
// and counters never matches the clone.
VoxelGrid clone_grid(const VoxelGrid& grid) {
    VoxelGrid copy;
    copy.voxels = grid.voxels;
    copy.chunk_dirty = grid.chunk_dirty;
    copy.resource_nodes = grid.resource_nodes;
    copy.next_node_id = grid.next_node_id;
    copy.chunk_changes = grid.chunk_changes;
    return copy;
}

VoxelType voxel_at(const VoxelGrid& grid, int32_t x, int32_t y, int32_t z) {
    if (!in_grid(x, y, z)) return VoxelType::Air;
    return static_cast<VoxelType>(grid.voxels[voxel_index(x, y, z)]);
}

void set_voxel(VoxelGrid& grid, int32_t x, int32_t y, int32_t z, VoxelType type) {
    if (!in_grid(x, y, z)) return;
    uint8_t& cell = grid.voxels[voxel_index(x, y, z)];
    const auto value = static_cast<uint8_t>(type);
    if (cell == value) return;
    cell = value;
    mark_chunk_dirty(grid, x, z);
}

void mark_chunk_dirty(VoxelGrid& grid, int32_t x, int32_t z) {
    if (x < 0 || x >= GRID_SIZE || z < 0 || z >= GRID_SIZE) return;
    const size_t c = chunk_index(x / CHUNK_SIZE, z / CHUNK_SIZE);
    const auto mark = [&grid](size_t chunk) {
        grid.chunk_dirty[chunk] = 1;
        ++grid.chunk_changes[chunk];
    };
    mark(c);
    // A chunk's mesh reads the voxels just outside it (faces, occlusion), so a change on a
    // chunk border also stales the neighbour across that border. Never the diagonal one.
    const int32_t edge = GRID_SIZE - CHUNK_SIZE;
    // With CHUNK_SIZE 16 and edge 368: x = 16 also marks the chunk to its left, x = 15 the one to
    // its right, while x = 0 and x = 383 have no neighbour on the grid side.
    if (x % CHUNK_SIZE == 0 && x >= CHUNK_SIZE)
        mark(c - 1);
    else if (x % CHUNK_SIZE == CHUNK_SIZE - 1 && x < edge)
        mark(c + 1);
    if (z % CHUNK_SIZE == 0 && z >= CHUNK_SIZE)
        mark(c - CHUNKS_PER_ROW);
    else if (z % CHUNK_SIZE == CHUNK_SIZE - 1 && z < edge)
        mark(c + CHUNKS_PER_ROW);
}

int32_t ground_height_in(const uint8_t* voxels, int32_t x, int32_t z) {
    x = std::clamp(x, 0, GRID_SIZE - 1);
    z = std::clamp(z, 0, GRID_SIZE - 1);
    const uint8_t* column = voxels + voxel_index(x, 0, z);
    // Searching from the top means the first ground byte wins; leaves, flowers and other
    // non-ground bytes above it are passed over.
    for (int32_t y = GRID_HEIGHT - 1; y >= 0; --y) {
        if (is_ground(column[static_cast<size_t>(y) * LAYER_VOXELS])) return y;
    }
    return NO_GROUND_HEIGHT;
}

int32_t ground_height(const VoxelGrid& grid, int32_t x, int32_t z) {
    return ground_height_in(grid.voxels.data(), x, z);
}

void remove_resource_node(VoxelGrid& grid, uint32_t id) {
    auto it = std::find_if(grid.resource_nodes.begin(), grid.resource_nodes.end(),
                           [id](const ResourceNode& n) { return n.id == id; });
    if (it == grid.resource_nodes.end()) return;
    for (const NodeCell& cell : it->voxels) {
        // Clear only what the node itself still owns: a building or reshaped ground that
        // has since taken the cell must not get a hole punched in it.
        if (voxel_at(grid, cell.x, cell.y, cell.z) == cell.written)
            set_voxel(grid, cell.x, cell.y, cell.z, VoxelType::Air);
    }
    // The erase comes last because the loop reads the cells through `it`.
    grid.resource_nodes.erase(it);
}

}  // namespace thornmere
