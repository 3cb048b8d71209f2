/*
 * Creates villagers with random looks and moves them one walking step at a time over the voxel
 * ground. spawn_villager takes the next entity id, then draws from the game's random stream in a
 * fixed order, so reordering those draws changes every later draw. move_villager_toward scales
 * speed by job and by a Cobble top voxel, and eases height toward the ground.
 */
#include "sim/villagers.hpp"

#include <algorithm>
#include <cmath>

#include "voxel_grid/numeric.hpp"

namespace thornmere {

const char* const villager_first_names[20] = {
    "Lukas", "Mila", "Jonas", "Lina",  "Timo", "Clara",  "Emil",  "Hanna", "Finn", "Nora",
    "Leo",   "Emma", "Oskar", "Greta", "Paul", "Sofie",  "Anton", "Frieda", "Theo", "Lotte",
};
const char* const family_names[6] = {"Oakheart", "Miller", "Brook", "Stone", "Fletcher", "Harle"};
const char* const personality_traits[5] = {"Diligent", "Cheerful", "Curious", "Brave", "Calm"};
const float hair_colors[5][3] = {
    {0.24f, 0.16f, 0.10f}, {0.52f, 0.34f, 0.14f}, {0.78f, 0.62f, 0.24f}, {0.64f, 0.24f, 0.12f}, {0.14f, 0.14f, 0.18f},
};
const float skin_colors[3][3] = {
    {0.96f, 0.80f, 0.66f},
    {0.92f, 0.74f, 0.58f},
    {0.86f, 0.66f, 0.50f},
};

namespace {

// Base speed per second, before the factor, knight and road multipliers; for example a knight on
// Cobble with factor 1 walks 10.5 × 1.45 × 1.35 ≈ 20.55 per second.
constexpr float WALK_SPEED = 10.5f;
constexpr float ROAD_FACTOR = 1.35f;
constexpr float ARRIVE_DISTANCE = 1.4f;
constexpr float WALK_MIN = 6.0f;
constexpr float WALK_MAX = 377.0f;

}  // namespace

uint32_t spawn_villager(GameState& game, float x, float z, Job job, uint32_t generation) {
    Villager v;
    v.id = take_entity_id(game);
    // Names follow the ids in turn, not the random stream. The id is u32, so id - 1 wraps
    // harmlessly for id 0.
    v.name = villager_first_names[(v.id - 1u) % 20u];
    v.family_name = family_names[rng_mod(game, 6)];
    v.personality = personality_traits[rng_mod(game, 5)];
    const float* hair = hair_colors[rng_mod(game, 5)];
    const float* skin = skin_colors[rng_mod(game, 3)];
    std::copy(hair, hair + 3, v.hair_color);
    std::copy(skin, skin + 3, v.skin_color);
    v.generation = generation;
    v.age = generation <= 1 ? 18u + static_cast<uint32_t>(rng_mod(game, 18)) : 16u;
    v.x = x;
    v.z = z;
    v.y = static_cast<float>(ground_height(game.grid, sat_f32_to_i32(x), sat_f32_to_i32(z)) + 1);
    v.anim_phase = rand_unit(game) * 6.28f;
    v.job = job;
    game.villagers.push_back(std::move(v));
    return game.villagers.back().id;
}

bool move_villager_toward(GameState& game, std::size_t index, float tx, float tz, float dt, float factor) {
    Villager& v = game.villagers[index];
    const float dx = tx - v.x;
    const float dz = tz - v.z;
    const float d = std::sqrt(dx * dx + dz * dz);
    if (d < ARRIVE_DISTANCE) return true;
    float speed = WALK_SPEED * factor;
    if (v.job == Job::Knight) speed *= knight_walk_factor;
    const int32_t cx = sat_f32_to_i32(v.x);
    const int32_t cz = sat_f32_to_i32(v.z);
    if (voxel_at(game.grid, cx, ground_height(game.grid, cx, cz), cz) == VoxelType::Cobble) speed *= ROAD_FACTOR;
    speed *= dt;

    // Capping the step at d prevents overshoot; d is at least 1.4 here, so dx / d stays finite.
    const float step = std::min(speed, d);
    v.x = std::clamp(v.x + dx / d * step, WALK_MIN, WALK_MAX);
    v.z = std::clamp(v.z + dz / d * step, WALK_MIN, WALK_MAX);
    const float ground =
        static_cast<float>(ground_height(game.grid, sat_f32_to_i32(v.x), sat_f32_to_i32(v.z)) + 1);
    // Moves y toward ground + 1 by min(14 dt, 1) of the gap: at dt 0.05 that is 0.7 of it, and
    // from dt 1/14 up it snaps.
    v.y += (ground - v.y) * std::min(14.0f * dt, 1.0f);
    v.facing = std::atan2(dx, dz);
    v.anim_phase += 11.5f * dt;
    return false;
}

}  // namespace thornmere
