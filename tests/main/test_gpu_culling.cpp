// Drawing only what each pass can see changes no pixel: frames with the skipped slots,
// skipped face directions and near-first order are compared with frames that draw every slot
// whole in index order, and with frames drawn from the per-voxel reference meshes.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "gpu_fixture.hpp"
#include "renderer/reference_mesher.hpp"
#include "renderer/renderer.hpp"
#include "renderer/screenshot.hpp"
#include "sim/game_state.hpp"
#include "sim/new_game.hpp"

namespace thornmere {
namespace {

// Fills every slot with the reference mesher's output, uploaded as the renderer did before
// faces were grouped, and clears the dirty flags so the frame keeps them.
void install_reference_meshes(Renderer& r, VoxelGrid& grid) {
    ChunkMeshData data;
    for (int32_t cz = 0; cz < CHUNKS_PER_ROW; ++cz)
        for (int32_t cx = 0; cx < CHUNKS_PER_ROW; ++cx) {
            ChunkMesh& slot = r.chunk_meshes[chunk_index(cx, cz)];
            ASSERT_EQ(slot.vertex_buffer, 0u);
            testing_mesh::reference_mesh_chunk(grid, cx, cz, data);
            if (data.indices.empty()) continue;
            glCreateBuffers(1, &slot.vertex_buffer);
            glNamedBufferStorage(slot.vertex_buffer, static_cast<GLsizeiptr>(data.vertices.size() * sizeof(ChunkVertex)),
                                 data.vertices.data(), 0);
            glCreateBuffers(1, &slot.index_buffer);
            glNamedBufferStorage(slot.index_buffer, static_cast<GLsizeiptr>(data.indices.size() * sizeof(uint32_t)),
                                 data.indices.data(), 0);
            slot.index_count = static_cast<uint32_t>(data.indices.size());
        }
    std::fill(grid.chunk_dirty.begin(), grid.chunk_dirty.end(), 0);
}

std::vector<uint8_t> frame(Renderer& r, const OrbitCamera& cam, GameState& game) {
    r.time = 0.0f;  // the same animation instant in every frame compared
    return render_to_pixels(r, cam, game);
}

size_t differing_pixels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size()) return a.size() / 4 + 1;
    size_t n = 0;
    for (size_t i = 0; i < a.size(); i += 4) n += !std::equal(a.begin() + i, a.begin() + i + 4, b.begin() + i);
    return n;
}

size_t filled_slots(const Renderer& r) {
    return static_cast<size_t>(std::count_if(r.chunk_meshes.begin(), r.chunk_meshes.end(),
                                             [](const ChunkMesh& m) { return m.index_count > 0; }));
}

GameState& demo_game() {
    static GameState* game = [] {
        auto* g = new GameState(new_game());
        setup_demo_settlement(*g);
        return g;
    }();
    return *game;
}

TEST(GpuCulling, EveryPixelMatchesTheFullDraw) {
    REQUIRE_GPU();
    struct View {
        const char* name;
        OrbitCamera cam;
        float hour;
        uint32_t w, h;
    };
    const View views[] = {
        {"demo", {{192.0f, 17.0f, 188.0f}, 0.68f, 0.74f, 152.0f, 32.0f}, 10.0f, 1366, 800},
        // From outside the world's corner, low over the ground, looking in at the outer walls.
        {"edge from outside", {{372.0f, 16.0f, 12.0f}, 2.4f, 0.42f, 240.0f, 32.0f}, 7.0f, 800, 480},
        // From inside, looking out past the corner at low pitch: most slots lie behind the eye.
        {"edge from inside", {{372.0f, 16.0f, 12.0f}, 2.4f + 3.14159265f, 0.42f, 42.0f, 32.0f}, 16.5f, 800, 480},
    };
    GameState& game = demo_game();
    const float hour = game.time_of_day;
    for (const View& v : views) {
        SCOPED_TRACE(v.name);
        game.time_of_day = v.hour;

        auto ref = renderer_new(SurfaceFormat::Rgba8UnormSrgb, v.w, v.h);
        ref->cull_chunks = false;
        std::fill(game.grid.chunk_dirty.begin(), game.grid.chunk_dirty.end(), 1);
        install_reference_meshes(*ref, game.grid);
        const std::vector<uint8_t> want = frame(*ref, v.cam, game);
        ref.reset();

        auto r = renderer_new(SurfaceFormat::Rgba8UnormSrgb, v.w, v.h);
        std::fill(game.grid.chunk_dirty.begin(), game.grid.chunk_dirty.end(), 1);
        r->cull_chunks = false;
        const std::vector<uint8_t> full = frame(*r, v.cam, game);
        EXPECT_EQ(r->chunk_draw_list.size(), filled_slots(*r));
        r->cull_chunks = true;
        const std::vector<uint8_t> culled = frame(*r, v.cam, game);
        EXPECT_LT(r->chunk_draw_list.size(), filled_slots(*r)) << "the view should leave slots out";

        EXPECT_EQ(differing_pixels(want, full), 0u);
        EXPECT_EQ(differing_pixels(want, culled), 0u);
        // Not a blank picture: some slots are drawn and some terrain shows.
        EXPECT_GT(r->chunk_draw_list.size(), 0u);
        size_t not_sky = 0;
        for (size_t i = 0; i < culled.size(); i += 4) not_sky += culled[i + 2] < culled[i + 1];
        EXPECT_GT(not_sky, culled.size() / 4 / 50);
    }
    game.time_of_day = hour;
}

}  // namespace
}  // namespace thornmere
