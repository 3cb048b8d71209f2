// Saving and loading the demo settlement, beside baselines doing the least work on the same
// data: copying the text (writer), counting its lines (reader), generating terrain (restore).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "save_game/save_data.hpp"
#include "save_game/save_file.hpp"
#include "sim/new_game.hpp"
#include "voxel_grid/terrain.hpp"

namespace thornmere {
namespace {

const GameState& demo_game() {
    static const GameState game = [] {
        GameState g = new_game();
        setup_demo_settlement(g);
        return g;
    }();
    return game;
}

const std::string& demo_text() {
    static const std::string text = write_save_data_text(make_save_data(demo_game()));
    return text;
}

void BM_SaveWriteDemo(benchmark::State& state) {
    for (auto _ : state) {
        std::string text = write_save_data_text(make_save_data(demo_game()));
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(demo_text().size()));
}
BENCHMARK(BM_SaveWriteDemo);

void BM_SaveWriteDemoBaselineCopy(benchmark::State& state) {
    for (auto _ : state) {
        std::string copy = demo_text();
        benchmark::DoNotOptimize(copy);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(demo_text().size()));
}
BENCHMARK(BM_SaveWriteDemoBaselineCopy);

void BM_SaveReadDemo(benchmark::State& state) {
    for (auto _ : state) {
        JsonResult<SaveData> r = read_save_data(demo_text());
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(demo_text().size()));
}
BENCHMARK(BM_SaveReadDemo);

void BM_SaveReadDemoBaselineScan(benchmark::State& state) {
    for (auto _ : state) {
        auto lines = std::count(demo_text().begin(), demo_text().end(), '\n');
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(demo_text().size()));
}
BENCHMARK(BM_SaveReadDemoBaselineScan);

// About a megabyte of unknown values before the real record: flat (arg 0) or nested 100 deep
// (arg 1). Throughput must stay of the same order: skipping is linear in the input.
void BM_SaveReadMegabyteUnknown(benchmark::State& state) {
    std::string junk;
    const std::string unit = state.range(0) == 0 ? std::string("[1,\"ab\",{\"k\":null}],")
                                                 : std::string(100, '[') + std::string(100, ']') + ",";
    while (junk.size() < (1u << 20)) junk += unit;
    junk.pop_back();
    const std::string text = "{\"junk\":[" + junk + "]," + demo_text().substr(1);
    for (auto _ : state) {
        JsonResult<SaveData> r = read_save_data(text);
        if (!r.ok()) state.SkipWithError(r.error.text().c_str());
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_SaveReadMegabyteUnknown)->Arg(0)->Arg(1);

void BM_RestoreSavedWorld(benchmark::State& state) {
    GameState game = new_game();
    const SaveData data = make_save_data(demo_game());
    for (auto _ : state) {
        SaveData copy = data;
        restore_saved_world(game, std::move(copy));
        benchmark::DoNotOptimize(game.buildings.data());
    }
}
BENCHMARK(BM_RestoreSavedWorld)->Unit(benchmark::kMillisecond);

void BM_RestoreBaselineTerrain(benchmark::State& state) {
    for (auto _ : state) {
        VoxelGrid grid = generate_terrain();
        benchmark::DoNotOptimize(grid.voxels.data());
    }
}
BENCHMARK(BM_RestoreBaselineTerrain)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace thornmere
