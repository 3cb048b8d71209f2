#pragma once
// The whole game: the voxel world, every entity list, the stocks, the rival kingdoms, the
// clock and the one random stream every random choice of the simulation draws from.

#include <cstdint>
#include <string>
#include <vector>

#include "sim/records.hpp"
#include "voxel_grid/voxel_grid.hpp"

namespace thornmere {

inline constexpr std::size_t LOG_LINES = 7;
inline constexpr uint64_t NEW_GAME_SEED = 0x517cc1b727220abfULL;

// Fields in their specified order. The scalar defaults are the new-game values so a state
// built by hand (tests, tools) starts from a sane clock; `new_game` fills the rest.
// Move-only: the grid is ten megabytes and must never be copied by accident.
struct GameState {
    VoxelGrid grid;
    std::string settlement_name = "Thornmere Camp";
    std::vector<Villager> villagers;
    std::vector<Building> buildings;  // placement order
    std::vector<Threat> threats;
    std::vector<Catapult> catapults;
    std::vector<TradeCart> trade_carts;
    std::vector<Projectile> projectiles;
    std::vector<Particle> particles;
    std::vector<Kingdom> kingdoms;    // id order
    std::vector<uint32_t> selection;  // villager ids, selection order
    std::vector<std::string> log;     // oldest first, at most LOG_LINES
    Resources resources;
    uint64_t rng = NEW_GAME_SEED;
    int32_t territory = 1;
    uint32_t day = 1;
    float time_of_day = 10.5f;  // hours in [0, 24)
    float weather_timer = 45.0f;
    float generation_timer = 65.0f;
    float event_timer = 75.0f;
    float game_speed = 1.0f;  // 0 paused, 1, 2 or 3
    float traveler_timer = 26.0f;
    float raid_timer = 95.0f;
    uint32_t next_id = 1;
    Weather weather = Weather::Sunny;
    Season season = Season::Spring;
    Formation formation = Formation::Line;

    GameState() = default;
    GameState(const GameState&) = delete;
    GameState& operator=(const GameState&) = delete;
    GameState(GameState&&) = default;
    GameState& operator=(GameState&&) = default;
};

// Appends a line to the message log, dropping the oldest beyond LOG_LINES.
void push_log(GameState& game, const std::string& text);
void push_log_owned(GameState& game, std::string text);

// One xorshift64 step (<<13, >>7, <<17) on game.rng; returns the new state.
uint64_t rng_next(GameState& game);
// (rng_next & 0xFFFF) / 65535: a value in [0, 1], both ends included.
float rand_unit(GameState& game);
// rng_next modulo n (n > 0), as an unsigned 64-bit number.
uint64_t rng_mod(GameState& game, uint64_t n);

// Hands out the next entity id (villagers, buildings, threats, catapults, trade carts).
uint32_t take_entity_id(GameState& game);

// Capacities, counted afresh from the complete buildings on every call.
int32_t storage_capacity(const GameState& game);  // 60 + 80 Storage + 120 Manor + 60 Market/Outpost
int32_t housing_capacity(const GameState& game);  // 2 + 3 Cottage + 8 Manor + 4 Outpost

// Lookups by entity id; nullptr when no entity has the id. The first match in list order.
Villager* find_villager(GameState& game, uint32_t id);
Building* find_building(GameState& game, uint32_t id);
Threat* find_threat(GameState& game, uint32_t id);

}  // namespace thornmere
