// Renderer hot paths: chunk meshing, PNG encoding and one headless frame, each beside a
// baseline doing the least work on the same data.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <vector>

#include "main/egl_context.hpp"
#include "renderer/chunk_mesher.hpp"
#include "renderer/png_writer.hpp"
#include "renderer/renderer.hpp"
#include "renderer/screenshot.hpp"
#include "sim/new_game.hpp"
#include "voxel_grid/terrain.hpp"

namespace thornmere {
namespace {

const VoxelGrid& world() {
    static VoxelGrid* grid = new VoxelGrid(generate_terrain());
    return *grid;
}

void BM_MeshAllChunks(benchmark::State& state) {
    const VoxelGrid& grid = world();
    ChunkMeshData data;
    size_t vertices = 0;
    for (auto _ : state) {
        vertices = 0;
        for (int32_t cz = 0; cz < CHUNKS_PER_ROW; ++cz) {
            for (int32_t cx = 0; cx < CHUNKS_PER_ROW; ++cx) {
                mesh_chunk(grid, cx, cz, data);
                vertices += data.vertices.size();
            }
        }
        benchmark::DoNotOptimize(vertices);
    }
    state.counters["vertices"] = static_cast<double>(vertices);
}
BENCHMARK(BM_MeshAllChunks)->Unit(benchmark::kMillisecond);

// CPU time of every thread of the process, in milliseconds.
double process_cpu_ms() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) * 1e-6;
}

// The first frame's path: all 576 chunks on every core, into fresh memory. The
// CPU time summed over all threads shows the work apart from how busy the machine is.
void BM_MeshAllChunksAllCores(benchmark::State& state) {
    const VoxelGrid& grid = world();
    std::vector<uint32_t> chunks;
    for (uint32_t i = 0; i < CHUNK_COUNT; ++i) chunks.push_back(i);
    double cpu = 0.0;
    for (auto _ : state) {
        const double start = process_cpu_ms();
        ChunkMeshBatch batch;
        mesh_chunks(grid, chunks, batch);
        benchmark::DoNotOptimize(batch.vertices.data());
        cpu += process_cpu_ms() - start;
    }
    state.counters["all_threads_cpu_ms"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_MeshAllChunksAllCores)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same into a batch kept from the previous run: the difference to the above is the cost of
// fresh memory (allocation, first-touch page faults, release).
void BM_MeshAllChunksAllCoresReused(benchmark::State& state) {
    const VoxelGrid& grid = world();
    std::vector<uint32_t> chunks;
    for (uint32_t i = 0; i < CHUNK_COUNT; ++i) chunks.push_back(i);
    ChunkMeshBatch batch;
    double cpu = 0.0;
    for (auto _ : state) {
        const double start = process_cpu_ms();
        mesh_chunks(grid, chunks, batch);
        benchmark::DoNotOptimize(batch.vertices.data());
        cpu += process_cpu_ms() - start;
    }
    state.counters["all_threads_cpu_ms"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_MeshAllChunksAllCoresReused)->Unit(benchmark::kMillisecond)->UseRealTime();

// Baseline: visit the same voxels and count the exposed faces, without building a mesh.
void BM_CountExposedFaces(benchmark::State& state) {
    const VoxelGrid& grid = world();
    const uint8_t* v = grid.voxels.data();
    auto at = [v](int32_t x, int32_t y, int32_t z) -> uint8_t { return in_grid(x, y, z) ? v[voxel_index(x, y, z)] : 0; };
    const int32_t d[6][3] = {{0, 1, 0}, {0, -1, 0}, {1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}};
    for (auto _ : state) {
        size_t faces = 0;
        for (int32_t y = 0; y < GRID_HEIGHT; ++y)
            for (int32_t z = 0; z < GRID_SIZE; ++z)
                for (int32_t x = 0; x < GRID_SIZE; ++x) {
                    const uint8_t t = v[voxel_index(x, y, z)];
                    if (t == 0) continue;
                    for (const auto& o : d) {
                        const uint8_t n = at(x + o[0], y + o[1], z + o[2]);
                        faces += t == 5 ? n == 0 : (n == 0 || n == 5);
                    }
                }
        benchmark::DoNotOptimize(faces);
    }
}
BENCHMARK(BM_CountExposedFaces)->Unit(benchmark::kMillisecond);

// The busiest chunk of the generated world, re-meshed into a reused buffer as a frame does.
void BM_MeshOneChunk(benchmark::State& state) {
    const VoxelGrid& grid = world();
    ChunkMeshData data;
    int32_t best_x = 0, best_z = 0;
    size_t best = 0;
    for (int32_t cz = 0; cz < CHUNKS_PER_ROW; ++cz)
        for (int32_t cx = 0; cx < CHUNKS_PER_ROW; ++cx) {
            mesh_chunk(grid, cx, cz, data);
            if (data.vertices.size() > best) best = data.vertices.size(), best_x = cx, best_z = cz;
        }
    for (auto _ : state) {
        mesh_chunk(grid, best_x, best_z, data);
        benchmark::DoNotOptimize(data.vertices.data());
    }
    state.counters["vertices"] = static_cast<double>(best);
}
BENCHMARK(BM_MeshOneChunk)->Unit(benchmark::kMicrosecond);

// A picture with smooth areas and detail, like a game frame.
std::vector<uint8_t> sample_picture(uint32_t w, uint32_t h) {
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    uint32_t seed = 12345;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
            const uint32_t cell = ((x / 24) ^ (y / 24)) & 1;
            p[0] = static_cast<uint8_t>(90 + cell * 40 + ((seed >> 28) & 3));
            p[1] = static_cast<uint8_t>(160 + cell * 30 + (y >> 4));
            p[2] = static_cast<uint8_t>(60 + (x >> 4));
            p[3] = 255;
        }
    return px;
}

GpuResult& gpu() {
    static GpuResult* result = new GpuResult(open_headless_gpu());
    return *result;
}

const OrbitCamera kDemoCamera{{192.0f, 17.0f, 188.0f}, 0.68f, 0.74f, 152.0f, 32.0f};

// The demo screenshot's own pixels when a GPU is at hand, else the synthetic picture.
const std::vector<uint8_t>& frame_pixels() {
    static std::vector<uint8_t>* px = [] {
        if (!gpu().device) return new std::vector<uint8_t>(sample_picture(1280, 720));
        GameState game = new_game();
        setup_demo_settlement(game);
        auto r = renderer_new(SurfaceFormat::Rgba8UnormSrgb, 1280, 720);
        return new std::vector<uint8_t>(render_to_pixels(*r, kDemoCamera, game));
    }();
    return *px;
}

void BM_PngEncode1280x720(benchmark::State& state) {
    const auto& px = frame_pixels();
    const std::string path = (std::filesystem::temp_directory_path() / "thornmere_bench.png").string();
    for (auto _ : state) {
        auto err = write_png_file(path, px.data(), 1280, 720);
        if (err) state.SkipWithError(err->c_str());
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_PngEncode1280x720)->Unit(benchmark::kMillisecond);

// Baseline: the same bytes written raw through the same kind of file.
void BM_RawWrite1280x720(benchmark::State& state) {
    const auto& px = frame_pixels();
    const std::string path = (std::filesystem::temp_directory_path() / "thornmere_bench.raw").string();
    for (auto _ : state) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(px.data(), 1, px.size(), f);
        std::fclose(f);
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_RawWrite1280x720)->Unit(benchmark::kMillisecond);

// One complete frame at 1366 x 800 on the headless GPU, chunks already meshed; the time of
// each pass (glFinish at every pass boundary) is reported beside the whole frame. Arg 0 draws
// every chunk slot whole, arg 1 only what each pass can see; arg 2 is the floor: an empty
// world, where the passes only clear, tone-map and blend the HUD.
void BM_HeadlessFrame1366x800(benchmark::State& state) {
    if (!gpu().device) {
        state.SkipWithError((gpu().step + ": " + gpu().error).c_str());
        return;
    }
    GameState game;
    if (state.range(0) != 2) {
        game = new_game();
        setup_demo_settlement(game);
    }
    auto r = renderer_new(SurfaceFormat::Rgba8UnormSrgb, 1366, 800);
    r->cull_chunks = state.range(0) == 1;
    render_to_pixels(*r, kDemoCamera, game);  // meshes the world once
    FramePassTimes times;
    r->pass_times = &times;
    double shadow = 0, scene = 0, post = 0;
    for (auto _ : state) {
        auto px = render_to_pixels(*r, kDemoCamera, game);
        benchmark::DoNotOptimize(px.data());
        shadow += times.shadow_ms;
        scene += times.scene_ms;
        post += times.post_ms;
    }
    const auto avg = benchmark::Counter::kAvgIterations;
    state.counters["shadow_ms"] = benchmark::Counter(shadow, avg);
    state.counters["scene_ms"] = benchmark::Counter(scene, avg);
    state.counters["post_ms"] = benchmark::Counter(post, avg);
}
BENCHMARK(BM_HeadlessFrame1366x800)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
}  // namespace thornmere
