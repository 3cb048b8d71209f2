/*
 * Runs each villager's needs and behaviour state machine once per tick. update_villagers builds
 * one VillagerTickContext for the tick. Then, for each index, update_villager rolls a cure, decays
 * and refills needs, may force Resting, lets soldiers pick a target, and advances one state step.
 * An Idle villager whose timer runs out gets a task from choose_task; Gathering and FetchingWater
 * end in Hauling, which delivers the load and returns the villager to Idle. Villagers are passed
 * by index because move_villager_toward takes an index, and references are fetched again after
 * such calls.
 */
#include "sim/villager_tasks.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "sim/construction.hpp"
#include "sim/nearest.hpp"
#include "sim/threats.hpp"
#include "sim/tick.hpp"
#include "sim/villagers.hpp"
#include "voxel_grid/numeric.hpp"

namespace thornmere {

namespace {

// Walking factors of the states.
constexpr float MOVE_FACTOR = 1.0f;
constexpr float GATHER_FACTOR = 1.0f;
constexpr float WATER_FACTOR = 1.0f;
constexpr float HAUL_FACTOR = 0.92f;
constexpr float BUILD_FACTOR = 1.05f;
constexpr float REST_FACTOR = 0.9f;
constexpr float GUARD_FACTOR = 1.1f;

// Progress needed per harvest. With woodcutting_skill 1.0 and tools (1.35) at t = 0.1, a step adds
// 0.135, so one load takes about 17 steps.
constexpr float HARVEST_WORK = 2.2f;
// Each harvest takes this much from the node and puts the same amount in the villager's hands.
constexpr int32_t HARVEST_LOAD = 3;
constexpr int32_t WATER_LOAD = 4;
// Below this food or water level, a villager consumes one unit from the shared stock.
constexpr float NEED_LOW = 38.0f;

bool is_rest_home(const Building& b) {
    return b.complete && (b.kind == BuildingKind::Campfire || b.kind == BuildingKind::Cottage ||
                          b.kind == BuildingKind::Manor);
}

// Places where Hauling may unload; step_hauling picks the nearest one.
bool is_drop_off(const Building& b) {
    return b.complete && (b.kind == BuildingKind::Campfire || b.kind == BuildingKind::Storage ||
                          b.kind == BuildingKind::Manor || b.kind == BuildingKind::Market);
}

// True for unfinished or damaged buildings; choose_task assigns them, and step_building drops any
// that no longer qualify.
bool needs_work(const Building& b) { return !b.complete || b.hp < b.max_hp; }

float dist_sq(float ax, float az, float bx, float bz) {
    const float dx = bx - ax;
    const float dz = bz - az;
    return dx * dx + dz * dz;
}

// Nearest building passing `pred`, by its centre; the first in list order among equals.
template <class Pred>
const Building* nearest_building(const GameState& game, float x, float z, Pred pred) {
    return find_nearest(
               game.buildings, x, z, [](const Building& b) { return PointXZ{b.center_x(), b.center_z()}; }, pred)
        .item;
}

// Nearest resource node of the wanted kinds, measured to its base column.
template <class Pred>
const ResourceNode* nearest_node(const GameState& game, float x, float z, Pred pred) {
    // Distance is measured to the node's integer column corner, while step_gathering walks to its
    // centre (+0.5).
    return find_nearest(
               game.grid.resource_nodes, x, z,
               [](const ResourceNode& n) { return PointXZ{static_cast<float>(n.x), static_cast<float>(n.z)}; },
               [&](const ResourceNode& n) { return pred(n.kind); })
        .item;
}

// Returns null for anything that is not one of the four stocks, so step_hauling then delivers
// nothing.
int32_t* stock_of(Resources& r, CarryKind kind) {
    switch (kind) {
        case CarryKind::Wood: return &r.wood;
        case CarryKind::Stone: return &r.stone;
        case CarryKind::Food: return &r.food;
        case CarryKind::Water: return &r.water;
        default: return nullptr;  // nothing carried (255) or an unknown byte
    }
}

// Sends the villager to a random point within 14 units, on each axis, of (192, 192).
void wander(GameState& game, Villager& v) {
    const float r1 = rand_unit(game);
    const float r2 = rand_unit(game);
    v.state = VillagerState::moving(192.0f + (r1 - 0.5f) * 28.0f, 192.0f + (r2 - 0.5f) * 28.0f);
}

template <class Pred>
void gather_nearest(GameState& game, Villager& v, Pred pred) {
    const ResourceNode* n = nearest_node(game, v.x, v.z, pred);
    // With no node of the wanted kind left, the villager wanders instead of staying idle.
    if (n == nullptr) {
        wander(game, v);
    } else {
        v.state = VillagerState::gathering(n->id, 0.0f);
    }
}

void go_trees(GameState& game, Villager& v) {
    gather_nearest(game, v, [](ResourceKind k) { return k == ResourceKind::Tree; });
}
void go_berries(GameState& game, Villager& v) {
    gather_nearest(game, v, [](ResourceKind k) { return k == ResourceKind::BerryBush; });
}
void go_rocks(GameState& game, Villager& v) {
    gather_nearest(game, v, [](ResourceKind k) { return k == ResourceKind::Rock || k == ResourceKind::OreRock; });
}

void go_farm(GameState& game, Villager& v) {
    // Takes the first complete farm in list order, not the nearest, and aims within 4 units of its
    // centre; arrival ends in Idle like any other Moving.
    for (const Building& b : game.buildings) {
        if (b.complete && b.kind == BuildingKind::Farm) {
            const float r1 = rand_unit(game);
            const float r2 = rand_unit(game);
            v.state = VillagerState::moving(b.center_x() + (r1 - 0.5f) * 8.0f, b.center_z() + (r2 - 0.5f) * 8.0f);
            return;
        }
    }
    // With no complete farm yet, the villager falls back to berries.
    go_berries(game, v);
}

void go_fetch_water(GameState& game, Villager& v) {
    // Uses the first complete well in list order; without one, a fixed point is used.
    for (const Building& b : game.buildings) {
        if (b.complete && b.kind == BuildingKind::Well) {
            v.state = VillagerState::fetching_water(b.center_x(), b.center_z());
            return;
        }
    }
    v.state = VillagerState::fetching_water(132.0f, 192.0f);
}

void update_needs(GameState& game, const VillagerTickContext& ctx, Villager& v, float t) {
    // Needs fall per second by these amounts: food 0.5, water 0.6, and energy 0.35 by day or 0.75
    // at night. None goes below zero.
    v.food = std::max(v.food - 0.5f * t, 0.0f);
    v.water = std::max(v.water - 0.6f * t, 0.0f);
    v.energy = std::max(v.energy - (ctx.night ? 0.75f : 0.35f) * t, 0.0f);
    const float cold = weather_cold_rate(game.weather) + (ctx.night ? 0.45f : 0.0f);
    // Clothes in stock cut warmth loss to 45%: snow at night loses (1.1 + 0.45) × 0.45 ≈ 0.70 a
    // second instead of 1.55.
    v.warmth = std::max(v.warmth - cold * t * ctx.clothes_factor, 0.0f);
    // Every villager's attack cooldown runs down here, so update_fighting only reads it.
    if (v.attack_cooldown > 0.0f) v.attack_cooldown -= t;

    Resources& r = game.resources;
    // One unit of stock restores 55 food, capped at 100; at most one unit per need is used each
    // step.
    if (v.food < NEED_LOW && r.food > 0) {
        r.food -= 1;
        v.food = std::min(v.food + 55.0f, 100.0f);
    }
    if (v.water < NEED_LOW && r.water > 0) {
        r.water -= 1;
        v.water = std::min(v.water + 60.0f, 100.0f);
    }

    // Mood eases toward a weighted mix of the four needs, plus 6 when clothes are stocked, clamped
    // to [15, 100]. With all needs at 50 and clothes, the target is 56; from mood 40 at t = 0.1,
    // mood rises by 16 × 0.04 = 0.64.
    float target = 0.3f * v.food + 0.25f * v.water + 0.25f * v.energy + 0.2f * v.warmth;
    if (r.clothes > 0) target += 6.0f;
    target = std::clamp(target, 15.0f, 100.0f);
    v.mood += (target - v.mood) * t * 0.4f;
    // Cleared each step; the state steps set it again while actually working.
    v.working = false;
}

// One Gathering step; `v` is game.villagers[index].
void step_gathering(GameState& game, const VillagerTickContext& ctx, std::size_t index, float t) {
    Villager& v = game.villagers[index];
    const uint32_t node_id = v.state.node_id;
    // Looked up by id because another villager may have exhausted and removed the node.
    auto it = std::find_if(game.grid.resource_nodes.begin(), game.grid.resource_nodes.end(),
                           [&](const ResourceNode& n) { return n.id == node_id; });
    if (it == game.grid.resource_nodes.end()) {
        v.state = VillagerState::idle(0.3f);
        return;
    }
    const float cx = static_cast<float>(it->x) + 0.5f;
    const float cz = static_cast<float>(it->z) + 0.5f;
    // Works within 4 units (16 squared) of the node's centre; from farther away it walks.
    if (dist_sq(v.x, v.z, cx, cz) > 16.0f) {
        move_villager_toward(game, index, cx, cz, t, GATHER_FACTOR);
        return;
    }
    v.facing = std::atan2(cx - v.x, cz - v.z);
    v.working = true;
    v.anim_phase += 11.0f * t;
    const ResourceKind kind = it->kind;
    // Trees use woodcutting skill, rocks and ore use mining skill, and berries use a flat 1.2;
    // tools multiply all of them.
    float rate = v.woodcutting_skill;
    if (kind == ResourceKind::Rock || kind == ResourceKind::OreRock) {
        rate = v.mining_skill;
    } else if (kind == ResourceKind::BerryBush) {
        rate = 1.2f;
    }
    const float progress = v.state.progress + rate * t * ctx.tools_work_factor;
    // Progress lives in the state until it reaches HARVEST_WORK; any overshoot is dropped when the
    // state turns to Hauling.
    if (progress < HARVEST_WORK) {
        v.state.progress = progress;
        return;
    }
    // kind was copied before the node can be removed, and the switch below uses that copy.
    it->amount = sat_add_i32(it->amount, -HARVEST_LOAD);
    if (it->amount <= 0) remove_resource_node(game.grid, node_id);
    switch (kind) {
        case ResourceKind::Tree:
            v.woodcutting_skill += 0.08f;
            v.carry_kind = CarryKind::Wood;
            break;
        case ResourceKind::BerryBush: v.carry_kind = CarryKind::Food; break;
        case ResourceKind::Rock:
        case ResourceKind::OreRock:
            v.mining_skill += 0.08f;
            v.carry_kind = CarryKind::Stone;
            break;
    }
    v.carry_amount = HARVEST_LOAD;
    v.state = VillagerState::hauling();
}

void step_hauling(GameState& game, const VillagerTickContext& ctx, std::size_t index, float t) {
    Villager& v = game.villagers[index];
    float tx = 192.0f;
    float tz = 192.0f;
    // Heads for the nearest complete drop-off; with none, the villager heads for (192, 192).
    if (const Building* b = nearest_building(game, v.x, v.z, is_drop_off)) {
        tx = b->center_x();
        tz = b->center_z();
    }
    // A false result means still walking. On arrival the load is added to its stock and capped at
    // storage capacity: wood 98 + 3 with capacity 100 gives 100, and the extra unit is lost.
    if (!move_villager_toward(game, index, tx, tz, t, HAUL_FACTOR)) return;
    // Empty hands deliver nothing: a villager sent hauling without a load must not touch
    // (or re-cap) any stock.
    if (int32_t* stock = stock_of(game.resources, v.carry_kind)) {
        *stock = std::min(sat_add_i32(*stock, v.carry_amount), ctx.storage_capacity);
    }
    // Hands are emptied even when nothing was delivered.
    v.carry_kind = CarryKind::Nothing;
    v.carry_amount = 0;
    v.state = VillagerState::idle(0.25f);
}

void step_building(GameState& game, const VillagerTickContext& ctx, std::size_t index, float t) {
    Villager& v = game.villagers[index];
    const uint32_t building_id = v.state.building_id;
    Building* b = nullptr;
    for (Building& cand : game.buildings) {
        // Only a building that still needs work is accepted, so a finished or fully repaired one
        // sends the builder to Idle.
        if (cand.id == building_id && needs_work(cand)) {
            b = &cand;
            break;
        }
    }
    if (b == nullptr) {
        v.state = VillagerState::idle(0.2f);
        return;
    }
    const float cx = b->center_x();
    const float cz = b->center_z();
    // Larger footprints allow working from farther out: width 4 and depth 6 give 6 × 0.55 + 3.5 =
    // 6.8 units.
    const float reach = static_cast<float>(std::max(b->width, b->depth)) * 0.55f + 3.5f;
    if (dist_sq(v.x, v.z, cx, cz) > reach * reach) {
        move_villager_toward(game, index, cx, cz, t, BUILD_FACTOR);
        return;
    }
    v.facing = std::atan2(cx - v.x, cz - v.z);
    v.working = true;
    v.anim_phase += 12.0f * t;

    // A complete building is being repaired at 28 hp a second until max_hp, and then the builder
    // idles.
    if (b->complete) {
        b->hp = std::min(b->hp + 28.0f * t, b->max_hp);
        if (b->hp >= b->max_hp) v.state = VillagerState::idle(0.3f);
        return;
    }
    // Construction speed scales with building skill and tools; reveal_blueprint runs on every
    // working step.
    b->progress += v.building_skill * ctx.tools_work_factor * t;
    reveal_blueprint(game, *b);
    if (!(b->progress >= b->build_time)) return;

    b->complete = true;
    const BuildingKind kind = b->kind;
    // An Outpost also adds one territory, with saturating addition.
    if (kind == BuildingKind::Outpost) {
        game.territory = sat_add_i32(game.territory, 1);
        push_log(game, "New Frontier Outpost founded! (+1 Territory & Trade Route)");
    }
    push_log_owned(game, std::string(building_display_name(kind)) + " completed!");
    v.building_skill += 0.15f;
    v.state = VillagerState::idle(0.4f);
}

void step_resting(GameState& game, std::size_t index, float t) {
    // The state is copied so its target and timer stay at hand across the index-based call below.
    const VillagerState s = game.villagers[index].state;
    if (!move_villager_toward(game, index, s.target_x, s.target_z, t, REST_FACTOR)) return;
    Villager& v = game.villagers[index];
    // Recovery only starts once the villager reaches the home.
    v.energy = std::min(v.energy + 22.0f * t, 100.0f);
    v.warmth = std::min(v.warmth + 30.0f * t, 100.0f);
    const float timer = s.timer - t;
    // Rest ends when its timer (4.5 seconds when set by update_villager) runs out, or earlier once
    // energy exceeds 92 and warmth exceeds 90.
    if (timer <= 0.0f || (v.energy > 92.0f && v.warmth > 90.0f)) {
        v.state = VillagerState::idle(0.5f);
    } else {
        v.state.timer = timer;
    }
}

}  // namespace

// Warmth lost per second from the weather; update_needs adds 0.45 at night.
float weather_cold_rate(Weather weather) {
    switch (weather) {
        case Weather::Rain: return 0.6f;
        case Weather::Snow: return 1.1f;
        default: return 0.15f;
    }
}

// Built once per tick, so every villager in the pass sees the same night flag, tool and clothes
// factors, capacity and captain factor.
VillagerTickContext make_villager_tick_context(const GameState& game) {
    VillagerTickContext ctx;
    ctx.night = is_night(game.time_of_day);
    ctx.tools_work_factor = game.resources.tools > 0 ? 1.35f : 1.0f;
    ctx.clothes_factor = game.resources.clothes > 0 ? 0.45f : 1.0f;
    ctx.storage_capacity = storage_capacity(game);
    // A cure is possible with any Healer villager or any complete Apothecary.
    ctx.cure_possible =
        std::any_of(game.villagers.begin(), game.villagers.end(), [](const Villager& v) { return v.job == Job::Healer; }) ||
        std::any_of(game.buildings.begin(), game.buildings.end(),
                    [](const Building& b) { return b.complete && b.kind == BuildingKind::Apothecary; });
    ctx.captain_factor = captain_factor(game);
    return ctx;
}

void update_villagers(GameState& game, float t) {
    const VillagerTickContext ctx = make_villager_tick_context(game);
    for (std::size_t i = 0; i < game.villagers.size(); ++i) update_villager(game, ctx, i, t);
}

void update_villager(GameState& game, const VillagerTickContext& ctx, std::size_t index, float t) {
    {
        Villager& v = game.villagers[index];
        // 1. Cure: only the sick draw.
        if (v.sick && ctx.cure_possible) {
            // The cure chance per step is 0.25 × t, so at t = 0.1 the draw must fall below 0.025.
            const float r = rand_unit(game);
            if (0.25f * t > r) {
                v.sick = false;
                push_log_owned(game, "Healer cured " + v.name + " with herbal remedies!");
            }
        }
        // 2. Needs.
        update_needs(game, ctx, v, t);
        // 3. Rest when exhausted or cold; whatever was being done is dropped, goods stay in hand.
        const VillagerStateTag tag = v.state.tag;
        // Fighting is never interrupted for rest, and a villager already Resting keeps its timer.
        // Without a complete home, nothing changes.
        if ((v.energy < 22.0f || v.warmth < 25.0f) && tag != VillagerStateTag::Resting &&
            tag != VillagerStateTag::Fighting) {
            if (const Building* home = nearest_building(game, v.x, v.z, is_rest_home)) {
                v.state = VillagerState::resting(home->center_x(), home->center_z(), 4.5f);
            }
        }
    }
    // 4. Soldier targeting.
    target_nearest_threat(game, index);

    // 5. One step of the state machine.
    Villager& v = game.villagers[index];
    switch (v.state.tag) {
        case VillagerStateTag::Idle:
            v.state.timer -= t;
            // The negated test also treats a NaN timer as expired.
            if (!(v.state.timer > 0.0f)) choose_task(game, index);
            break;
        case VillagerStateTag::Moving:
            if (move_villager_toward(game, index, v.state.target_x, v.state.target_z, t, MOVE_FACTOR)) {
                // Arrival is followed by a 1.2-second idle before the next task.
                game.villagers[index].state = VillagerState::idle(1.2f);
            }
            break;
        case VillagerStateTag::Gathering: step_gathering(game, ctx, index, t); break;
        case VillagerStateTag::Hauling: step_hauling(game, ctx, index, t); break;
        case VillagerStateTag::Building: step_building(game, ctx, index, t); break;
        case VillagerStateTag::FetchingWater:
            // At the water point the villager drinks to full and carries 4 water, which Hauling
            // delivers to the water stock.
            if (move_villager_toward(game, index, v.state.target_x, v.state.target_z, t, WATER_FACTOR)) {
                Villager& w = game.villagers[index];
                w.carry_kind = CarryKind::Water;
                w.carry_amount = WATER_LOAD;
                w.water = 100.0f;
                w.state = VillagerState::hauling();
            }
            break;
        case VillagerStateTag::Resting: step_resting(game, index, t); break;
        case VillagerStateTag::Guarding:
            // Guarding never ends by itself; target_nearest_threat switches the soldier to
            // Fighting when a threat exists.
            move_villager_toward(game, index, v.state.target_x, v.state.target_z, t, GUARD_FACTOR);
            break;
        case VillagerStateTag::Fighting: update_fighting(game, index, t, ctx.captain_factor); break;
        default:
            // An unknown tag cannot come from the rules; restart the villager cleanly.
            v.state = VillagerState::idle(0.5f);
            break;
    }
}

void choose_task(GameState& game, std::size_t index) {
    Villager& v = game.villagers[index];
    const Job job = v.job;

    // Free and Builder villagers first take the first building in list order that needs work,
    // before any other task.
    if (job == Job::Free || job == Job::Builder) {
        for (const Building& b : game.buildings) {
            if (needs_work(b)) {
                v.state = VillagerState::building(b.id);
                return;
            }
        }
    }

    const Resources& r = game.resources;
    // Soldiers guard the spot where they stand.
    if (is_soldier(job)) {
        v.state = VillagerState::guarding(v.x, v.z);
        return;
    }
    // With water at 5 or less, only Free villagers and Foragers fetch water; other jobs keep their
    // usual work.
    if (r.water <= 5) {
        switch (job) {
            case Job::Free:
            case Job::Forager: go_fetch_water(game, v); return;
            case Job::Woodcutter:
            case Job::Builder: go_trees(game, v); return;
            case Job::Miner: go_rocks(game, v); return;
            case Job::Farmer: go_farm(game, v); return;
            default: wander(game, v); return;
        }
    }
    switch (job) {
        case Job::Free:
            // Free villagers pick by stock. They go to berries when food is under 10. Otherwise
            // they go to rocks when wood exceeds stone by more than 6, compared in 64 bits so
            // stone + 6 cannot overflow; wood 20 and stone 13 give rocks. If neither holds, they
            // go to trees.
            if (r.food < 10) {
                go_berries(game, v);
            } else if (int64_t{r.wood} > int64_t{r.stone} + 6) {
                go_rocks(game, v);
            } else {
                go_trees(game, v);
            }
            return;
        case Job::Woodcutter:
        case Job::Builder: go_trees(game, v); return;
        case Job::Forager: go_berries(game, v); return;
        case Job::Miner: go_rocks(game, v); return;
        case Job::Farmer: go_farm(game, v); return;
        default: wander(game, v); return;
    }
}

}  // namespace thornmere
