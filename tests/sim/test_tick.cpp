/*
 * Checks the top-level tick and its clock and weather phases on states built by the test fixture.
 * sim_tick scales the frame step by game_speed and caps it. advance_clock and update_weather are
 * called directly with chosen steps, so day, season and weather edges fall on a known call. Rng
 * use is checked by comparing g.rng against a saved copy, and log output by exact strings.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "sim/tick.hpp"
#include "sim/villagers.hpp"
#include "sim_fixture.hpp"

using namespace thornmere;
using thornmere::testing::flat_state;

namespace {

// Each log entry must match the whole line exactly; a substring does not count.
bool log_has(const GameState& g, const std::string& line) {
    for (const std::string& l : g.log)
        if (l == line) return true;
    return false;
}

// The rng state whose next two draws give a second rand_unit of `low16` / 65535.
uint64_t seed_for_second_draw(uint16_t lo, uint16_t hi) {
    // Tries seeds from 1 upward, applies the xorshift step (13, 7, 17) twice and keeps the low 16
    // bits of the second result. If no seed lands in range, the loop never ends. For example,
    // 41943..42597 over 65535 is about 0.640..0.650.
    for (uint64_t seed = 1;; ++seed) {
        uint64_t x = seed;
        for (int i = 0; i < 2; ++i) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
        }
        const uint16_t low = static_cast<uint16_t>(x & 0xFFFF);
        if (low >= lo && low <= hi) return seed;
    }
}

}  // namespace

TEST(SimTick, PausedGameChangesNothingAtAll) {
    GameState g = thornmere::testing::fresh_demo();
    Particle p;
    p.life = 1.0f;
    p.vy = 3.0f;
    g.particles.push_back(p);
    g.game_speed = 0.0f;
    // clone_state takes a deep copy, so the later checks compare against the state from before any
    // tick.
    GameState before = thornmere::testing::clone_state(g);
    for (int i = 0; i < 5; ++i) sim_tick(g, 0.1f);
    // A NaN step (corrupt speed) counts as paused too.
    g.game_speed = std::numeric_limits<float>::quiet_NaN();
    sim_tick(g, 0.1f);
    EXPECT_EQ(g.rng, before.rng);
    EXPECT_EQ(g.time_of_day, before.time_of_day);
    EXPECT_EQ(g.weather_timer, before.weather_timer);
    EXPECT_EQ(g.log, before.log);
    EXPECT_EQ(g.resources, before.resources);
    // A live particle with upward speed neither moves nor ages while the game is paused.
    EXPECT_EQ(g.particles[0].y, 0.0f);
    EXPECT_EQ(g.particles[0].life, 1.0f);
    for (std::size_t i = 0; i < g.villagers.size(); ++i) {
        EXPECT_EQ(g.villagers[i].x, before.villagers[i].x);
        EXPECT_EQ(g.villagers[i].food, before.villagers[i].food);
        EXPECT_EQ(g.villagers[i].state, before.villagers[i].state);
    }
    for (std::size_t i = 0; i < g.buildings.size(); ++i)
        EXPECT_EQ(g.buildings[i].production_timer, before.buildings[i].production_timer);
    EXPECT_EQ(std::memcmp(g.grid.voxels.data(), before.grid.voxels.data(), VOXEL_COUNT), 0);
}

TEST(SimTick, StepIsCappedAtMaxTickSeconds) {
    GameState g = flat_state();
    g.game_speed = 3.0f;
    // The clock runs at 0.15 hours per simulated second, so 0.15 s added to the fixture's 10.5
    // gives 0.0225 more. The weather timer falls by the same 0.15 s.
    sim_tick(g, 0.1f);  // 0.3 s asked, 0.15 s simulated
    EXPECT_FLOAT_EQ(g.time_of_day, 10.5f + 0.15f * 0.15f);
    EXPECT_FLOAT_EQ(g.weather_timer, 1e9f - 0.15f);
}

TEST(Clock, FirstDayLineAfterNinetySeconds) {
    GameState g = flat_state();
    g.game_speed = 3.0f;
    double elapsed = 0.0;
    int ticks = 0;
    // Going from 10.5 to 24 is 13.5 hours, which takes 90 s at 0.15 hours per second, or 600
    // capped ticks. The 2000 limit only stops a loop that never logs.
    while (!log_has(g, "Day 2 dawns!") && ticks < 2000) {
        sim_tick(g, 0.1f);
        elapsed += 0.15;
        ++ticks;
    }
    EXPECT_EQ(g.day, 2u);
    EXPECT_NEAR(elapsed, 90.0, 0.15 + 1e-9);
    // With the fixture's weather timer at 1e9 the weather never changes, so the day line is the
    // only entry.
    EXPECT_EQ(g.log.size(), 1u);
}

TEST(Clock, FirstDayOfASeasonAnnouncesTheSeasonAndVillagersAge) {
    GameState g = flat_state();
    spawn_villager(g, 100, 100, Job::Free, 2);  // age 16
    g.day = 3;
    g.time_of_day = 23.99f;
    // A 0.1 s step adds 0.015 hours, which crosses midnight into day 4, the first day of Summer.
    // The log holds only the season line, with no day line.
    advance_clock(g, 0.1f);
    EXPECT_EQ(g.day, 4u);
    EXPECT_EQ(g.season, Season::Summer);
    EXPECT_EQ(g.log, std::vector<std::string>{"Season changed to Summer!"});
    EXPECT_EQ(g.villagers[0].age, 17u);
    EXPECT_NEAR(g.time_of_day, 23.99f + 0.015f - 24.0f, 1e-5);
}

TEST(Clock, OutOfRangeTimeIsWrappedAndCountsOneDay) {
    struct Case {
        float time;
        uint32_t days_passed;
    };
    const Case cases[] = {
        {1000.0f, 1},                                      // far beyond: one day, not forty
        {std::numeric_limits<float>::infinity(), 1},
        {-30.0f, 0},                                       // below zero: wrapped, no day
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    // However far out of range the time is, wrapping counts at most one day. A time below zero or
    // NaN counts none.
    for (const Case& c : cases) {
        GameState g = flat_state();
        g.time_of_day = c.time;
        for (int i = 0; i < 20; ++i) advance_clock(g, 0.15f);
        EXPECT_EQ(g.day, 1u + c.days_passed) << c.time;
        EXPECT_GE(g.time_of_day, 0.0f) << c.time;
        EXPECT_LT(g.time_of_day, 24.0f) << c.time;
    }
}

TEST(Clock, DayCounterNeitherWrapsNorUnderflows) {
    GameState g = flat_state();
    // The day counter stays at its maximum instead of wrapping to 0.
    g.day = std::numeric_limits<uint32_t>::max();
    g.time_of_day = 23.99f;
    advance_clock(g, 0.15f);
    EXPECT_EQ(g.day, std::numeric_limits<uint32_t>::max());

    // Day 0 can only come from a corrupt save; its next day is day 1 in Spring.
    GameState h = flat_state();
    h.day = 0;
    h.season = Season::Winter;
    h.time_of_day = 23.99f;
    advance_clock(h, 0.15f);
    EXPECT_EQ(h.day, 1u);
    EXPECT_EQ(h.season, Season::Spring);
}

TEST(Weather, WinterDrawJustBelowAndAboveTheSnowThreshold) {
    // r = 0.64 .. 0.6499 gives Snow with its line; r = 0.65 .. 0.66 gives Sunny silently.
    GameState g = flat_state();
    g.season = Season::Winter;
    g.weather_timer = 0.01f;
    g.rng = seed_for_second_draw(41943, 42597);
    // The 0.05 step takes the 0.01 timer past zero, so a new weather is drawn and the timer is
    // reset to a value in 40..75.
    update_weather(g, 0.05f);
    EXPECT_EQ(g.weather, Weather::Snow);
    EXPECT_EQ(g.log, std::vector<std::string>{"Weather shift: Snow has begun."});
    EXPECT_GE(g.weather_timer, 40.0f);
    EXPECT_LE(g.weather_timer, 75.0f);

    GameState h = flat_state();
    h.season = Season::Winter;
    h.weather = Weather::Snow;
    h.weather_timer = 0.01f;
    h.rng = seed_for_second_draw(42598, 43253);
    // A change from Snow to Sunny adds no log line.
    update_weather(h, 0.05f);
    EXPECT_EQ(h.weather, Weather::Sunny);
    EXPECT_TRUE(h.log.empty());
}

TEST(Weather, TimerStillRunningDrawsNothing) {
    GameState g = flat_state();
    g.weather_timer = 1.0f;
    const uint64_t rng = g.rng;
    // If the timer is still above zero after the step, it only counts down: 1.0 - 0.5 leaves 0.5
    // and nothing is drawn.
    update_weather(g, 0.5f);
    EXPECT_EQ(g.rng, rng);
    EXPECT_FLOAT_EQ(g.weather_timer, 0.5f);
}
