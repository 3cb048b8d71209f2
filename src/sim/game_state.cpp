/*
 * Supplies the shared services of GameState: the bounded message log, the xorshift random stream,
 * entity ids, the capacities counted from complete buildings, linear lookups by id, and the text
 * names of the small enums.
 */
#include "sim/game_state.hpp"

#include <utility>

#include "voxel_grid/numeric.hpp"

namespace thornmere {

void push_log(GameState& game, const std::string& text) { push_log_owned(game, text); }

void push_log_owned(GameState& game, std::string text) {
    const bool full = game.log.size() >= LOG_LINES;
    game.log.push_back(std::move(text));
    if (full) game.log.erase(game.log.begin());
}

uint64_t rng_next(GameState& game) {
    // A state of 0 maps to 0 on every step, so the stream would then yield only zeros.
    uint64_t x = game.rng;
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    game.rng = x;
    return x;
}

float rand_unit(GameState& game) {
    return static_cast<float>(rng_next(game) & 0xFFFFu) / 65535.0f;
}

uint64_t rng_mod(GameState& game, uint64_t n) { return rng_next(game) % n; }

uint32_t take_entity_id(GameState& game) {
    const uint32_t id = game.next_id;
    game.next_id += 1;  // u32 wraps rather than overflowing
    return id;
}

int32_t storage_capacity(const GameState& game) {
    // Counted in int64 and clamped to the i32 range; unfinished sites add nothing. Example: two
    // Storages and a Manor give 60 + 160 + 120 = 340.
    int64_t cap = 60;
    for (const Building& b : game.buildings) {
        if (!b.complete) continue;
        switch (b.kind) {
            case BuildingKind::Storage: cap += 80; break;
            case BuildingKind::Manor: cap += 120; break;
            case BuildingKind::Market:
            case BuildingKind::Outpost: cap += 60; break;
            default: break;
        }
    }
    return clamp_i64_to_i32(cap);
}

int32_t housing_capacity(const GameState& game) {
    // Example: a complete Cottage and Outpost house 2 + 3 + 4 = 9 villagers.
    int64_t cap = 2;
    for (const Building& b : game.buildings) {
        if (!b.complete) continue;
        switch (b.kind) {
            case BuildingKind::Cottage: cap += 3; break;
            case BuildingKind::Manor: cap += 8; break;
            case BuildingKind::Outpost: cap += 4; break;
            default: break;
        }
    }
    return clamp_i64_to_i32(cap);
}

Villager* find_villager(GameState& game, uint32_t id) {
    // The pointer points into the vector, so an append to the same list can leave it dangling.
    for (Villager& v : game.villagers)
        if (v.id == id) return &v;
    return nullptr;
}

Building* find_building(GameState& game, uint32_t id) {
    for (Building& b : game.buildings)
        if (b.id == id) return &b;
    return nullptr;
}

Threat* find_threat(GameState& game, uint32_t id) {
    for (Threat& t : game.threats)
        if (t.id == id) return &t;
    return nullptr;
}

// Text forms ---------------------------------------------------------------------------------

const char* fmt_job(Job job) {
    // Indexed by the enumerator's value, so the names must follow the enum's order; a value at or
    // beyond JOB_COUNT gives "".
    static const char* const names[JOB_COUNT] = {"Free",  "Woodcutter", "Forager", "Miner",   "Builder", "Farmer",
                                                 "Guard", "Archer",     "Knight",  "Captain", "Healer"};
    const auto i = static_cast<std::size_t>(job);
    return i < JOB_COUNT ? names[i] : "";
}

const char* fmt_relation(Relation relation) {
    // The six names follow the Relation enumerators in order; any other value gives "".
    static const char* const names[6] = {"Neutral", "TradePartner", "NonAggression", "Alliance", "Vassal", "War"};
    const auto i = static_cast<std::size_t>(relation);
    return i < 6 ? names[i] : "";
}

const char* season_name(Season season) {
    static const char* const names[4] = {"Spring", "Summer", "Autumn", "Winter"};
    const auto i = static_cast<std::size_t>(season);
    return i < 4 ? names[i] : "";
}

const char* weather_name(Weather weather) {
    static const char* const names[3] = {"Sunny", "Rain", "Snow"};
    const auto i = static_cast<std::size_t>(weather);
    return i < 3 ? names[i] : "";
}

}  // namespace thornmere
