/*
 * Drives wolves and raiders each tick and the soldiers who fight them. update_threats moves every
 * live threat toward the nearest villager, or lets a raider near a raidable building besiege it,
 * then erases threats at zero hp. A soldier stores its target's id, set by target_nearest_threat,
 * and update_fighting looks that id up again each step, because erasing threats shifts indices.
 * Melee blows lower hp at once, while archers launch a Projectile that carries the damage.
 */
#include "sim/threats.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "sim/game_state.hpp"
#include "sim/nearest.hpp"
#include "sim/villagers.hpp"
#include "voxel_grid/numeric.hpp"

namespace thornmere {

namespace {

constexpr float THREAT_RING_RADIUS = 88.0f;
constexpr float RAIDER_SIEGE_RANGE_SQ = 144.0f;  // 12 units
constexpr float BITE_RANGE = 3.2f;

// Index of the nearest villager to (x, z); the first of equals wins. -1 when there is none.
std::ptrdiff_t nearest_villager(const GameState& game, float x, float z) {
    const auto best = find_nearest(game.villagers, x, z, [](const Villager& v) { return PointXZ{v.x, v.z}; });
    return best.item ? static_cast<std::ptrdiff_t>(best.index) : -1;
}

// Raiders besiege complete buildings; roads are not worth a raid.
std::ptrdiff_t nearest_raidable_building(const GameState& game, float x, float z, float& out_d2) {
    const auto best = find_nearest(
        game.buildings, x, z, [](const Building& b) { return PointXZ{b.center_x(), b.center_z()}; },
        [](const Building& b) { return b.complete && b.kind != BuildingKind::Road; });
    if (!best.item) return -1;
    out_d2 = best.d2;
    return static_cast<std::ptrdiff_t>(best.index);
}

std::ptrdiff_t nearest_threat(const GameState& game, float x, float z) {
    const auto best = find_nearest(game.threats, x, z, [](const Threat& th) { return PointXZ{th.x, th.z}; });
    return best.item ? static_cast<std::ptrdiff_t>(best.index) : -1;
}

// A raider within 12 units of a raidable building spends its whole turn there and never chases
// villagers; every other threat walks to the nearest villager and bites once within BITE_RANGE.
void update_one_threat(GameState& game, Threat& threat, float t) {
    // Runs down only while positive, so it can end slightly below zero.
    if (threat.attack_cooldown > 0.0f) threat.attack_cooldown -= t;

    if (threat.raider) {
        float d2 = 0.0f;
        const std::ptrdiff_t bi = nearest_raidable_building(game, threat.x, threat.z, d2);
        if (bi >= 0 && d2 < RAIDER_SIEGE_RANGE_SQ) {
            Building& b = game.buildings[static_cast<std::size_t>(bi)];
            threat.facing = std::atan2(b.center_x() - threat.x, b.center_z() - threat.z);
            if (threat.attack_cooldown <= 0.0f) {
                // A blow takes 16 hp but never leaves less than 10, so sieges cannot destroy a
                // building: hp 20 and hp 12 both become 10.
                b.hp = std::max(b.hp - 16.0f, 10.0f);
                threat.attack_cooldown = 1.4f;
            }
            return;
        }
    }

    const std::ptrdiff_t vi = nearest_villager(game, threat.x, threat.z);
    if (vi < 0) return;
    Villager& v = game.villagers[static_cast<std::size_t>(vi)];
    const float dx = v.x - threat.x;
    const float dz = v.z - threat.z;
    const float d = std::sqrt(dx * dx + dz * dz);
    // Being above BITE_RANGE also keeps d nonzero for the divisions below; a wolf at t = 0.1 steps
    // 9 × 0.1 = 0.9 units.
    if (d > BITE_RANGE) {
        const float step = (threat.wolf ? WOLF_SPEED : RAIDER_SPEED) * t;
        threat.x += dx / d * step;
        threat.z += dz / d * step;
        threat.y = static_cast<float>(
                       ground_height(game.grid, sat_f32_to_i32(threat.x), sat_f32_to_i32(threat.z))) +
                   1.0f;
        threat.facing = std::atan2(dx, dz);
        threat.anim_phase += 10.0f * t;
    } else if (threat.attack_cooldown <= 0.0f) {
        // Bites never leave a villager below 5 hp.
        v.hp = std::max(v.hp - 7.0f, 5.0f);
        threat.attack_cooldown = 1.2f;
    }
}

}  // namespace

// All n threats share one random angle, so a wave comes from one side. Threat i sits at (cx +
// 4.5i, cz − 2.25i), clamped to [18, 366]; for n = 3 the offsets are 0, (4.5, −2.25) and (9,
// −4.5).
void spawn_threats(GameState& game, uint32_t n, bool raider) {
    const float a = rand_unit(game) * (2.0f * std::numbers::pi_v<float>);
    const float cx = 192.0f + THREAT_RING_RADIUS * std::cos(a);
    const float cz = 192.0f + THREAT_RING_RADIUS * std::sin(a);
    for (uint32_t i = 0; i < n; ++i) {
        const float fi = static_cast<float>(i);
        Threat threat;
        threat.x = std::clamp(cx + 4.5f * fi, 18.0f, 366.0f);
        threat.z = std::clamp(cz - 2.25f * fi, 18.0f, 366.0f);
        threat.y = static_cast<float>(
                       ground_height(game.grid, sat_f32_to_i32(threat.x), sat_f32_to_i32(threat.z))) +
                   1.0f;
        threat.id = take_entity_id(game);
        threat.hp = raider ? RAIDER_HP : WOLF_HP;
        threat.wolf = !raider;
        threat.raider = raider;
        game.threats.push_back(threat);
    }
}

// Runs after update_villagers in sim_tick, so threats that soldiers struck to zero this tick are
// skipped and then erased here.
void update_threats(GameState& game, float t) {
    for (Threat& threat : game.threats) {
        // Killed earlier in this tick (by a soldier or a projectile): it no longer acts,
        // it only waits to be removed below.
        if (threat.hp <= 0.0f) continue;
        update_one_threat(game, threat, t);
    }

    const std::size_t before = game.threats.size();
    std::erase_if(game.threats, [](const Threat& th) { return th.hp <= 0.0f; });
    if (game.threats.size() != before) {
        // One reward per tick, however many fell in it.
        push_log(game, "Threat defeated! +4 Food & +6 Gold");
        // Food is capped at storage capacity; gold is not.
        game.resources.food = std::min(sat_add_i32(game.resources.food, 4), storage_capacity(game));
        game.resources.gold = sat_add_i32(game.resources.gold, 6);
    }
}

float captain_factor(const GameState& game) {
    for (const Villager& v : game.villagers) {
        if (v.job == Job::Captain) return 1.25f;
    }
    return 1.0f;
}

float soldier_damage(Job job, float captain_factor) {
    switch (job) {
        case Job::Guard: return 20.0f * captain_factor;
        case Job::Archer: return 16.0f * captain_factor;
        case Job::Knight: return 28.0f * captain_factor;
        case Job::Captain: return 24.0f * captain_factor;
        // Other jobs hit for a flat 9 without the captain bonus; a Knight with a Captain present
        // deals 28 × 1.25 = 35.
        default: return 9.0f;
    }
}

// Archers reach 36 units (36² = 1296); every other job reaches about 3.7.
float attack_range_sq(Job job) { return job == Job::Archer ? 1296.0f : 14.0f; }

float attack_move_factor(Job job) { return job == Job::Knight ? 1.65f : 1.25f; }

void target_nearest_threat(GameState& game, std::size_t index) {
    Villager& v = game.villagers[index];
    // A Fighting soldier keeps its target even when a nearer threat appears.
    if (!is_soldier(v.job) || v.state.tag == VillagerStateTag::Fighting) return;
    const std::ptrdiff_t ti = nearest_threat(game, v.x, v.z);
    if (ti < 0) return;
    v.state = VillagerState::fighting(game.threats[static_cast<std::size_t>(ti)].id);
}

void update_fighting(GameState& game, std::size_t index, float t, float captain_factor) {
    const uint32_t threat_id = game.villagers[index].state.threat_id;
    Threat* threat = find_threat(game, threat_id);
    // With the target gone the soldier idles briefly; on the next tick target_nearest_threat may
    // assign a new one.
    if (threat == nullptr) {
        game.villagers[index].state = VillagerState::idle(0.3f);
        return;
    }
    const Job job = game.villagers[index].job;
    {
        const Villager& v = game.villagers[index];
        const float dx = threat->x - v.x;
        const float dz = threat->z - v.z;
        if (dx * dx + dz * dz > attack_range_sq(job)) {
            move_villager_toward(game, index, threat->x, threat->z, t, attack_move_factor(job));
            return;
        }
    }

    Villager& v = game.villagers[index];
    const float dx = threat->x - v.x;
    const float dz = threat->z - v.z;
    v.facing = std::atan2(dx, dz);
    v.working = true;
    v.anim_phase += 14.0f * t;
    // The cooldown runs down in update_needs, not here.
    if (v.attack_cooldown > 0.0f) return;

    const float damage = soldier_damage(job, captain_factor);
    if (job == Job::Archer) {
        Projectile arrow;
        arrow.x = v.x;
        arrow.y = v.y + 3.0f;
        arrow.z = v.z;
        const float ddx = threat->x - arrow.x;
        const float ddy = threat->y + 2.0f - arrow.y;
        const float ddz = threat->z - arrow.z;
        // Floored at 0.1 so an arrow fired at point-blank range does not divide by zero; at speed
        // 62 and life 1.4 it flies at most 86.8 units.
        const float len = std::max(std::sqrt(ddx * ddx + ddy * ddy + ddz * ddz), 0.1f);
        arrow.vx = ddx / len * 62.0f;
        arrow.vy = ddy / len * 62.0f;
        arrow.vz = ddz / len * 62.0f;
        arrow.target_id = threat->id;
        arrow.damage = damage;
        arrow.life = 1.4f;
        arrow.ballistic = false;
        game.projectiles.push_back(arrow);
        v.attack_cooldown = 1.0f;
    } else {
        // Hp may drop below zero; update_threats erases the threat later in this tick.
        threat->hp -= damage;
        v.attack_cooldown = 0.8f;
    }
}

}  // namespace thornmere
