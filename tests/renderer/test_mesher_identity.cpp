// The fast mesher against the per-voxel reference it replaced: the same quads, vertex for
// vertex and index for index, in the same order within each direction group; the only faces
// it leaves out are the bottoms of the lowest layer.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "reference_mesher.hpp"
#include "renderer/chunk_mesher.hpp"
#include "sim/game_state.hpp"
#include "sim/new_game.hpp"
#include "voxel_grid/world_fixture.hpp"

namespace thornmere {
namespace {

bool same_vertex(const ChunkVertex& a, const ChunkVertex& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Compares one chunk; returns the number of quads compared so callers can see coverage.
size_t expect_chunk_matches(const VoxelGrid& grid, int cx, int cz, ChunkMeshData& got) {
    ChunkMeshData ref;
    testing_mesh::reference_mesh_chunk(grid, cx, cz, ref);
    mesh_chunk(grid, cx, cz, got);
    SCOPED_TRACE(::testing::Message() << "chunk " << cx << "," << cz);

    // The reference's quads by direction, minus the bottoms of layer 0.
    std::vector<size_t> by_dir[FACE_DIRECTIONS];
    size_t dropped = 0;
    for (size_t q = 0; q < ref.vertices.size() / 4; ++q) {
        const ChunkVertex& v = ref.vertices[4 * q];
        const uint32_t dir = v.packed & 7u;
        if (dir == 1 && v.pos[1] == 0.0f) {
            ++dropped;
            continue;
        }
        by_dir[dir].push_back(q);
    }
    // Every voxel of layer 0 that is not Air has exactly one such bottom face.
    size_t ground_layer = 0;
    for (int z = cz * CHUNK_SIZE; z < (cz + 1) * CHUNK_SIZE; ++z)
        for (int x = cx * CHUNK_SIZE; x < (cx + 1) * CHUNK_SIZE; ++x) ground_layer += grid.voxels[voxel_index(x, 0, z)] != 0;
    EXPECT_EQ(dropped, ground_layer);

    size_t expected_quads = 0;
    for (const auto& d : by_dir) expected_quads += d.size();
    EXPECT_EQ(got.vertices.size(), expected_quads * 4);
    EXPECT_EQ(got.indices.size(), expected_quads * 6);
    if (got.vertices.size() != expected_quads * 4 || got.indices.size() != expected_quads * 6) return 0;

    size_t out_q = 0;
    for (int d = 0; d < FACE_DIRECTIONS; ++d) {
        EXPECT_EQ(got.face_count[d], by_dir[d].size()) << "direction " << d;
        for (size_t q : by_dir[d]) {
            for (int c = 0; c < 4; ++c) {
                const ChunkVertex& want = ref.vertices[4 * q + c];
                const ChunkVertex& have = got.vertices[4 * out_q + c];
                if (!same_vertex(want, have)) {
                    ADD_FAILURE() << "direction " << d << " quad " << out_q << " corner " << c << ": (" << have.pos[0]
                                  << "," << have.pos[1] << "," << have.pos[2] << " #" << have.packed << ") want ("
                                  << want.pos[0] << "," << want.pos[1] << "," << want.pos[2] << " #" << want.packed
                                  << ")";
                    return out_q;
                }
                if (have.pos[1] < got.min_y || have.pos[1] > got.max_y) {
                    ADD_FAILURE() << "vertex y " << have.pos[1] << " outside " << got.min_y << ".." << got.max_y;
                    return out_q;
                }
            }
            for (int k = 0; k < 6; ++k) {
                // The same corner of the quad, wherever the quad now starts.
                const int64_t want = int64_t(ref.indices[6 * q + k]) - int64_t(4 * q);
                const int64_t have = int64_t(got.indices[6 * out_q + k]) - int64_t(4 * out_q);
                if (want != have) {
                    ADD_FAILURE() << "direction " << d << " quad " << out_q << " index " << k;
                    return out_q;
                }
            }
            ++out_q;
        }
    }
    return out_q;
}

void expect_world_matches(const VoxelGrid& grid) {
    ChunkMeshData reused;  // one buffer for every chunk, as the frame's meshing pass reuses it
    size_t quads = 0;
    for (int cz = 0; cz < CHUNKS_PER_ROW; ++cz)
        for (int cx = 0; cx < CHUNKS_PER_ROW; ++cx) quads += expect_chunk_matches(grid, cx, cz, reused);
    EXPECT_GT(quads, 100000u);
}

TEST(MesherIdentity, GeneratedWorld) { expect_world_matches(testing_support::generated_world()); }

TEST(MesherIdentity, DemoSettlement) {
    GameState game = new_game();
    setup_demo_settlement(game);
    expect_world_matches(game.grid);
}

// The all-cores path gives each chunk exactly its one-core mesh, in the order asked for.
TEST(MesherIdentity, AllCoresMatchOneCore) {
    const VoxelGrid& grid = testing_support::generated_world();
    std::vector<uint32_t> chunks;
    for (uint32_t i = CHUNK_COUNT; i-- > 0;) chunks.push_back(i);
    ChunkMeshBatch batch;
    mesh_chunks(grid, chunks, batch);
    ASSERT_EQ(batch.parts.size(), chunks.size());
    ChunkMeshData one;
    size_t vertex_end = 0, index_end = 0;
    for (size_t k = 0; k < chunks.size(); ++k) {
        SCOPED_TRACE(chunks[k]);
        mesh_chunk(grid, static_cast<int32_t>(chunks[k] % CHUNKS_PER_ROW), static_cast<int32_t>(chunks[k] / CHUNKS_PER_ROW),
                   one);
        const ChunkMeshPart& part = batch.parts[k];
        ASSERT_EQ(part.face_count, one.face_count);
        EXPECT_EQ(part.min_y, one.min_y);
        EXPECT_EQ(part.max_y, one.max_y);
        // Parts follow each other without gaps or overlaps.
        ASSERT_EQ(part.first_vertex, vertex_end);
        ASSERT_EQ(part.first_index, index_end);
        vertex_end += one.vertices.size();
        index_end += one.indices.size();
        ASSERT_LE(vertex_end, batch.vertices.size());
        ASSERT_LE(index_end, batch.indices.size());
        ASSERT_TRUE(std::equal(one.indices.begin(), one.indices.end(), batch.indices.begin() + part.first_index));
        ASSERT_EQ(std::memcmp(one.vertices.data(), batch.vertices.data() + part.first_vertex,
                              one.vertices.size() * sizeof(ChunkVertex)),
                  0);
    }
    EXPECT_EQ(vertex_end, batch.vertices.size());
    EXPECT_EQ(index_end, batch.indices.size());
    mesh_chunks(grid, {}, batch);
    EXPECT_TRUE(batch.parts.empty());
    EXPECT_TRUE(batch.vertices.empty());
}

// Dense random voxels stress every neighbourhood, the chunk borders and the world's edges.
TEST(MesherIdentity, DenseRandomWorlds) {
    struct Mix {
        uint32_t air, water;  // out of 256; the rest is spread over the other types
    };
    const Mix mixes[] = {{128, 40}, {40, 40}, {16, 200}, {220, 8}};
    uint64_t seed = 0x9E3779B97F4A7C15ull;
    auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
    const int chunks[][2] = {{0, 0}, {23, 0}, {0, 23}, {23, 23}, {11, 0}, {0, 12}, {12, 12}, {13, 12}, {23, 7}};
    auto grid = std::make_unique<VoxelGrid>();
    grid->voxels.assign(VOXEL_COUNT, 0);
    for (const Mix& mix : mixes) {
        SCOPED_TRACE(::testing::Message() << "air " << mix.air << " water " << mix.water);
        for (uint8_t& v : grid->voxels) {
            const uint32_t r = static_cast<uint32_t>(next() >> 40);
            const uint32_t p = r & 255u;
            v = p < mix.air ? 0 : p < mix.air + mix.water ? 5 : static_cast<uint8_t>(1 + (r >> 8) % (VOXEL_TYPE_COUNT - 1));
        }
        ChunkMeshData got;
        for (const auto& c : chunks) expect_chunk_matches(*grid, c[0], c[1], got);
    }
}

}  // namespace
}  // namespace thornmere
