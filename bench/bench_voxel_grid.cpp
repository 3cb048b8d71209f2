// Voxel world hot paths, each beside the least work on the same data.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "voxel_grid/terraform.hpp"
#include "voxel_grid/terrain.hpp"
#include "voxel_grid/voxel_grid.hpp"

namespace thornmere {
namespace {

// Baseline: clearing the grid's bytes once, the floor under any full-grid generator.
void BM_VoxelGrid_MemsetBaseline(benchmark::State& state) {
    std::vector<uint8_t> bytes(VOXEL_COUNT);
    for (auto _ : state) {
        std::memset(bytes.data(), 0, bytes.size());
        benchmark::DoNotOptimize(bytes.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(VOXEL_COUNT));
}
BENCHMARK(BM_VoxelGrid_MemsetBaseline)->Unit(benchmark::kMillisecond);

// A fresh all-Air grid: allocating and first touching 9 MB, which generation pays as well.
void BM_VoxelGrid_FreshGrid(benchmark::State& state) {
    for (auto _ : state) {
        VoxelGrid g;
        benchmark::DoNotOptimize(g.voxels.data());
    }
}
BENCHMARK(BM_VoxelGrid_FreshGrid)->Unit(benchmark::kMillisecond);

void BM_VoxelGrid_GenerateTerrain(benchmark::State& state) {
    for (auto _ : state) {
        VoxelGrid g = generate_terrain();
        benchmark::DoNotOptimize(g.voxels.data());
    }
}
BENCHMARK(BM_VoxelGrid_GenerateTerrain)->Unit(benchmark::kMillisecond);

const VoxelGrid& world() {
    static const VoxelGrid w = generate_terrain();
    return w;
}

void BM_VoxelGrid_GroundHeightAllColumns(benchmark::State& state) {
    const VoxelGrid& g = world();
    for (auto _ : state) {
        int64_t sum = 0;
        for (int32_t z = 0; z < GRID_SIZE; ++z)
            for (int32_t x = 0; x < GRID_SIZE; ++x) sum += ground_height(g, x, z);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * GRID_SIZE * GRID_SIZE);
}
BENCHMARK(BM_VoxelGrid_GroundHeightAllColumns)->Unit(benchmark::kMicrosecond);

// One brush on a fresh copy each time: the copy is excluded from the timing.
void BM_VoxelGrid_TerraformBrush(benchmark::State& state) {
    const auto tool = static_cast<TerraformTool>(state.range(0));
    VoxelGrid g = clone_grid(world());
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(g.voxels.data(), world().voxels.data(), VOXEL_COUNT);
        state.ResumeTiming();
        terraform_brush(g, tool, 150, 200);
        benchmark::DoNotOptimize(g.voxels.data());
    }
    state.SetLabel(std::string(fmt_terraform_tool(tool)));
}
BENCHMARK(BM_VoxelGrid_TerraformBrush)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace thornmere
