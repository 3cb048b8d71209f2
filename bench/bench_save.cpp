// Saving and loading the demo settlement, beside baselines doing the least work on the same
// data: copying the text (writer), counting its lines (reader), generating terrain (restore).
// Loading 1, 4 and 16 MB saves of villagers or of buildings, beside the reader's own parse of
// the same text: the load must grow linearly with the file.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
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

// A save of about `megabytes` MB holding only villagers (or only Cottages), written once to a
// file of its own and kept for the whole run.
struct LargeSave {
    std::string text;
    std::filesystem::path path;
    std::size_t records = 0;
};

const LargeSave& large_save(bool villagers, int megabytes) {
    static std::map<std::pair<bool, int>, LargeSave> saves;
    LargeSave& s = saves[{villagers, megabytes}];
    if (!s.path.empty()) return s;
    const auto make = [&](std::size_t n) {
        SaveData d = make_save_data(demo_game());
        d.buildings.clear();
        d.villagers.clear();
        for (std::size_t i = 0; i < n; ++i) {
            const auto x = static_cast<int32_t>(8 + (i * 7) % 368);
            const auto z = static_cast<int32_t>(8 + (i * 13 / 5) % 368);
            if (villagers)
                d.villagers.push_back({"Ana", "Ash", 1, 30, static_cast<Job>(i % 11), static_cast<float>(x) + 0.37f,
                                       static_cast<float>(z) + 0.81f});
            else
                d.buildings.push_back({BuildingKind::Cottage, x, z, true});
        }
        return write_save_data_text(d);
    };
    const std::size_t per_record = (make(1000).size() - make(0).size()) / 1000;
    s.records = (static_cast<std::size_t>(megabytes) << 20) / per_record;
    s.text = make(s.records);
    s.path = std::filesystem::temp_directory_path() /
             ("thornmere-bench-" + std::to_string(::getpid()) + (villagers ? "-villagers-" : "-buildings-") +
              std::to_string(megabytes) + ".json");
    if (!write_file_replacing(s.path, s.text).ok()) s.text.clear();
    return s;
}

void set_size_counters(benchmark::State& state, const LargeSave& s) {
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(s.text.size()));
    state.counters["records"] = static_cast<double>(s.records);
    state.counters["file_MB"] = static_cast<double>(s.text.size()) / (1 << 20);
    state.counters["per_record"] = benchmark::Counter(static_cast<double>(state.iterations() * s.records),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The whole F9 path: read the file, check it, rebuild the world (terrain included).
void BM_LoadLargeSave(benchmark::State& state) {
    const bool villagers = state.range(0) == 0;
    const LargeSave& s = large_save(villagers, static_cast<int>(state.range(1)));
    if (s.text.empty()) {
        state.SkipWithError("could not write the save file");
        return;
    }
    GameState game = new_game();
    NullEffectSink sink;
    for (auto _ : state) {
        load_game(game, sink, s.path);
        benchmark::DoNotOptimize(game.villagers.data());
    }
    if (game.villagers.size() + game.buildings.size() != s.records) state.SkipWithError("the save did not load");

    // Heap held per loaded record: what dropping the loaded lists gives back (large blocks
    // are mapped apart from the arena, so both are counted).
    const auto heap_in_use = [] {
        const struct mallinfo2 m = mallinfo2();
        return m.uordblks + m.hblkhd;
    };
    const std::size_t heap_full = heap_in_use();
    std::vector<Building>().swap(game.buildings);
    std::vector<Villager>().swap(game.villagers);
    const std::size_t heap_dropped = heap_in_use();
    state.counters["heap_B_per_record"] =
        static_cast<double>(heap_full > heap_dropped ? heap_full - heap_dropped : 0) / static_cast<double>(s.records);
    state.counters["sizeof_Building"] = sizeof(Building);
    set_size_counters(state, s);
}
BENCHMARK(BM_LoadLargeSave)
    ->ArgNames({"buildings", "MB"})
    ->ArgsProduct({{0, 1}, {1, 4, 16}})
    ->Unit(benchmark::kMillisecond);

// Baseline: the reader alone on the same text, in memory.
void BM_LoadLargeSaveBaselineParse(benchmark::State& state) {
    const LargeSave& s = large_save(state.range(0) == 0, static_cast<int>(state.range(1)));
    for (auto _ : state) {
        JsonResult<SaveData> r = read_save_data(s.text);
        if (!r.ok()) state.SkipWithError(r.error.text().c_str());
        benchmark::DoNotOptimize(r);
    }
    set_size_counters(state, s);
}
BENCHMARK(BM_LoadLargeSaveBaselineParse)
    ->ArgNames({"buildings", "MB"})
    ->ArgsProduct({{0, 1}, {1, 4, 16}})
    ->Unit(benchmark::kMillisecond);

// Remove the files of the large saves when the run ends.
struct LargeSaveCleanup {
    ~LargeSaveCleanup() {
        for (bool villagers : {true, false})
            for (int mb : {1, 4, 16}) {
                std::error_code ec;
                std::filesystem::remove(std::filesystem::temp_directory_path() /
                                            ("thornmere-bench-" + std::to_string(::getpid()) +
                                             (villagers ? "-villagers-" : "-buildings-") + std::to_string(mb) + ".json"),
                                        ec);
            }
    }
} large_save_cleanup;

}  // namespace
}  // namespace thornmere
