/*
 * Runs each finished building's own production clock and pays out the cycle that falls due.
 * run_production reads the storage capacity once and advances every complete building's timer.
 * When a timer reaches its kind's period, it resets the timer and applies that kind's yield.
 * Workshops trade inputs for outputs, the market earns gold, and watchtowers report a firing
 * point. fire_watchtowers then turns those points into arrows at threats, so its input is
 * run_production's return value.
 */
#include "sim/production.hpp"

#include <algorithm>
#include <cmath>

#include "voxel_grid/numeric.hpp"

namespace thornmere {

namespace {

// stock = min(stock + gain, capacity): a stock already above the capacity drops to it.
void add_capped(int32_t& stock, int32_t gain, int32_t capacity) {
    stock = std::min(sat_add_i32(stock, gain), capacity);
}

// Periods are in the same units as t. Kinds not listed return 0 and never fire.
float production_period(BuildingKind kind) {
    switch (kind) {
        case BuildingKind::Farm: return 12.0f;
        case BuildingKind::Smithy: return 20.0f;
        case BuildingKind::Watchtower: return 1.3f;
        case BuildingKind::Sawmill: return 14.0f;
        case BuildingKind::Windmill: return 13.0f;
        case BuildingKind::Bakery: return 12.0f;
        case BuildingKind::Weaver: return 18.0f;
        case BuildingKind::Market: return 16.0f;
        default: return 0.0f;  // produces nothing
    }
}

}  // namespace

bool market_relation_bonus(Relation relation) {
    return relation == Relation::TradePartner || relation == Relation::Alliance || relation == Relation::Vassal;
}

std::vector<TowerSource> run_production(GameState& game, float t) {
    std::vector<TowerSource> sources;
    // Read once before the loop, so each building's output this tick is capped by the same
    // capacity.
    const int32_t cap = storage_capacity(game);
    Resources& r = game.resources;
    for (Building& b : game.buildings) {
        if (!b.complete) continue;
        b.production_timer += t;
        const float period = production_period(b.kind);
        // The timer is reset, not reduced by the period, so overshoot is lost. For example, with t
        // = 5 a Farm fires at 15 and drops the extra 3.
        if (period <= 0.0f || !(b.production_timer >= period)) continue;
        // The cycle is spent whether or not the input is there.
        b.production_timer = 0.0f;
        switch (b.kind) {
            case BuildingKind::Farm:
                if (game.season == Season::Winter) {
                    add_capped(r.wheat, 3, cap);
                    add_capped(r.food, 2, cap);
                } else {
                    add_capped(r.wheat, 6, cap);
                    add_capped(r.food, 4, cap);
                }
                break;
            case BuildingKind::Smithy: add_capped(r.tools, 1, cap); break;
            case BuildingKind::Watchtower:
                // The firing point sits 22 above the tower's base height at its footprint centre.
                sources.push_back({b.center_x(), static_cast<float>(sat_add_i32(b.y, 22)), b.center_z()});
                break;
            case BuildingKind::Sawmill:
                // The input is taken even when the output stock is already at capacity. The cycle
                // then only consumes.
                if (r.wood >= 2) {
                    r.wood -= 2;
                    add_capped(r.planks, 3, cap);
                }
                break;
            case BuildingKind::Windmill:
                if (r.wheat >= 3) {
                    r.wheat -= 3;
                    add_capped(r.flour, 4, cap);
                }
                break;
            case BuildingKind::Bakery:
                if (r.flour >= 2) {
                    r.flour -= 2;
                    add_capped(r.food, 8, cap);
                }
                break;
            case BuildingKind::Weaver: add_capped(r.clothes, 2, cap); break;
            case BuildingKind::Market: {
                // The base is 6 gold plus 4 per kingdom in a bonus relation. With two trade
                // partners among the three starting kingdoms, that is 14.
                int32_t gold = 6;
                for (const Kingdom& k : game.kingdoms)
                    if (market_relation_bonus(k.relation)) gold = sat_add_i32(gold, 4);
                // Gold is never capped.
                r.gold = sat_add_i32(r.gold, gold);
                break;
            }
            default: break;
        }
    }
    return sources;
}

void fire_watchtowers(GameState& game, const std::vector<TowerSource>& sources) {
    // Each source shoots one arrow, at the first threat in list order within range, not the
    // nearest one.
    for (const TowerSource& s : sources) {
        for (const Threat& th : game.threats) {
            const float dx = th.x - s.x;
            const float dz = th.z - s.z;
            // 3844 is 62 squared, measured in x and z only.
            if (!(dx * dx + dz * dz < 3844.0f)) continue;
            const float ddx = th.x - s.x;
            const float ddy = (th.y + 2.5f) - s.y;
            const float ddz = th.z - s.z;
            // The aim is at a point 2.5 above the threat's current position, with no lead. The 0.1
            // floor avoids dividing by zero.
            const float len = std::max(std::sqrt(ddx * ddx + ddy * ddy + ddz * ddz), 0.1f);
            Projectile p;
            p.x = s.x;
            p.y = s.y;
            p.z = s.z;
            p.vx = ddx / len * 68.0f;
            p.vy = ddy / len * 68.0f;
            p.vz = ddz / len * 68.0f;
            p.target_id = th.id;
            p.damage = 20.0f;
            // At speed 68, a life of 1.5 s lets an arrow travel up to 102 units.
            p.life = 1.5f;
            p.ballistic = false;
            game.projectiles.push_back(p);
            break;
        }
    }
}

}  // namespace thornmere
