// One tick of a besieged settlement: 200 villagers, 100 buildings, 50 threats, 20 projectiles.

#include <benchmark/benchmark.h>

#include <utility>
#include <vector>

#include "sim/construction.hpp"
#include "sim/game_state.hpp"
#include "sim/new_game.hpp"
#include "sim/threats.hpp"
#include "sim/tick.hpp"
#include "sim/villagers.hpp"

namespace thornmere {
namespace {

// The moving parts a tick changes; restored before every measured tick so each one sees the
// same siege (nobody dies, nothing runs out).
struct Siege {
    std::vector<Villager> villagers;
    std::vector<Building> buildings;
    std::vector<Threat> threats;
    std::vector<Catapult> catapults;
    std::vector<TradeCart> trade_carts;
    std::vector<Projectile> projectiles;
    std::vector<Particle> particles;
    Resources resources;
    // Restoring the generator state makes every measured tick draw the same random sequence.
    uint64_t rng = 0;
    // The timers are restored so that periodic weather, travellers, events and raids fall at the
    // same point in each measured tick.
    float weather_timer = 0.0f;
    float traveler_timer = 0.0f;
    float generation_timer = 0.0f;
    float event_timer = 0.0f;
    float raid_timer = 0.0f;
    // Restored so that anything spawned during a tick gets the same ids every time.
    uint32_t next_id = 0;
};

// Aggregate initialisation fills Siege's fields in declaration order, so this list must follow the
// struct's field order.
Siege snapshot(const GameState& g) {
    return {g.villagers,      g.buildings,     g.threats,          g.catapults,   g.trade_carts,
            g.projectiles,    g.particles,     g.resources,        g.rng,         g.weather_timer,
            g.traveler_timer, g.generation_timer, g.event_timer,   g.raid_timer,  g.next_id};
}

// Copies every list back, which costs allocation and copying; callers pause timing around it.
void restore(GameState& g, const Siege& s) {
    g.villagers = s.villagers;
    g.buildings = s.buildings;
    g.threats = s.threats;
    g.catapults = s.catapults;
    g.trade_carts = s.trade_carts;
    g.projectiles = s.projectiles;
    g.particles = s.particles;
    g.resources = s.resources;
    g.rng = s.rng;
    g.weather_timer = s.weather_timer;
    g.traveler_timer = s.traveler_timer;
    g.generation_timer = s.generation_timer;
    g.event_timer = s.event_timer;
    g.raid_timer = s.raid_timer;
    g.next_id = s.next_id;
}

struct Bench {
    GameState game;
    Siege start;
};

// Built once, on the first call, and shared by both besieged benchmarks, so they measure the same
// state.
Bench& besieged() {
    static Bench bench = [] {
        GameState g = new_game();
        setup_demo_settlement(g);
        const BuildingKind kinds[] = {BuildingKind::Cottage, BuildingKind::Storage, BuildingKind::Wall,
                                      BuildingKind::Watchtower, BuildingKind::Farm, BuildingKind::Road};
        // Counting starts from the demo's own buildings and stops at 100 in all. The positions
        // form a 12-wide grid with 26 between neighbours, so i = 13 gives x = 66, z = 66.
        for (int i = 0; g.buildings.size() < 100; ++i) {
            const int32_t x = 40 + (i % 12) * 26;
            const int32_t z = 40 + (i / 12) * 26;
            place_finished_building(g, kinds[i % 6], x, z);
        }
        const Job jobs[] = {Job::Guard, Job::Archer, Job::Knight, Job::Free, Job::Woodcutter,
                            Job::Farmer, Job::Builder, Job::Forager, Job::Miner, Job::Healer};
        // Tops the villagers up to 200, placed in rows of 20 spaced 7 apart; i = 21 lands at (127,
        // 127).
        for (int i = 0; g.villagers.size() < 200; ++i) {
            spawn_villager(g, 120.0f + static_cast<float>(i % 20) * 7.0f,
                           120.0f + static_cast<float>(i / 20) * 7.0f, jobs[i % 10], 1);
        }
        // Twenty-five calls, alternating the last argument.
        for (int i = 0; i < 25; ++i) spawn_threats(g, 2, i % 2 == 0);
        // With this much health, no threat dies during a measured tick.
        for (Threat& th : g.threats) th.hp = 1e9f;  // a siege that never ends
        g.game_speed = 1.0f;
        // Warm up: soldiers pick targets, villagers pick tasks.
        for (int i = 0; i < 20; ++i) sim_tick(g, 0.05f);
        // Clears the projectiles the warm-up fired, so the set below is exactly 20.
        g.projectiles.clear();
        // Cycles through the threats by index. Each projectile starts 30 ahead of its target in x
        // and 10 above it, and moves toward it along -x. Every fourth one (i = 0, 4, 8, 12, 16) is
        // ballistic.
        for (int i = 0; g.projectiles.size() < 20; ++i) {
            const Threat& th = g.threats[static_cast<size_t>(i) % g.threats.size()];
            Projectile p;
            p.x = th.x + 30.0f;
            p.y = th.y + 10.0f;
            p.z = th.z;
            p.vx = -30.0f;
            p.target_id = th.id;
            p.damage = 20.0f;
            p.life = 1.5f;
            p.ballistic = i % 4 == 0;
            g.projectiles.push_back(p);
        }
        // Taken after the warm-up and the projectiles, so every tick starts from targets already
        // chosen.
        Siege start = snapshot(g);
        return Bench{std::move(g), std::move(start)};
    }();
    return bench;
}

void BM_SimTickBesieged(benchmark::State& state) {
    GameState& g = besieged().game;
    const Siege& start = besieged().start;
    for (auto _ : state) {
        state.PauseTiming();
        restore(g, start);
        state.ResumeTiming();
        // A tenth of a second of game time, twice the warm-up step.
        sim_tick(g, 0.1f);
        benchmark::DoNotOptimize(g.rng);
    }
    // Reports the sizes of the starting lists, which each tick begins from.
    state.counters["threats"] = static_cast<double>(start.threats.size());
    state.counters["projectiles"] = static_cast<double>(start.projectiles.size());
}
BENCHMARK(BM_SimTickBesieged)->Unit(benchmark::kMicrosecond);

// Baseline: one plain pass over the same lists, the least a tick could do with them.
void BM_SimTickBesiegedBaseline(benchmark::State& state) {
    GameState& g = besieged().game;
    const Siege& start = besieged().start;
    for (auto _ : state) {
        state.PauseTiming();
        restore(g, start);
        state.ResumeTiming();
        // Summing the values and passing the sum to DoNotOptimize keeps the loops from being
        // optimised away.
        float sum = 0.0f;
        for (const Villager& v : g.villagers) sum += v.x + v.z;
        for (const Building& b : g.buildings) sum += b.hp;
        for (const Threat& th : g.threats) sum += th.x + th.z;
        for (const Projectile& p : g.projectiles) sum += p.x + p.z;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_SimTickBesiegedBaseline)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace thornmere
