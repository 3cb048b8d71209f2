#pragma once
// The voxel world: one flat byte grid, per-chunk dirty flags for the mesher, and the
// harvestable resource nodes with the cells each one wrote.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace thornmere {

inline constexpr int32_t GRID_SIZE = 384;     // voxels along x and z
inline constexpr int32_t GRID_HEIGHT = 64;    // voxels along y (y is up)
inline constexpr int32_t CHUNK_SIZE = 16;     // a chunk is 16 x 16 full-height columns
inline constexpr int32_t CHUNKS_PER_ROW = 24; // GRID_SIZE / CHUNK_SIZE
inline constexpr size_t CHUNK_COUNT = 576;
inline constexpr size_t LAYER_VOXELS = 147456;   // one horizontal layer, GRID_SIZE^2
inline constexpr size_t VOXEL_COUNT = 9437184;   // GRID_SIZE^2 * GRID_HEIGHT
// Height reported for a column that holds no ground voxel at all.
inline constexpr int32_t NO_GROUND_HEIGHT = 14;

enum class VoxelType : uint8_t {
    Air = 0,
    Grass = 1,
    GrassDark = 2,
    Dirt = 3,
    Sand = 4,
    Water = 5,
    Stone = 6,
    PaleStone = 7,
    IronOre = 8,
    Cobble = 9,
    Wood = 10,
    DarkWood = 11,
    LightWood = 12,
    Plaster = 13,
    Blue = 14,
    LightBlue = 15,
    Red = 16,
    Straw = 17,
    LeavesDark = 18,
    Leaves = 19,
    BushLeaves = 20,
    Berry = 21,
    Lantern = 22,
    Flame = 23,
    Ember = 24,
    Slate = 25,
    Gold = 26,
    FlowerYellow = 27,
    FlowerPink = 28,
    Marker = 29,
    Farmland = 30,
    Stem = 31,
    Snow = 32,
};
inline constexpr size_t VOXEL_TYPE_COUNT = 33;

// The ground set as a bit mask over type values. Snow is value 32, so the mask must be
// 64 bits wide: a 32-bit mask would silently drop it.
inline constexpr uint64_t GROUND_TYPES = (1ull << 1) | (1ull << 2) | (1ull << 3) | (1ull << 4) |
                                         (1ull << 5) | (1ull << 6) | (1ull << 9) | (1ull << 30) |
                                         (1ull << 32);

constexpr bool is_ground(uint8_t type) { return type < 64 && ((GROUND_TYPES >> type) & 1u) != 0; }
constexpr bool is_ground(VoxelType type) { return is_ground(static_cast<uint8_t>(type)); }

enum class ResourceKind : uint8_t { Tree = 0, BerryBush = 1, Rock = 2, OreRock = 3 };

// One cell recorded by a node builder. `written` is the material the builder put there
// (for cells outside the grid: the material it would have put). Removal clears a cell only
// while it still holds that material, so ground or buildings that later covered the cell
// survive the node's exhaustion.
struct NodeCell {
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;
    VoxelType written = VoxelType::Air;
    friend bool operator==(const NodeCell&, const NodeCell&) = default;
};

struct ResourceNode {
    std::vector<NodeCell> voxels;  // in the builder's visiting order
    uint32_t id = 0;
    int32_t x = 0;  // base column
    int32_t z = 0;
    int32_t amount = 0;
    ResourceKind kind = ResourceKind::Tree;
    friend bool operator==(const ResourceNode&, const ResourceNode&) = default;
};

// The whole world. The voxel bytes (9.4 MB) live on the heap; the grid is move-only so
// that no code path copies it by accident (use clone_grid when a copy is really meant).
struct VoxelGrid {
    std::vector<uint8_t> voxels;                 // VOXEL_COUNT bytes, index voxel_index()
    std::array<uint8_t, CHUNK_COUNT> chunk_dirty{};  // 1 = re-mesh; index (z/16)*24 + x/16
    std::vector<ResourceNode> resource_nodes;    // creation order
    uint32_t next_node_id = 1;
    // Bumped (wrapping) every time mark_chunk_dirty sets the chunk's flag. Unlike the flag,
    // which the mesher clears, it only grows, so any number of readers (the minimap's
    // cached picture) can tell which chunks changed since they last looked.
    std::array<uint32_t, CHUNK_COUNT> chunk_changes{};
    // Unique per constructed grid (a moved-to grid takes the source's, the source gets a
    // new one): together with chunk_changes it identifies the world a cache was built from,
    // even when a new grid with equal counters replaces the old one in place.
    uint64_t serial = 0;

    // A fresh grid: all Air, every chunk dirty, no nodes, next id 1.
    VoxelGrid();
    VoxelGrid(const VoxelGrid&) = delete;
    VoxelGrid& operator=(const VoxelGrid&) = delete;
    VoxelGrid(VoxelGrid&& other) noexcept;
    VoxelGrid& operator=(VoxelGrid&& other) noexcept;
    ~VoxelGrid() = default;
};

// An explicit deep copy, for the rare caller that really wants two worlds.
VoxelGrid clone_grid(const VoxelGrid& grid);

// x + z*384 + y*147456 for in-grid coordinates.
constexpr size_t voxel_index(int32_t x, int32_t y, int32_t z) {
    return static_cast<size_t>(x) + static_cast<size_t>(z) * static_cast<size_t>(GRID_SIZE) +
           static_cast<size_t>(y) * LAYER_VOXELS;
}

constexpr bool in_grid(int32_t x, int32_t y, int32_t z) {
    return x >= 0 && x < GRID_SIZE && y >= 0 && y < GRID_HEIGHT && z >= 0 && z < GRID_SIZE;
}

constexpr size_t chunk_index(int32_t chunk_x, int32_t chunk_z) {
    return static_cast<size_t>(chunk_z) * CHUNKS_PER_ROW + static_cast<size_t>(chunk_x);
}

// Air outside the grid.
VoxelType voxel_at(const VoxelGrid& grid, int32_t x, int32_t y, int32_t z);
// Ignores writes outside the grid; a write that changes nothing marks no chunk.
void set_voxel(VoxelGrid& grid, int32_t x, int32_t y, int32_t z, VoxelType type);
// Marks the chunk of column (x, z) and the neighbours whose meshes see it. x, z in the grid.
void mark_chunk_dirty(VoxelGrid& grid, int32_t x, int32_t z);
// y of the top ground voxel of the column (coordinates clamped to the grid), 14 without ground.
int32_t ground_height(const VoxelGrid& grid, int32_t x, int32_t z);
// Same query over the raw voxel bytes (VOXEL_COUNT of them).
int32_t ground_height_in(const uint8_t* voxels, int32_t x, int32_t z);
// Removes the first node with this id and clears the cells that still hold its material.
void remove_resource_node(VoxelGrid& grid, uint32_t id);

}  // namespace thornmere
