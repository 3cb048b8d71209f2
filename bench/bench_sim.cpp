// New game, demo setup and one simulation tick of the demo and of a large settlement.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "sim/construction.hpp"
#include "sim/game_state.hpp"
#include "sim/new_game.hpp"
#include "sim/tick.hpp"
#include "sim/villagers.hpp"

namespace thornmere {
namespace {

const GameState& base_game() {
    static const GameState game = new_game();
    return game;
}

// A new game with a fresh copy of the shared terrain (setup and ticks change the grid).
std::unique_ptr<GameState> copy_of_base() {
    const GameState& b = base_game();
    auto g = std::make_unique<GameState>();
    g->grid = clone_grid(b.grid);
    g->villagers = b.villagers;
    g->buildings = b.buildings;
    g->kingdoms = b.kingdoms;
    g->selection = b.selection;
    g->log = b.log;
    g->resources = b.resources;
    g->next_id = b.next_id;
    g->rng = b.rng;
    return g;
}

// Baseline for the two set-up benchmarks: clearing the grid's bytes once.
void BM_GridMemsetBaseline(benchmark::State& state) {
    std::vector<uint8_t> voxels(VOXEL_COUNT);
    for (auto _ : state) {
        std::memset(voxels.data(), 0, voxels.size());
        benchmark::DoNotOptimize(voxels.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_GridMemsetBaseline)->Unit(benchmark::kMicrosecond);

void BM_NewGame(benchmark::State& state) {
    for (auto _ : state) {
        GameState g = new_game();
        benchmark::DoNotOptimize(g.villagers.data());
    }
}
BENCHMARK(BM_NewGame)->Unit(benchmark::kMillisecond);

void BM_SetupDemoSettlement(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<GameState> g = copy_of_base();
        state.ResumeTiming();
        setup_demo_settlement(*g);
        benchmark::DoNotOptimize(g->buildings.data());
        state.PauseTiming();
        g.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SetupDemoSettlement)->Unit(benchmark::kMicrosecond);

// Baseline for the tick benchmarks: one pass over the villager records touching each once.
void BM_VillagerPassBaseline(benchmark::State& state) {
    std::unique_ptr<GameState> g = copy_of_base();
    for (int i = 0; i < 200; ++i) spawn_villager(*g, 192.0f, 192.0f, static_cast<Job>(i % JOB_COUNT), 1);
    for (auto _ : state) {
        for (Villager& v : g->villagers) v.anim_phase += 0.01f;
        benchmark::DoNotOptimize(g->villagers.data());
    }
}
BENCHMARK(BM_VillagerPassBaseline)->Unit(benchmark::kMicrosecond);

void run_ticks(benchmark::State& state, GameState& g) {
    g.game_speed = 3.0f;
    for (auto _ : state) {
        sim_tick(g, 0.05f);
        benchmark::DoNotOptimize(g.rng);
    }
}

void BM_SimTickDemo(benchmark::State& state) {
    std::unique_ptr<GameState> g = copy_of_base();
    setup_demo_settlement(*g);
    run_ticks(state, *g);
}
BENCHMARK(BM_SimTickDemo)->Unit(benchmark::kMicrosecond);

// 200 villagers across all eleven jobs and 100 buildings of every kind, a tenth of them
// unfinished so builders have work.
void BM_SimTickLarge(benchmark::State& state) {
    std::unique_ptr<GameState> g = copy_of_base();
    g->resources = Resources{300, 100, 300, 100, 50, 300, 300, 50, 20, 500};
    for (int i = 0; i < 100; ++i) {
        const auto kind = static_cast<BuildingKind>(i % BUILDING_KIND_COUNT);
        const int32_t x = 60 + (i % 10) * 27;
        const int32_t z = 60 + (i / 10) * 27;
        place_finished_building(*g, kind, x, z);
        if (i % 10 == 3) {
            Building& b = g->buildings.back();
            b.complete = false;
            b.progress = 0.0f;
            b.placed_voxels = 0;
        }
    }
    for (int i = 0; i < 200; ++i) {
        spawn_villager(*g, 80.0f + static_cast<float>(i % 20) * 11.0f, 80.0f + static_cast<float>(i / 20) * 22.0f,
                       static_cast<Job>(i % JOB_COUNT), 1);
    }
    run_ticks(state, *g);
}
BENCHMARK(BM_SimTickLarge)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace thornmere
