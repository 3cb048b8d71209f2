#pragma once
// Shared helpers for the simulation tests: one generated new game per test binary (terrain
// generation is far too slow to repeat per test) and small hand-built states.

#include <cstring>

#include "sim/game_state.hpp"
#include "sim/new_game.hpp"

namespace thornmere::testing {

// A deep copy of a state: the game state itself is move-only on purpose.
inline GameState clone_state(const GameState& s) {
    GameState c;
    c.grid = clone_grid(s.grid);
    c.settlement_name = s.settlement_name;
    c.villagers = s.villagers;
    c.buildings = s.buildings;
    c.threats = s.threats;
    c.catapults = s.catapults;
    c.trade_carts = s.trade_carts;
    c.projectiles = s.projectiles;
    c.particles = s.particles;
    c.kingdoms = s.kingdoms;
    c.selection = s.selection;
    c.log = s.log;
    c.resources = s.resources;
    c.rng = s.rng;
    c.territory = s.territory;
    c.day = s.day;
    c.time_of_day = s.time_of_day;
    c.weather_timer = s.weather_timer;
    c.generation_timer = s.generation_timer;
    c.event_timer = s.event_timer;
    c.game_speed = s.game_speed;
    c.traveler_timer = s.traveler_timer;
    c.raid_timer = s.raid_timer;
    c.next_id = s.next_id;
    c.weather = s.weather;
    c.season = s.season;
    c.formation = s.formation;
    return c;
}

// The new game, generated once per binary.
inline const GameState& shared_new_game() {
    static const GameState game = new_game();
    return game;
}

inline GameState fresh_new_game() { return clone_state(shared_new_game()); }

// The demo settlement, built once per binary from the shared new game.
inline const GameState& shared_demo() {
    static const GameState demo = [] {
        GameState g = fresh_new_game();
        setup_demo_settlement(g);
        return g;
    }();
    return demo;
}

inline GameState fresh_demo() { return clone_state(shared_demo()); }

// A hand-built state on flat ground: Stone below, Grass on top at `ground_y`, nothing else.
// Timers are pushed far out so only the rules under test run.
inline GameState flat_state(int32_t ground_y = 20) {
    GameState g;
    for (int32_t y = 0; y <= ground_y; ++y) {
        const auto type = static_cast<uint8_t>(y == ground_y ? VoxelType::Grass : VoxelType::Stone);
        std::memset(g.grid.voxels.data() + voxel_index(0, y, 0), type, LAYER_VOXELS);
    }
    g.weather_timer = 1e9f;
    g.generation_timer = 1e9f;
    g.event_timer = 1e9f;
    g.traveler_timer = 1e9f;
    g.raid_timer = 1e9f;
    return g;
}

// One step of the game's random stream, computed independently for expectations.
inline uint64_t xorshift(uint64_t x) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
}

inline uint64_t advance(uint64_t x, int steps) {
    for (int i = 0; i < steps; ++i) x = xorshift(x);
    return x;
}

// A bare building record (no voxels written) with the kind's size and hit points.
inline Building& add_building(GameState& g, BuildingKind kind, int32_t x, int32_t z, bool complete = true) {
    const BuildingKindInfo& info = BUILDING_KINDS[static_cast<size_t>(kind)];
    Building b;
    b.id = take_entity_id(g);
    b.kind = kind;
    b.x = x;
    b.z = z;
    b.width = info.width;
    b.depth = info.depth;
    b.hp = b.max_hp = info.max_hp;
    b.complete = complete;
    g.buildings.push_back(b);
    return g.buildings.back();
}

}  // namespace thornmere::testing
