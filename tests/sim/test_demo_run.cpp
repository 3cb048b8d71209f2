#include <gtest/gtest.h>

#include "sim/tick.hpp"
#include "sim_fixture.hpp"

using namespace thornmere;

// One simulated hour of the demo village at speed 3: every phase runs thousands of times
// over real terrain. Under the sanitizers this is the broad check for memory and UB faults.
TEST(DemoRun, OneSimulatedHour) {
    GameState g = thornmere::testing::fresh_demo();
    g.game_speed = 3.0f;
    const int ticks = static_cast<int>(3600.0f / MAX_TICK_SECONDS);
    for (int i = 0; i < ticks; ++i) sim_tick(g, 0.1f);
    // 3600 s is 22.5 days of 160 s, from day 1 at 10:30.
    EXPECT_GE(g.day, 23u);
    EXPECT_LE(g.day, 24u);
    EXPECT_GE(g.time_of_day, 0.0f);
    EXPECT_LT(g.time_of_day, 24.0f);
    EXPECT_LE(g.log.size(), LOG_LINES);
    const int32_t cap = storage_capacity(g);
    for (int32_t stock : {g.resources.wood, g.resources.stone, g.resources.food, g.resources.water,
                          g.resources.planks, g.resources.wheat, g.resources.flour}) {
        EXPECT_GE(stock, 0);
        EXPECT_LE(stock, std::max(cap, 140));
    }
    for (const Villager& v : g.villagers) {
        EXPECT_GE(v.x, 6.0f);
        EXPECT_LE(v.x, 377.0f);
        EXPECT_GE(v.food, 0.0f);
        EXPECT_LE(v.mood, 100.0f);
    }
}
