/*
 * Tests run_production, which advances the production timer of each complete building and, when a
 * kind's period is reached, takes its input and adds its output, and the watchtower path, where
 * run_production returns tower sources that fire_watchtowers then uses to shoot. Each test starts
 * from flat_state and adds bare building records through the local helper. Periods, inputs and
 * outputs are fixed by before and after stock tables and by the timer, which goes back to 0 once a
 * cycle completes, whether or not anything was made.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "sim/construction.hpp"
#include "sim/production.hpp"
#include "sim_fixture.hpp"

using namespace thornmere;
using thornmere::testing::flat_state;

namespace {

// One complete building of the kind, added as a bare record: production reads only the
// kind, the footprint and the timer.
Building& add(GameState& g, BuildingKind kind, int32_t x = 100, int32_t z = 100) {
    // The id comes from take_entity_id and the footprint from building_size, so footprint-based
    // positions such as a tower's centre match a real building of that kind.
    Building b;
    b.id = take_entity_id(g);
    b.kind = kind;
    b.complete = true;
    b.x = x;
    b.z = z;
    b.y = 20;
    b.width = building_size(kind).width;
    b.depth = building_size(kind).depth;
    g.buildings.push_back(b);
    return g.buildings.back();
}

}  // namespace

// Food rises by 4 per 12 s cycle from 18, and the eleventh cycle's 58 + 4 is cut to the capacity
// of 60; wheat also ends at 60.
TEST(Production, FarmFillsFoodUpToTheCapacity) {
    GameState g = flat_state();
    g.resources.food = 18;
    add(g, BuildingKind::Farm);
    std::vector<int32_t> food;
    for (int cycle = 0; cycle < 12; ++cycle) {
        run_production(g, 12.0f);
        food.push_back(g.resources.food);
    }
    EXPECT_EQ(food, (std::vector<int32_t>{22, 26, 30, 34, 38, 42, 46, 50, 54, 58, 60, 60}));
    EXPECT_EQ(g.resources.wheat, 60);
}

TEST(Production, WinterHalvesTheFarm) {
    GameState g = flat_state();
    g.season = Season::Winter;
    // 11.95 + 0.1 passes the 12 s period once; the timer then reads 0, not 0.05, so time beyond
    // the period is not carried into the next cycle.
    add(g, BuildingKind::Farm).production_timer = 11.95f;
    run_production(g, 0.1f);
    EXPECT_EQ(g.resources.wheat, 3);
    EXPECT_EQ(g.resources.food, 2);
    EXPECT_FLOAT_EQ(g.buildings[0].production_timer, 0.0f);
}

// Each case runs period minus 0.01 first, so nothing may change, then 0.01 more, so the output
// lands exactly at the period. A Sawmill turns 2 wood into 3 planks and does nothing with 1; a
// Windmill turns 3 wheat into 4 flour and nothing with 2; a Bakery's 2 flour brings food to 60;
// Smithy and Weaver need no input; a Cottage makes nothing.
TEST(Production, ConvertersNeedTheirInputAndLoseTheCycleWithout) {
    struct Case {
        BuildingKind kind;
        float period;
        Resources before, after;
    };
    const Case cases[] = {
        {BuildingKind::Sawmill, 14, {.wood = 1}, {.wood = 1}},
        {BuildingKind::Sawmill, 14, {.wood = 2}, {.planks = 3}},
        {BuildingKind::Windmill, 13, {.wheat = 3}, {.flour = 4}},
        {BuildingKind::Windmill, 13, {.wheat = 2}, {.wheat = 2}},
        {BuildingKind::Bakery, 12, {.flour = 2, .food = 58}, {.food = 60}},
        {BuildingKind::Smithy, 20, {}, {.tools = 1}},
        {BuildingKind::Weaver, 18, {}, {.clothes = 2}},
        {BuildingKind::Cottage, 1, {}, {}},
    };
    for (const Case& c : cases) {
        GameState g = flat_state();
        g.resources = c.before;
        add(g, c.kind);
        run_production(g, c.period - 0.01f);
        EXPECT_EQ(g.resources, c.before) << fmt_building_kind(c.kind);
        run_production(g, 0.01f);
        EXPECT_EQ(g.resources, c.after) << fmt_building_kind(c.kind);
        // Cottage is left out of the timer check.
        if (c.kind != BuildingKind::Cottage) {
            EXPECT_FLOAT_EQ(g.buildings[0].production_timer, 0.0f);
        }
    }
}

// An unfinished building gains no time: after 25 s its timer is still 0 and no tools are made.
TEST(Production, SitesCountNoTime) {
    GameState g = flat_state();
    add(g, BuildingKind::Smithy).complete = false;
    run_production(g, 25.0f);
    EXPECT_EQ(g.resources.tools, 0);
    EXPECT_FLOAT_EQ(g.buildings[0].production_timer, 0.0f);
}

// One 16 s cycle with one TradePartner, one NonAggression and one Vassal kingdom lifts gold from
// 500 to 514, above any cap; market_relation_bonus counts Alliance and not War or Neutral.
TEST(Production, MarketEarnsPerTradingKingdomWithoutCap) {
    GameState g = flat_state();
    g.kingdoms = starting_kingdoms();
    g.kingdoms[0].relation = Relation::TradePartner;
    g.kingdoms[1].relation = Relation::NonAggression;
    g.kingdoms[2].relation = Relation::Vassal;
    g.resources.gold = 500;
    add(g, BuildingKind::Market);
    run_production(g, 16.0f);
    EXPECT_EQ(g.resources.gold, 514);
    EXPECT_TRUE(market_relation_bonus(Relation::Alliance));
    EXPECT_FALSE(market_relation_bonus(Relation::War));
    EXPECT_FALSE(market_relation_bonus(Relation::Neutral));
}

// A Watchtower at (100, 100) gives a source at (106.5, 42, 106.5); 1.3 s completes one cycle.
TEST(Watchtowers, ShootAtTheFirstThreatInRange) {
    GameState g = flat_state();
    add(g, BuildingKind::Watchtower, 100, 100);  // source (106.5, 42, 106.5)
    Threat far;
    far.id = 50;
    far.x = 106.5f + 63.0f;
    far.z = 106.5f;
    far.y = 21.0f;
    g.threats.push_back(far);
    std::vector<TowerSource> sources = run_production(g, 1.3f);
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_FLOAT_EQ(sources[0].y, 42.0f);
    // fire_watchtowers needs the sources that run_production returned, so it comes second.
    fire_watchtowers(g, sources);
    EXPECT_TRUE(g.projectiles.empty());  // 63 units away: the cycle is spent without an arrow
    EXPECT_FLOAT_EQ(g.buildings[0].production_timer, 0.0f);

    // Both new threats are in reach; the arrow goes to 51, and since 51 stands 2.5 below the
    // source and the arrow aims 2.5 above a threat, it flies level: vx 68, vy 0.
    Threat near = far;
    near.id = 51;
    near.x = 106.5f + 30.0f;
    near.y = 42.0f - 2.5f;
    g.threats.push_back(near);
    Threat nearer = near;
    nearer.id = 52;
    nearer.x = 106.5f + 5.0f;
    g.threats.push_back(nearer);
    fire_watchtowers(g, sources);
    ASSERT_EQ(g.projectiles.size(), 1u);
    const Projectile& p = g.projectiles[0];
    EXPECT_EQ(p.target_id, 51u);  // first in list order, not the nearest
    EXPECT_FLOAT_EQ(p.vx, 68.0f);
    EXPECT_FLOAT_EQ(p.vy, 0.0f);
    EXPECT_FLOAT_EQ(p.damage, 20.0f);
    EXPECT_FLOAT_EQ(p.life, 1.5f);
    EXPECT_FALSE(p.ballistic);
}
