// Catapults, trade carts, projectiles and debris.

#include <gtest/gtest.h>

#include <cmath>

#include "sim/game_state.hpp"
#include "sim/machines.hpp"
#include "sim_fixture.hpp"

namespace thornmere {
namespace {

using testing::xorshift;
using testing::add_building;

// Adds a raider on the ground at height 15, with 110 hp by default. The returned reference is
// valid only until g.threats grows again.
Threat& add_threat(GameState& g, float x, float z, float hp = 110.0f) {
    Threat th;
    th.id = take_entity_id(g);
    th.x = x;
    th.z = z;
    th.y = 15.0f;
    th.hp = hp;
    th.raider = true;
    g.threats.push_back(th);
    return g.threats.back();
}

// Adds a catapult at height 15 with the given reload. Like add_threat, the returned reference is
// invalidated when the vector grows.
Catapult& add_catapult(GameState& g, float x, float z, float reload) {
    Catapult c;
    c.id = take_entity_id(g);
    c.x = x;
    c.y = 15.0f;
    c.z = z;
    c.reload = reload;
    g.catapults.push_back(c);
    return g.catapults.back();
}

// The flight time is the distance divided by 44, clamped to [0.4, 2.2]. For example, 15 / 44 ≈
// 0.34 rises to 0.4, 90 gives 2.045, and 200 / 44 ≈ 4.5 falls to 2.2.
TEST(StoneFlightTime, ClampedBetweenPointFourAndTwoPointTwo) {
    const struct {
        float distance, flight;
    } rows[] = {{0.0f, 0.4f}, {15.0f, 0.4f}, {44.0f, 1.0f}, {90.0f, 90.0f / 44.0f}, {200.0f, 2.2f}};
    for (const auto& r : rows) EXPECT_FLOAT_EQ(stone_flight_time(r.distance), r.flight) << r.distance;
}

// The reload reaches 0 after two 0.25 s steps, but the shot comes on the third update, so a
// catapult fires only when it starts a step already reloaded. The stone leaves 4.5 above the
// catapult with vy = 14T. With gravity of 28 per second, 14T·T - 14T² = 0, so it returns to launch
// height after T seconds, as it covers 90 units at 90 / T.
TEST(Catapult, ShootsOnceReloadedAndTheStoneLandsOnTheTarget) {
    GameState g;
    add_catapult(g, 100.0f, 100.0f, 0.5f);
    add_threat(g, 100.0f, 190.0f);  // 90 units
    update_catapults(g, 0.25f);
    update_catapults(g, 0.25f);  // the 0.5 s have run down; no shot yet
    EXPECT_TRUE(g.projectiles.empty());
    update_catapults(g, 0.25f);
    ASSERT_EQ(g.projectiles.size(), 1u);

    const Catapult& c = g.catapults[0];
    EXPECT_FLOAT_EQ(c.recoil, 1.0f);
    EXPECT_FLOAT_EQ(c.reload, 3.2f);
    EXPECT_NEAR(c.yaw, 0.0f, 1e-6f);
    const Projectile& p = g.projectiles[0];
    const float T = 90.0f / 44.0f;
    EXPECT_FLOAT_EQ(p.y, 19.5f);
    EXPECT_NEAR(p.vz, 90.0f / T, 1e-3f);
    EXPECT_NEAR(p.vy, 14.0f * T, 1e-4f);
    EXPECT_NEAR(p.life, T + 0.3f, 1e-5f);
    EXPECT_FLOAT_EQ(p.damage, 55.0f);
    EXPECT_TRUE(p.ballistic);

    // Let it fly: it strikes within 24 squared units of the target and leaves debris.
    for (int i = 0; i < 60 && !g.projectiles.empty(); ++i) update_projectiles(g, 0.05f);
    EXPECT_TRUE(g.projectiles.empty());
    EXPECT_FLOAT_EQ(g.threats[0].hp, 55.0f);
    EXPECT_EQ(g.particles.size(), 8u);
}

// A target at 96 units is out of range, and the unused reload stays at 0. A target at 15 units
// clamps T to 0.4, which gives vy 5.6, vx 37.5 and a life of 0.7. After the shot the reload is
// 3.2, so the next step only brings recoil from 1 down to 0.75.
TEST(Catapult, CloseTargetUsesTheShortestFlightAndFarTargetsAreIgnored) {
    GameState g;
    add_catapult(g, 100.0f, 100.0f, 0.0f);
    add_threat(g, 100.0f, 196.0f);  // 96: out of range
    update_catapults(g, 0.1f);
    EXPECT_TRUE(g.projectiles.empty());
    EXPECT_FLOAT_EQ(g.catapults[0].reload, 0.0f);  // stays ready

    add_threat(g, 115.0f, 100.0f);  // 15 units
    update_catapults(g, 0.1f);
    ASSERT_EQ(g.projectiles.size(), 1u);
    EXPECT_EQ(g.projectiles[0].target_id, g.threats[1].id);
    EXPECT_FLOAT_EQ(g.projectiles[0].vy, 5.6f);
    EXPECT_FLOAT_EQ(g.projectiles[0].vx, 15.0f / 0.4f);
    EXPECT_FLOAT_EQ(g.projectiles[0].life, 0.7f);

    // Recoil falls 2.5 per second, and a reloading catapult does nothing else.
    update_catapults(g, 0.1f);
    EXPECT_FLOAT_EQ(g.catapults[0].recoil, 0.75f);
    EXPECT_EQ(g.projectiles.size(), 1u);
}

// The hit test uses only ground distance. At 2 units the arrow strikes despite being 30 units
// higher, and 20 damage takes the threat from 30 to 10 hp. The arrow at 4 units misses and, with
// no velocity, stays at x 54.
TEST(Projectiles, ArrowHitsByGroundDistanceWhateverTheHeight) {
    GameState g;
    Threat& th = add_threat(g, 50.0f, 50.0f, 30.0f);
    Projectile arrow;
    arrow.x = 52.0f;
    arrow.y = 80.0f;  // far above
    arrow.z = 50.0f;
    arrow.target_id = th.id;
    arrow.damage = 20.0f;
    arrow.life = 1.5f;
    g.projectiles.push_back(arrow);
    arrow.x = 54.0f;  // 4 units off: a miss
    g.projectiles.push_back(arrow);
    update_projectiles(g, 0.01f);
    EXPECT_FLOAT_EQ(g.threats[0].hp, 10.0f);
    ASSERT_EQ(g.projectiles.size(), 1u);
    EXPECT_FLOAT_EQ(g.projectiles[0].x, 54.0f);
    EXPECT_TRUE(g.particles.empty());  // arrows leave no debris
}

// Target 77 does not exist, so the stone is never tested against any threat. It moves by v × dt
// first (x 50 to 51, y 0 to 0.5) and is then slowed by gravity of 2.8 per 0.1 s. With a life of
// 0.25 it is gone after the third step.
TEST(Projectiles, ShotAtADeadTargetFliesOnHarmlessly) {
    GameState g;
    Projectile p;
    p.x = 50.0f;
    p.vx = 10.0f;
    p.vy = 5.0f;
    p.target_id = 77;  // no such threat
    p.life = 0.25f;
    p.ballistic = true;
    g.projectiles.push_back(p);
    add_threat(g, 50.0f, 0.0f);  // right under it, but not its target
    update_projectiles(g, 0.1f);
    ASSERT_EQ(g.projectiles.size(), 1u);
    EXPECT_FLOAT_EQ(g.projectiles[0].x, 51.0f);
    EXPECT_FLOAT_EQ(g.projectiles[0].y, 0.5f);
    EXPECT_FLOAT_EQ(g.projectiles[0].vy, 5.0f - 2.8f);  // gravity after the move
    update_projectiles(g, 0.1f);
    update_projectiles(g, 0.1f);
    EXPECT_TRUE(g.projectiles.empty());
    EXPECT_FLOAT_EQ(g.threats[0].hp, 110.0f);
}

// Both stones strike the 110 hp threat for 55 each, leaving 0. Each impact draws 8 particles with
// 3 draws apiece, 24 draws in all, so two impacts advance the stream by exactly 48. The arrow at x
// 200 misses and stays in flight.
TEST(Projectiles, TwoStonesLeaveSixteenParticlesFromFortyEightDraws) {
    GameState g;
    Threat& th = add_threat(g, 50.0f, 50.0f);
    Projectile stone;
    stone.x = 51.0f;
    stone.y = 30.0f;
    stone.z = 51.0f;
    stone.target_id = th.id;
    stone.damage = 55.0f;
    stone.life = 1.0f;
    stone.ballistic = true;
    g.projectiles.push_back(stone);
    stone.x = 46.0f;  // 16 squared units: within 24
    g.projectiles.push_back(stone);
    Projectile arrow = stone;
    arrow.ballistic = false;
    arrow.x = 200.0f;  // a miss that stays in flight
    g.projectiles.push_back(arrow);

    uint64_t expect_rng = g.rng;
    uint64_t first3[3];
    for (int k = 0; k < 48; ++k) {
        expect_rng = xorshift(expect_rng);
        if (k < 3) first3[k] = expect_rng;
    }
    update_projectiles(g, 0.0f);
    EXPECT_EQ(g.rng, expect_rng);
    EXPECT_FLOAT_EQ(g.threats[0].hp, 0.0f);
    ASSERT_EQ(g.projectiles.size(), 1u);  // the stones are gone before the debris is drawn
    EXPECT_FALSE(g.projectiles[0].ballistic);
    ASSERT_EQ(g.particles.size(), 16u);

    const auto unit = [](uint64_t x) { return static_cast<float>(x & 0xFFFF) / 65535.0f; };
    const Particle& d = g.particles[0];
    EXPECT_FLOAT_EQ(d.x, 51.0f);
    EXPECT_FLOAT_EQ(d.y, 30.0f);
    // Each debris particle starts at its stone's impact point. Its x and z speeds lie in ±4 and
    // its upward speed in 4 to 9, each from one draw in the order x, y, z.
    EXPECT_FLOAT_EQ(d.vx, 8.0f * (unit(first3[0]) - 0.5f));
    EXPECT_FLOAT_EQ(d.vy, 4.0f + 5.0f * unit(first3[1]));
    EXPECT_FLOAT_EQ(d.vz, 8.0f * (unit(first3[2]) - 0.5f));
    EXPECT_FLOAT_EQ(d.color[1], 0.55f);
    EXPECT_FLOAT_EQ(d.size, 0.45f);
    EXPECT_FLOAT_EQ(d.life, 0.65f);
    EXPECT_FLOAT_EQ(d.max_life, 0.65f);
    EXPECT_FLOAT_EQ(g.particles[8].x, 46.0f);  // second impact after the first's eight
}

// A particle moves by v × dt, then loses 0.22 of vy per 0.1 s, and is removed once its life runs
// out. The 0.05 particle goes in the first step. The 0.65 particle goes by the seventh step, at
// 0.7 s.
TEST(Particles, FallAndExpire) {
    GameState g;
    Particle p;
    p.vx = 1.0f;
    p.vy = 4.0f;
    p.life = 0.65f;
    g.particles.push_back(p);
    p.life = 0.05f;
    g.particles.push_back(p);
    update_particles(g, 0.1f);
    ASSERT_EQ(g.particles.size(), 1u);
    EXPECT_FLOAT_EQ(g.particles[0].x, 0.1f);
    EXPECT_FLOAT_EQ(g.particles[0].y, 0.4f);
    EXPECT_FLOAT_EQ(g.particles[0].vy, 4.0f - 0.22f);
    for (int i = 0; i < 6; ++i) update_particles(g, 0.1f);
    EXPECT_TRUE(g.particles.empty());
}

// The far end lies at (+42, +10) from the market centre, which here is (150.5, 117.5). The route
// is about 43.2 long, and at 8.5 per second the cart moves 0.85 in the tick it is created. In 40 s
// it reaches the far end four times, each time for 5 gold, and only one cart ever exists.
TEST(TradeCart, CreatedAtTheMarketAndEarnsAtTheFarEnd) {
    GameState g;
    add_building(g, BuildingKind::Market, 100, 100, false);
    update_trade_carts(g, 0.1f);
    EXPECT_TRUE(g.trade_carts.empty());  // an unfinished market sends no cart

    g.buildings[0].complete = true;  // centre (108.5, 107.5)
    g.resources.gold = 0;
    update_trade_carts(g, 0.1f);
    ASSERT_EQ(g.trade_carts.size(), 1u);
    const TradeCart& c = g.trade_carts[0];
    EXPECT_FLOAT_EQ(c.dest_x, 150.5f);
    EXPECT_FLOAT_EQ(c.dest_z, 117.5f);
    EXPECT_TRUE(c.outbound);
    EXPECT_NEAR(std::hypot(c.x - 108.5f, c.z - 107.5f), 0.85f, 1e-4f);  // drove in the same tick

    int arrivals = 0;
    for (int i = 0; i < 400; ++i) {
        const int32_t before = g.resources.gold;
        update_trade_carts(g, 0.1f);
        if (g.resources.gold != before) {
            EXPECT_EQ(g.resources.gold - before, 5);
            ++arrivals;
        }
    }
    EXPECT_EQ(arrivals, 4);  // 43.2 units each way at 8.5 per second: every ~10.4 s
    EXPECT_EQ(g.trade_carts.size(), 1u);
}

// A market at 360 would put the far end at 410.5, so it is clamped to 375 on both axes, and a cart
// still earns within 20 s. When an outpost exists, the far end moves to the outpost's centre, with
// its x of 383.5 clamped to 375.
TEST(TradeCart, RouteEndsNearTheEdgeAreReachable) {
    GameState g;
    add_building(g, BuildingKind::Market, 360, 360);  // centre (368.5, 367.5); far end beyond 375
    const TradeRoute route = trade_route(g);
    EXPECT_FLOAT_EQ(route.home_x, 368.5f);
    EXPECT_FLOAT_EQ(route.far_x, 375.0f);
    EXPECT_FLOAT_EQ(route.far_z, 375.0f);
    g.resources.gold = 0;
    for (int i = 0; i < 200; ++i) update_trade_carts(g, 0.1f);
    EXPECT_GE(g.resources.gold, 5);

    GameState h;
    add_building(h, BuildingKind::Market, 100, 100);
    add_building(h, BuildingKind::Outpost, 376, 2);  // centre (383.5, 9.5)
    const TradeRoute r2 = trade_route(h);
    EXPECT_FLOAT_EQ(r2.far_x, 375.0f);
    EXPECT_FLOAT_EQ(r2.far_z, 9.5f);
}

// With no market the home end defaults to (192, 210). The far end keeps the same (+42, +10)
// offset, giving (234, 220).
TEST(TradeCart, WithoutMarketTheHomeEndIsTheDefault) {
    GameState g;
    const TradeRoute r = trade_route(g);
    EXPECT_FLOAT_EQ(r.home_x, 192.0f);
    EXPECT_FLOAT_EQ(r.home_z, 210.0f);
    EXPECT_FLOAT_EQ(r.far_x, 234.0f);
    EXPECT_FLOAT_EQ(r.far_z, 220.0f);
}

}  // namespace
}  // namespace thornmere
