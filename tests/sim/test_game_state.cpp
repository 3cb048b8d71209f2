/*
 * Tests the shared GameState helpers: the bounded message log, the xorshift random stream and the
 * entity id counter shared by all kinds of entity. It also covers the storage and housing
 * capacities derived from complete buildings, and the text names of the enums.
 */
#include <gtest/gtest.h>

#include <string>

#include "sim/game_state.hpp"
#include "sim/villagers.hpp"
#include "sim_fixture.hpp"

using namespace thornmere;

TEST(MessageLog, EighthLineDropsTheOldest) {
    GameState g;
    for (int i = 1; i <= 8; ++i) push_log_owned(g, "line " + std::to_string(i));
    ASSERT_EQ(g.log.size(), LOG_LINES);
    for (std::size_t i = 0; i < LOG_LINES; ++i) EXPECT_EQ(g.log[i], "line " + std::to_string(i + 2));
    push_log(g, "line 9");
    EXPECT_EQ(g.log.front(), "line 3");
    EXPECT_EQ(g.log.back(), "line 9");
}

// The seed and the stepped values are fixed constants, so any change to the generator or to the
// fresh-game seed fails here. rng_mod reduces the next state modulo its argument.
TEST(RandomStream, XorshiftStepsFromTheNewGameSeed) {
    GameState g;
    ASSERT_EQ(g.rng, 0x517cc1b727220abfULL);
    EXPECT_EQ(rng_next(g), 0xaaeb306bc26d016aULL);
    EXPECT_EQ(g.rng, 0xaaeb306bc26d016aULL);
    // rand_unit is the low 16 bits of the next step over 65535.
    EXPECT_FLOAT_EQ(rand_unit(g), static_cast<float>(0xc1e8) / 65535.0f);
    EXPECT_EQ(rng_mod(g, 1000), 0x76c05a4b3bd5126bULL % 1000);
}

// Villagers and threats take ids from the single next_id counter. After villager 1 and wolf 2, the
// next villager gets 3, even though the wolf has since been removed.
TEST(EntityIds, SharedCounterNeverReusesARemovedThreatId) {
    GameState g = thornmere::testing::flat_state();
    const uint32_t a = spawn_villager(g, 100, 100, Job::Free, 1);
    Threat wolf;
    wolf.id = take_entity_id(g);
    g.threats.push_back(wolf);
    g.threats.clear();  // the wolf dies
    const uint32_t b = spawn_villager(g, 100, 100, Job::Free, 1);
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(wolf.id, 2u);
    EXPECT_EQ(b, 3u);
    EXPECT_EQ(g.next_id, 4u);
}

// Empty, the state has 60 storage and 2 housing. Incomplete sites and the smithy add nothing,
// while the complete storage, manor, market, outpost and cottage add the listed amounts.
TEST(Capacities, CountOnlyCompleteBuildingsOfTheRightKinds) {
    GameState g;
    auto add = [&](BuildingKind kind, bool complete) {
        Building b;
        b.kind = kind;
        b.complete = complete;
        g.buildings.push_back(b);
    };
    EXPECT_EQ(storage_capacity(g), 60);
    EXPECT_EQ(housing_capacity(g), 2);
    add(BuildingKind::Storage, true);
    add(BuildingKind::Manor, true);
    add(BuildingKind::Market, true);
    add(BuildingKind::Outpost, true);
    add(BuildingKind::Cottage, true);
    add(BuildingKind::Storage, false);  // a site counts for nothing
    add(BuildingKind::Cottage, false);
    add(BuildingKind::Smithy, true);
    EXPECT_EQ(storage_capacity(g), 60 + 80 + 120 + 60 + 60);
    EXPECT_EQ(housing_capacity(g), 2 + 8 + 4 + 3);
}

TEST(TextForms, VariantNames) {
    EXPECT_STREQ(fmt_job(Job::Woodcutter), "Woodcutter");
    EXPECT_STREQ(fmt_job(Job::Healer), "Healer");
    // A value outside the enum gives an empty string rather than failing.
    EXPECT_STREQ(fmt_job(static_cast<Job>(11)), "");
    EXPECT_STREQ(fmt_relation(Relation::TradePartner), "TradePartner");
    EXPECT_STREQ(season_name(Season::Autumn), "Autumn");
    EXPECT_STREQ(weather_name(Weather::Snow), "Snow");
}
