/*
 * Advances the settlement's machines and their effects by the elapsed time t. Catapults aim at the
 * nearest threat and launch stones. Trade carts shuttle between a home end and a far end and pay
 * gold for each finished outbound leg. Projectiles fly and can hit only their own target, and
 * particles drift and fade. update_catapults appends stones to game.projectiles, which
 * update_projectiles later moves. Each stone impact appends debris to game.particles for
 * update_particles, and both lists drop entries whose life has run out.
 */
#include "sim/machines.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "sim/game_state.hpp"
#include "sim/nearest.hpp"
#include "voxel_grid/numeric.hpp"

namespace thornmere {

namespace {

// Returns the first complete building of the kind in list order, or null when there is none.
const Building* first_complete(const GameState& game, BuildingKind kind) {
    for (const Building& b : game.buildings) {
        if (b.complete && b.kind == kind) return &b;
    }
    return nullptr;
}

float clamp_route(float v) { return std::clamp(v, CART_ROUTE_MIN, CART_ROUTE_MAX); }

// One above the reported ground height, so carts stand on the surface rather than inside it.
float ground_y(const GameState& game, float x, float z) {
    return static_cast<float>(ground_height(game.grid, sat_f32_to_i32(x), sat_f32_to_i32(z))) + 1.0f;
}

struct ImpactPoint {
    float x, y, z;
};

}  // namespace

// Home is the first finished Market's centre, or a fixed point without one. Far is the first
// finished Outpost's centre, or home offset by (42, 10) without one.
TradeRoute trade_route(const GameState& game) {
    TradeRoute route;
    if (const Building* market = first_complete(game, BuildingKind::Market)) {
        route.home_x = market->center_x();
        route.home_z = market->center_z();
    } else {
        route.home_x = 192.0f;
        route.home_z = 210.0f;
    }
    if (const Building* outpost = first_complete(game, BuildingKind::Outpost)) {
        route.far_x = outpost->center_x();
        route.far_z = outpost->center_z();
    } else {
        route.far_x = route.home_x + 42.0f;
        route.far_z = route.home_z + 10.0f;
    }
    // Carts are held inside [8, 375]; an end beyond that could never be reached, and the
    // cart would drive against the edge for ever without earning.
    route.home_x = clamp_route(route.home_x);
    route.home_z = clamp_route(route.home_z);
    route.far_x = clamp_route(route.far_x);
    route.far_z = clamp_route(route.far_z);
    return route;
}

// The distance is floored at 0.1 and the time kept in [0.4, 2.2]. For example, 88 units gives 88 /
// 44 = 2.0 s, and anything under 17.6 units gives 0.4 s.
float stone_flight_time(float distance) { return std::clamp(std::max(distance, 0.1f) / 44.0f, 0.4f, 2.2f); }

void update_catapults(GameState& game, float t) {
    for (Catapult& cat : game.catapults) {
        // Recoil falls 2.5 per second, so a shot's 1.0 settles in 0.4 s.
        if (cat.recoil > 0.0f) cat.recoil = std::max(cat.recoil - 2.5f * t, 0.0f);
        // While reloading the catapult neither aims nor searches. Reload may dip below zero, and
        // the search starts on the next tick.
        if (cat.reload > 0.0f) {
            cat.reload -= t;
            continue;
        }
        const auto nearest =
            find_nearest(game.threats, cat.x, cat.z, [](const Threat& th) { return PointXZ{th.x, th.z}; });
        const Threat* target = nearest.item;
        const float best_d2 = nearest.d2;
        // The negated test also rejects a NaN distance. The range is 95 units.
        if (target == nullptr || !(best_d2 < CATAPULT_RANGE_SQ)) continue;

        const float dx = target->x - cat.x;
        const float dz = target->z - cat.z;
        cat.yaw = std::atan2(dx, dz);
        cat.recoil = 1.0f;
        cat.reload = 3.2f;
        const float flight = stone_flight_time(std::sqrt(best_d2));
        Projectile stone;
        stone.x = cat.x;
        stone.y = cat.y + 4.5f;
        stone.z = cat.z;
        // Horizontal speed covers dx and dz in exactly `flight` seconds.
        stone.vx = dx / flight;
        // With STONE_GRAVITY 28, vy = 14 · flight brings the stone back to roughly its launch
        // height after `flight` seconds. For example, with flight 2.0, vy is 28.
        stone.vy = 14.0f * flight;
        stone.vz = dz / flight;
        stone.target_id = target->id;
        stone.damage = 55.0f;
        // The extra 0.3 s keeps the stone alive a little past its planned arrival.
        stone.life = flight + 0.3f;
        stone.ballistic = true;
        game.projectiles.push_back(stone);
    }
}

void update_trade_carts(GameState& game, float t) {
    // Rebuilt every tick, but carts only take up its ends when they arrive somewhere. A moved
    // market changes a cart's goal only after its current leg.
    const TradeRoute route = trade_route(game);

    // A cart is spawned only when none exist and a finished Market stands. It starts at the market
    // heading outbound.
    if (game.trade_carts.empty()) {
        if (const Building* market = first_complete(game, BuildingKind::Market)) {
            TradeCart cart;
            cart.id = take_entity_id(game);
            cart.x = market->center_x();
            cart.z = market->center_z();
            cart.y = ground_y(game, cart.x, cart.z);
            cart.dest_x = route.far_x;
            cart.dest_z = route.far_z;
            cart.yaw = std::atan2(cart.dest_x - cart.x, cart.dest_z - cart.z);
            cart.odometer = 0.0f;
            cart.outbound = true;
            game.trade_carts.push_back(cart);
        }
    }

    int32_t trips = 0;
    for (TradeCart& cart : game.trade_carts) {
        const float dx = cart.dest_x - cart.x;
        const float dz = cart.dest_z - cart.z;
        const float dist = std::sqrt(dx * dx + dz * dz);
        // On arrival the cart turns around without moving that tick. Past this test dist ≥ 2.2, so
        // the division below never divides by zero.
        if (dist < 2.2f) {
            if (cart.outbound) {
                // Only reaching the far end counts as a trip. The return leg earns nothing.
                trips = sat_add_i32(trips, 1);
                cart.dest_x = route.home_x;
                cart.dest_z = route.home_z;
            } else {
                cart.dest_x = route.far_x;
                cart.dest_z = route.far_z;
            }
            cart.outbound = !cart.outbound;
            continue;
        }
        // Each axis is clamped to the route bounds after the step. At CART_SPEED 8.5 and t = 0.5
        // the cart moves 4.25 units.
        cart.x = clamp_route(cart.x + dx / dist * CART_SPEED * t);
        cart.z = clamp_route(cart.z + dz / dist * CART_SPEED * t);
        cart.y = ground_y(game, cart.x, cart.z);
        cart.yaw = std::atan2(dx, dz);
        cart.odometer += 8.0f * t;
    }
    // Each trip pays 5 gold, so two carts arriving in one tick add 10.
    if (trips > 0) {
        game.resources.gold = sat_add_i32(game.resources.gold, static_cast<int32_t>(
                                                                   std::min<int64_t>(int64_t{5} * trips, INT32_MAX)));
    }
}

void update_projectiles(GameState& game, float t) {
    std::vector<ImpactPoint> impacts;
    for (Projectile& p : game.projectiles) {
        // Position advances before gravity changes vy.
        p.x += p.vx * t;
        p.y += p.vy * t;
        p.z += p.vz * t;
        if (p.ballistic) p.vy -= STONE_GRAVITY * t;
        p.life -= t;
        // A projectile whose target no longer exists keeps flying until its life runs out.
        Threat* target = find_threat(game, p.target_id);
        if (target == nullptr) continue;
        const float dx = target->x - p.x;
        const float dz = target->z - p.z;
        // Hits are tested in x and z only. Stones hit within √24 ≈ 4.9 units and arrows within 3.
        const float hit_sq = p.ballistic ? 24.0f : 9.0f;
        if (dx * dx + dz * dz < hit_sq) {
            target->hp -= p.damage;
            if (p.ballistic) impacts.push_back({p.x, p.y, p.z});
            p.life = 0.0f;
        }
    }
    // Spent projectiles are removed only after the loop, so the references taken inside it stay
    // valid. Debris is spawned afterwards.
    std::erase_if(game.projectiles, [](const Projectile& p) { return p.life <= 0.0f; });

    for (const ImpactPoint& at : impacts) {
        // Eight debris pieces per stone impact, each with a random sideways spread and an upward
        // kick of 4 to 9.
        for (int k = 0; k < 8; ++k) {
            const float r1 = rand_unit(game);
            const float r2 = rand_unit(game);
            const float r3 = rand_unit(game);
            Particle debris;
            debris.x = at.x;
            debris.y = at.y;
            debris.z = at.z;
            debris.vx = 8.0f * (r1 - 0.5f);
            debris.vy = 4.0f + 5.0f * r2;
            debris.vz = 8.0f * (r3 - 0.5f);
            debris.color[0] = 1.0f;
            debris.color[1] = 0.55f;
            debris.color[2] = 0.14f;
            debris.size = 0.45f;
            debris.life = 0.65f;
            debris.max_life = 0.65f;
            game.particles.push_back(debris);
        }
    }
}

void update_particles(GameState& game, float t) {
    for (Particle& p : game.particles) {
        p.x += p.vx * t;
        p.y += p.vy * t;
        p.z += p.vz * t;
        // Particles fall under a gravity of 2.2, much weaker than a stone's 28.
        p.vy -= 2.2f * t;
        p.life -= t;
    }
    std::erase_if(game.particles, [](const Particle& p) { return p.life <= 0.0f; });
}

}  // namespace thornmere
