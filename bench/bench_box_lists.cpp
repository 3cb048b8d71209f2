// Building the frame's box lists: the demo settlement and a large settlement full of effects,
// each beside a baseline that only copies the finished lists' bytes.

#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "renderer/box_instance.hpp"
#include "sim/game_state.hpp"
#include "sim/new_game.hpp"

namespace thornmere {
namespace {

// The settlement is built once, on the first call, and kept in a function-local static, so setup
// stays out of every timed loop and both demo benchmarks use the same state.
GameState& demo_game() {
    static GameState game = [] {
        GameState g = new_game();
        setup_demo_settlement(g);
        return g;
    }();
    return game;
}

// 500 villagers of every job, 100 finished buildings that all carry effects, a few threats,
// machines and particles, rain, and a placement preview.
GameState& large_game() {
    static GameState game = [] {
        GameState g = new_game();
        setup_demo_settlement(g);
        // The demo's first villager is the template, so every copy keeps its other fields; this
        // needs the demo setup to leave at least one villager.
        const Villager proto = g.villagers.front();
        g.villagers.clear();
        // The selection is rebuilt below from the new ids only.
        g.selection.clear();
        for (uint32_t i = 0; i < 500; ++i) {
            Villager v = proto;
            v.id = 1000 + i;
            // Villager i gets job i mod JOB_COUNT, so all jobs appear in turn.
            v.job = static_cast<Job>(i % JOB_COUNT);
            // The villagers stand in rows of 25, spaced 12 apart: i = 26 gives x = 52 and z = 52,
            // and the 20 rows span z = 40 to 268.
            v.x = 40.0f + static_cast<float>(i % 25) * 12.0f;
            v.z = 40.0f + static_cast<float>(i / 25) * 12.0f;
            v.facing = 0.37f * static_cast<float>(i);
            v.anim_phase = 0.11f * static_cast<float>(i);
            v.working = (i % 3) == 0;
            v.carry_kind = (i % 5) == 0 ? CarryKind::Wood : CarryKind::Nothing;
            g.villagers.push_back(v);
            // Every fourth villager is selected, 125 in all.
            if (i % 4 == 0) g.selection.push_back(v.id);
        }
        const std::array<BuildingKind, 7> kinds = {BuildingKind::Campfire,   BuildingKind::Cottage,
                                                   BuildingKind::Smithy,     BuildingKind::Bakery,
                                                   BuildingKind::Watchtower, BuildingKind::Manor,
                                                   BuildingKind::Windmill};
        g.buildings.clear();
        for (uint32_t i = 0; i < 100; ++i) {
            Building b;
            b.id = 5000 + i;
            // The kinds repeat every seven buildings, so i = 8 is a Cottage.
            b.kind = kinds[i % kinds.size()];
            // A 10 by 10 layout, 30 apart, running from 20 to 290 on each axis.
            b.x = static_cast<int32_t>(20 + (i % 10) * 30);
            b.z = static_cast<int32_t>(20 + (i / 10) * 30);
            b.y = 14;
            b.complete = true;
            g.buildings.push_back(std::move(b));
        }
        // This adds 20 each of threats, particles and projectiles.
        for (int i = 0; i < 20; ++i) {
            Threat t;
            t.wolf = (i % 2) == 0;
            t.x = 10.0f * static_cast<float>(i);
            g.threats.push_back(t);
            Particle p;
            p.size = 0.4f;
            p.life = 0.5f;
            p.max_life = 1.0f;
            g.particles.push_back(p);
            Projectile pr;
            pr.vx = 1.0f;
            g.projectiles.push_back(pr);
        }
        g.catapults.resize(3);
        g.trade_carts.resize(1);
        g.weather = Weather::Rain;
        return g;
    }();
    return game;
}

// Both helpers pass this preview, so the build and the copy baseline produce the same lists.
const PlacementPreview PREVIEW{100, 14, 100, BuildingKind::Manor, true};

void run_build(benchmark::State& state, GameState& game) {
    BoxLists lists;
    float t = 0.0f;
    for (auto _ : state) {
        // Time advances one 60 Hz frame per iteration, so time-driven animation differs between
        // iterations.
        t += 1.0f / 60.0f;
        build_box_lists(lists, game, &PREVIEW, t);
        // Marking the data pointers as used keeps the build from being optimized away.
        benchmark::DoNotOptimize(lists.opaque.data());
        benchmark::DoNotOptimize(lists.translucent.data());
    }
    // The count comes from the lists of the last iteration.
    state.counters["boxes"] = static_cast<double>(lists.opaque.size() + lists.translucent.size());
}

// Least possible work on the same output: copy the finished lists into kept storage.
void run_copy(benchmark::State& state, GameState& game) {
    BoxLists source;
    // The lists are built once, outside the loop, so only copying is timed.
    build_box_lists(source, game, &PREVIEW, 1.0f);
    BoxLists lists;
    for (auto _ : state) {
        // After the first iteration the lists have the same size as the source, so assign reuses
        // their capacity and copies without reallocating.
        lists.opaque.assign(source.opaque.begin(), source.opaque.end());
        lists.translucent.assign(source.translucent.begin(), source.translucent.end());
        benchmark::DoNotOptimize(lists.opaque.data());
        benchmark::DoNotOptimize(lists.translucent.data());
    }
}

void BM_BoxLists_Demo(benchmark::State& state) { run_build(state, demo_game()); }
void BM_BoxLists_Demo_CopyBaseline(benchmark::State& state) { run_copy(state, demo_game()); }
void BM_BoxLists_Large(benchmark::State& state) { run_build(state, large_game()); }
void BM_BoxLists_Large_CopyBaseline(benchmark::State& state) { run_copy(state, large_game()); }

// Each benchmark reports its time in microseconds.
BENCHMARK(BM_BoxLists_Demo)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BoxLists_Demo_CopyBaseline)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BoxLists_Large)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BoxLists_Large_CopyBaseline)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace thornmere
