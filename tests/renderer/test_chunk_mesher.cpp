#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "renderer/chunk_mesher.hpp"

namespace thornmere {
namespace {

constexpr uint8_t kStone = static_cast<uint8_t>(VoxelType::Stone);
constexpr uint8_t kWater = static_cast<uint8_t>(VoxelType::Water);
constexpr uint8_t kGrass = static_cast<uint8_t>(VoxelType::Grass);

uint32_t normal_of(const ChunkVertex& v) { return v.packed & 7u; }
uint32_t ao_of(const ChunkVertex& v) { return (v.packed >> 3) & 3u; }
uint32_t type_of(const ChunkVertex& v) { return v.packed >> 5; }

// One empty world shared by the tests; each test writes its few voxels and clears them after.
class ChunkMesherTest : public ::testing::Test {
protected:
    static VoxelGrid& grid() {
        static VoxelGrid* g = new VoxelGrid();
        return *g;
    }
    void put(int x, int y, int z, uint8_t t) {
        grid().voxels[voxel_index(x, y, z)] = t;
        written_.push_back({x, y, z});
    }
    void TearDown() override {
        for (auto [x, y, z] : written_) grid().voxels[voxel_index(x, y, z)] = 0;
    }
    ChunkMeshData mesh(int cx = 0, int cz = 0) {
        ChunkMeshData m;
        mesh_chunk(grid(), cx, cz, m);
        return m;
    }
    // Faces of the mesh whose first vertex lies at the given voxel's corner set, by normal id.
    static std::vector<uint32_t> normals(const ChunkMeshData& m) {
        std::vector<uint32_t> n;
        for (size_t i = 0; i < m.vertices.size(); i += 4) n.push_back(normal_of(m.vertices[i]));
        return n;
    }

private:
    std::vector<std::array<int, 3>> written_;
};

TEST_F(ChunkMesherTest, LoneStoneIsAnOpenCube) {
    put(5, 10, 7, kStone);
    const ChunkMeshData m = mesh();
    ASSERT_EQ(m.vertices.size(), 24u);
    ASSERT_EQ(m.indices.size(), 36u);
    EXPECT_EQ(normals(m), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
    for (const ChunkVertex& v : m.vertices) {
        EXPECT_EQ(ao_of(v), 3u);
        EXPECT_EQ(type_of(v), kStone);
    }
    // Ties split along corners 1 and 3.
    for (uint32_t f = 0; f < 6; ++f) {
        const uint32_t b = 4 * f;
        const std::vector<uint32_t> quad(m.indices.begin() + 6 * f, m.indices.begin() + 6 * f + 6);
        EXPECT_EQ(quad, (std::vector<uint32_t>{b + 1, b + 2, b + 3, b + 1, b + 3, b}));
    }
    // Top face corners, counter-clockwise from outside: (0,1,1) (1,1,1) (1,1,0) (0,1,0).
    const float top[4][3] = {{5, 11, 8}, {6, 11, 8}, {6, 11, 7}, {5, 11, 7}};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(m.vertices[c].pos[0], top[c][0]);
        EXPECT_EQ(m.vertices[c].pos[1], top[c][1]);
        EXPECT_EQ(m.vertices[c].pos[2], top[c][2]);
    }
    // -Z face corner 0 is (1,0,0).
    EXPECT_EQ(m.vertices[20].pos[0], 6.0f);
    EXPECT_EQ(m.vertices[20].pos[1], 10.0f);
    EXPECT_EQ(m.vertices[20].pos[2], 7.0f);
}

TEST_F(ChunkMesherTest, HiddenFacesAndWater) {
    put(5, 10, 5, kStone);
    put(5, 11, 5, kStone);   // hides the lower top and the upper bottom
    put(6, 10, 5, kWater);   // stone shows its +X face to water; water shows nothing to stone
    put(8, 10, 5, kWater);
    put(8, 11, 5, kWater);   // water under water has no top
    const ChunkMeshData m = mesh();

    int stone_faces = 0, water_faces = 0, water_tops = 0, stone_px = 0, water_mx = 0;
    for (size_t i = 0; i < m.vertices.size(); i += 4) {
        const ChunkVertex& v = m.vertices[i];
        if (type_of(v) == kStone) {
            ++stone_faces;
            if (normal_of(v) == 2 && v.pos[0] == 6.0f && v.pos[1] == 10.0f) ++stone_px;
        } else {
            ++water_faces;
            if (normal_of(v) == 3 && v.pos[0] == 6.0f) ++water_mx;
            if (normal_of(v) == 0) {
                ++water_tops;
                for (int c = 0; c < 4; ++c) EXPECT_EQ(m.vertices[i + c].pos[1], v.pos[0] == 6.0f ? 10.75f : 11.75f);
            }
        }
    }
    EXPECT_EQ(stone_faces, 10);
    EXPECT_EQ(stone_px, 1);
    EXPECT_EQ(water_mx, 0);
    // (6,10,5): 5 faces; column at x=8: 4 sides each + one bottom + one top.
    EXPECT_EQ(water_faces, 5 + 8 + 2);
    EXPECT_EQ(water_tops, 2);
}

TEST_F(ChunkMesherTest, CornerOcclusionAndQuadSplit) {
    struct Case {
        std::vector<std::array<int, 3>> occluders;  // offsets from the grass voxel
        std::array<uint32_t, 4> ao;
        bool split_02;
    };
    const Case cases[] = {
        // Two sides of corner 0: fully dark whatever the diagonal holds.
        {{{-1, 1, 0}, {0, 1, 1}}, {0, 2, 3, 2}, false},
        {{{-1, 1, 0}, {0, 1, 1}, {-1, 1, 1}}, {0, 2, 3, 2}, false},
        // Diagonal alone costs one level.
        {{{-1, 1, 1}}, {2, 3, 3, 3}, false},
        // Darker corner 1 makes the 0-2 diagonal the brighter one.
        {{{1, 1, 1}}, {3, 2, 3, 3}, true},
    };
    const int x = 20, y = 30, z = 20;  // chunk (1, 1)
    for (const Case& c : cases) {
        put(x, y, z, kGrass);
        for (auto o : c.occluders) put(x + o[0], y + o[1], z + o[2], kStone);
        const ChunkMeshData m = mesh(1, 1);
        bool found = false;
        for (size_t i = 0; i < m.vertices.size(); i += 4) {
            const ChunkVertex& v = m.vertices[i];
            if (type_of(v) != kGrass || normal_of(v) != 0) continue;
            found = true;
            for (int k = 0; k < 4; ++k) EXPECT_EQ(ao_of(m.vertices[i + k]), c.ao[k]) << "corner " << k;
            const uint32_t b = static_cast<uint32_t>(i);
            const size_t q = i / 4 * 6;
            const std::vector<uint32_t> quad(m.indices.begin() + q, m.indices.begin() + q + 6);
            const std::vector<uint32_t> along_02{b, b + 1, b + 2, b, b + 2, b + 3};
            const std::vector<uint32_t> along_13{b + 1, b + 2, b + 3, b + 1, b + 3, b};
            EXPECT_EQ(quad, c.split_02 ? along_02 : along_13);
        }
        EXPECT_TRUE(found);
        TearDown();
    }
}

TEST_F(ChunkMesherTest, ChunkBordersAndWorldEdge) {
    // The corner voxel of the world shows its outer walls and its top; the bottom of the
    // lowest layer is left out, while one layer up the bottom face is there.
    put(0, 0, 0, kStone);
    {
        const ChunkMeshData m = mesh();
        EXPECT_EQ(normals(m), (std::vector<uint32_t>{0, 2, 3, 4, 5}));
        EXPECT_EQ(m.face_count, (std::array<uint32_t, 6>{1, 0, 1, 1, 1, 1}));
        EXPECT_EQ(m.min_y, 0.0f);
        EXPECT_EQ(m.max_y, 1.0f);
    }
    TearDown();
    put(0, 1, 0, kStone);
    EXPECT_EQ(normals(mesh()), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
    TearDown();
    // A neighbour in the next chunk hides the shared face but is meshed only by its own chunk.
    put(15, 10, 3, kStone);
    put(16, 10, 3, kStone);
    EXPECT_EQ(mesh().indices.size(), 30u);
    EXPECT_EQ(mesh(1, 0).indices.size(), 30u);
    EXPECT_TRUE(mesh(2, 0).indices.empty());
}

}  // namespace
}  // namespace thornmere
