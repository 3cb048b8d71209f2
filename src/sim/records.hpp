#pragma once
// The simulation's entity records and enumerations. Entities refer to one another only by
// their u32 entity ids (GameState::next_id), never by list position: lists are compacted in
// place when entries die.

#include <cstdint>
#include <string>
#include <vector>

#include "voxel_grid/blueprints.hpp"
#include "voxel_grid/shared_blueprint.hpp"
#include "voxel_grid/building_kind.hpp"

namespace thornmere {

// ---------------------------------------------------------------------------------------------
// Villagers

enum class Job : uint8_t {
    Free = 0,
    Woodcutter = 1,
    Forager = 2,
    Miner = 3,
    Builder = 4,
    Farmer = 5,
    Guard = 6,
    Archer = 7,
    Knight = 8,
    Captain = 9,
    Healer = 10,
};
inline constexpr int JOB_COUNT = 11;

// Guard, Archer, Knight and Captain are treated alike by orders, construction, job changes,
// combat and the army count.
constexpr bool is_soldier(Job job) {
    return job == Job::Guard || job == Job::Archer || job == Job::Knight || job == Job::Captain;
}

// Each kind is delivered into the stock of the same name.
enum class CarryKind : uint8_t {
    Wood = 0,
    Stone = 1,
    Food = 2,
    Water = 3,
    Nothing = 255,
};

enum class VillagerStateTag : uint32_t {
    Idle = 0,           // timer
    Moving = 1,         // target_x, target_z
    Gathering = 2,      // node_id, progress
    Hauling = 3,        // -
    Building = 4,       // building_id
    FetchingWater = 5,  // target_x, target_z
    Resting = 6,        // target_x, target_z, timer
    Guarding = 7,       // target_x, target_z
    Fighting = 8,       // threat_id
};

// A villager's activity: the tag plus the payload that tag uses. Fields the tag does not use
// are zero when built through the named constructors below, so two equal states compare equal.
struct VillagerState {
    VillagerStateTag tag = VillagerStateTag::Idle;
    float target_x = 0.0f;
    float target_z = 0.0f;
    float timer = 0.0f;
    float progress = 0.0f;
    uint32_t node_id = 0;
    uint32_t building_id = 0;
    uint32_t threat_id = 0;

    static VillagerState idle(float timer) {
        VillagerState s;
        s.tag = VillagerStateTag::Idle;
        s.timer = timer;
        return s;
    }
    static VillagerState moving(float tx, float tz) {
        VillagerState s;
        s.tag = VillagerStateTag::Moving;
        s.target_x = tx;
        s.target_z = tz;
        return s;
    }
    static VillagerState gathering(uint32_t node_id, float progress) {
        VillagerState s;
        s.tag = VillagerStateTag::Gathering;
        s.node_id = node_id;
        s.progress = progress;
        return s;
    }
    static VillagerState hauling() {
        VillagerState s;
        s.tag = VillagerStateTag::Hauling;
        return s;
    }
    static VillagerState building(uint32_t building_id) {
        VillagerState s;
        s.tag = VillagerStateTag::Building;
        s.building_id = building_id;
        return s;
    }
    static VillagerState fetching_water(float tx, float tz) {
        VillagerState s;
        s.tag = VillagerStateTag::FetchingWater;
        s.target_x = tx;
        s.target_z = tz;
        return s;
    }
    static VillagerState resting(float tx, float tz, float timer) {
        VillagerState s;
        s.tag = VillagerStateTag::Resting;
        s.target_x = tx;
        s.target_z = tz;
        s.timer = timer;
        return s;
    }
    static VillagerState guarding(float tx, float tz) {
        VillagerState s;
        s.tag = VillagerStateTag::Guarding;
        s.target_x = tx;
        s.target_z = tz;
        return s;
    }
    static VillagerState fighting(uint32_t threat_id) {
        VillagerState s;
        s.tag = VillagerStateTag::Fighting;
        s.threat_id = threat_id;
        return s;
    }

    bool operator==(const VillagerState&) const = default;
};

// Field order as the record is specified; defaults are the values of a fresh spawn except the
// ones spawn_villager draws or takes from its caller.
struct Villager {
    std::string name;
    std::string family_name;
    VillagerState state = VillagerState::idle(0.5f);
    CarryKind carry_kind = CarryKind::Nothing;
    int32_t carry_amount = 0;
    const char* personality = "";  // static text from the trait table
    uint32_t id = 0;
    uint32_t generation = 1;
    uint32_t age = 18;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float facing = 0.0f;
    float anim_phase = 0.0f;
    float hp = 100.0f;
    float food = 88.0f;
    float water = 90.0f;
    float energy = 92.0f;
    float warmth = 86.0f;
    float mood = 85.0f;
    float woodcutting_skill = 1.0f;
    float mining_skill = 1.0f;
    float building_skill = 1.0f;
    float hair_color[3] = {0.0f, 0.0f, 0.0f};
    float skin_color[3] = {0.0f, 0.0f, 0.0f};
    float attack_cooldown = 0.0f;
    bool working = false;
    bool sick = false;
    Job job = Job::Free;
};

// ---------------------------------------------------------------------------------------------
// Buildings

struct Building {
    SharedBlueprint blueprint;              // the kind's list, sorted by (dy, dz, dx)
    uint64_t placed_voxels = 0;             // blueprint entries already written, from the first
    uint32_t id = 0;
    int32_t x = 0;  // origin corner; the footprint covers x .. x + width - 1
    int32_t y = 0;  // ground height at the footprint centre when started
    int32_t z = 0;
    int32_t width = 0;
    int32_t depth = 0;
    float progress = 0.0f;
    float build_time = 0.0f;
    float hp = 0.0f;
    float max_hp = 0.0f;
    float production_timer = 0.0f;
    bool complete = false;
    BuildingKind kind{};

    // The point every distance test measures to.
    float center_x() const { return static_cast<float>(x) + static_cast<float>(width) * 0.5f; }
    float center_z() const { return static_cast<float>(z) + static_cast<float>(depth) * 0.5f; }
    bool damaged() const { return complete && hp < max_hp; }
};

// ---------------------------------------------------------------------------------------------
// Threats

struct Threat {
    uint32_t id = 0;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float facing = 0.0f;
    float hp = 0.0f;
    float anim_phase = 0.0f;
    float attack_cooldown = 0.0f;
    bool wolf = false;
    bool raider = false;
};

// ---------------------------------------------------------------------------------------------
// Machines and effects

struct Catapult {
    uint32_t id = 0;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float yaw = 0.0f;
    float recoil = 0.0f;  // 1 right after a shot, falling to 0
    float reload = 0.0f;  // seconds until it may shoot
};

struct TradeCart {
    uint32_t id = 0;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float yaw = 0.0f;
    float dest_x = 0.0f;
    float dest_z = 0.0f;
    float odometer = 0.0f;
    bool outbound = false;
};

struct Projectile {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float vx = 0.0f;
    float vy = 0.0f;
    float vz = 0.0f;
    uint32_t target_id = 0;  // the only threat it can hit
    float damage = 0.0f;
    float life = 0.0f;
    bool ballistic = false;  // a catapult stone
};

struct Particle {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float vx = 0.0f;
    float vy = 0.0f;
    float vz = 0.0f;
    float color[3] = {0.0f, 0.0f, 0.0f};
    float size = 0.0f;
    float life = 0.0f;
    float max_life = 0.0f;
};

// ---------------------------------------------------------------------------------------------
// Clock, weather and formation

// A season lasts three days, a year twelve.
enum class Season : uint8_t {
    Spring = 0,
    Summer = 1,
    Autumn = 2,
    Winter = 3,
};

enum class Weather : uint8_t {
    Sunny = 0,
    Rain = 1,
    Snow = 2,
};

enum class Formation : uint8_t {
    Line = 0,
    Block = 1,
    Wedge = 2,
    Shieldwall = 3,
    Flank = 4,
};

// ---------------------------------------------------------------------------------------------
// Stocks and kingdoms

// Every stock but gold is capped by the storage capacity.
struct Resources {
    int32_t wood = 0;
    int32_t planks = 0;
    int32_t stone = 0;
    int32_t wheat = 0;
    int32_t flour = 0;
    int32_t food = 0;
    int32_t water = 0;
    int32_t clothes = 0;
    int32_t tools = 0;
    int32_t gold = 0;

    bool operator==(const Resources&) const = default;
};

// NonAggression is a valid value that no rule sets.
enum class Relation : uint8_t {
    Neutral = 0,
    TradePartner = 1,
    NonAggression = 2,
    Alliance = 3,
    Vassal = 4,
    War = 5,
};

enum class DiplomacyAction : uint8_t {
    Gift = 0,
    Trade = 1,
    Alliance = 2,
    Vassal = 3,
    War = 4,
};

struct Kingdom {
    uint32_t id = 0;
    std::string name;
    std::string ruler;
    std::string trait_label;
    Relation relation = Relation::Neutral;
    int32_t trust = 0;
    int32_t military_power = 0;
    float tribute_timer = 0.0f;
};

// ---------------------------------------------------------------------------------------------
// Text forms: the variant names, as stored and sent. Out-of-range bytes give "".

const char* fmt_job(Job job);                // "Free" ... "Healer"
const char* fmt_relation(Relation relation);  // "Neutral" ... "War"
const char* season_name(Season season);       // "Spring", "Summer", "Autumn", "Winter"
const char* weather_name(Weather weather);    // "Sunny", "Rain", "Snow"

}  // namespace thornmere
