// Timed settlement events: tribute, travellers, births, random events, raids.

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "sim/events.hpp"
#include "sim/game_state.hpp"
#include "sim/new_game.hpp"
#include "sim_fixture.hpp"

namespace thornmere {
namespace {

using testing::xorshift;
using testing::advance;

// A seed whose next draw modulo 5 is `e`.
uint64_t seed_for_event(uint64_t e) {
    // roll_random_event picks its outcome from its first draw modulo 5, so scanning seeds upward
    // from 1 lets the test force each outcome.
    for (uint64_t s = 1;; ++s) {
        if (xorshift(s) % 5 == e) return s;
    }
}

// Names are 'P' followed by the id, so the sickness log for the first villager reads "P1".
void add_villagers(GameState& g, int n, float mood = 85.0f, uint32_t generation = 1) {
    for (int i = 0; i < n; ++i) {
        Villager v;
        v.id = take_entity_id(g);
        v.name = 'P' + std::to_string(v.id);
        v.mood = mood;
        v.generation = generation;
        g.villagers.push_back(v);
    }
}

// The cottages are complete, so each one counts toward housing_capacity.
void add_cottages(GameState& g, int n) {  // +3 housing each
    for (int i = 0; i < n; ++i) {
        Building b;
        b.id = take_entity_id(g);
        b.kind = BuildingKind::Cottage;
        b.complete = true;
        g.buildings.push_back(b);
    }
}

// A timer of 0.05 runs out within a 0.1 s step. Trade partners and allies pay 8 gold without a log
// line, a vassal pays 14 with one, and war spawns two threats. The timer resets to exactly 38
// whatever the relation. Kingdom 1 is not yet due, so its timer only loses dt, going from 30 to
// 29.9.
TEST(Tribute, EachRelationPaysOrRaidsWhenItsTimerRunsOut) {
    struct Row {
        Relation relation;
        int32_t gold;
        size_t threats;
        const char* log;
    };
    const Row rows[] = {
        {Relation::Neutral, 0, 0, nullptr},
        {Relation::NonAggression, 0, 0, nullptr},
        {Relation::TradePartner, 8, 0, nullptr},
        {Relation::Alliance, 8, 0, nullptr},
        {Relation::Vassal, 14, 0, "Vassal Oakvale Duchy delivered 14 Gold tribute!"},
        {Relation::War, 0, 2, "Oakvale Duchy launched a raiding party!"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(static_cast<int>(r.relation));
        GameState g;
        g.kingdoms = starting_kingdoms();
        g.kingdoms[0].relation = r.relation;
        g.kingdoms[0].tribute_timer = 0.05f;
        g.kingdoms[1].relation = Relation::Vassal;  // not yet due
        g.resources.gold = 0;
        collect_tribute(g, 0.1f);
        EXPECT_EQ(g.resources.gold, r.gold);
        EXPECT_EQ(g.threats.size(), r.threats);
        EXPECT_EQ(g.kingdoms[0].tribute_timer, 38.0f);  // the overshoot is dropped
        EXPECT_FLOAT_EQ(g.kingdoms[1].tribute_timer, 29.9f);
        if (r.log) {
            ASSERT_EQ(g.log.size(), 1u);
            EXPECT_EQ(g.log[0], r.log);
        } else {
            EXPECT_TRUE(g.log.empty());
        }
    }
}

// Vassal tributes of 14 each soon pass the 20 gold of headroom, and gold must clamp at INT32_MAX
// instead of wrapping.
TEST(Tribute, GoldSaturates) {
    GameState g;
    g.kingdoms = starting_kingdoms();
    for (Kingdom& k : g.kingdoms) {
        k.relation = Relation::Vassal;
        k.tribute_timer = 0.0f;
    }
    g.resources.gold = std::numeric_limits<int32_t>::max() - 20;
    collect_tribute(g, 0.1f);
    EXPECT_EQ(g.resources.gold, std::numeric_limits<int32_t>::max());
}

// There are two refusals here. Five food is one short of the six the next test admits with, and in
// the other row 2 villagers already fill the base housing of 2. Either way the countdown resets to
// 28, with no random draw and no log line.
TEST(Traveler, RefusedTravellerStillRestartsTheCountdown) {
    struct Row {
        int food;
        int cottages;
        const char* why;
    };
    const Row rows[] = {{5, 1, "five food"}, {50, 0, "population equals the housing capacity"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        GameState g;
        add_villagers(g, 2);
        add_cottages(g, r.cottages);
        g.resources.food = r.food;
        g.traveler_timer = 0.05f;
        const uint64_t rng = g.rng;
        admit_traveler(g, 0.1f);
        EXPECT_EQ(g.villagers.size(), 2u);
        EXPECT_EQ(g.traveler_timer, 28.0f);
        EXPECT_EQ(g.rng, rng);
        EXPECT_TRUE(g.log.empty());
    }
}

// Two villagers and one cottage give 2 of 5 housing, and food 6 is enough, yet the food is not
// spent. The first draw sets x = 192 + (r - 0.5) × 14, which ranges from 185 to 199, at z 236, and
// the newcomer walks to (192, 196). The spawn takes six more draws, seven in all.
TEST(Traveler, JoinsWalkingInAndCostsNoFood) {
    GameState g;
    add_villagers(g, 2);
    add_cottages(g, 1);
    g.resources.food = 6;
    g.traveler_timer = 0.1f;
    g.next_id = g.villagers[0].id;  // an id already taken, as a save file may leave it
    const uint64_t rng = g.rng;
    admit_traveler(g, 0.1f);
    ASSERT_EQ(g.villagers.size(), 3u);
    EXPECT_EQ(g.villagers[0].state.tag, VillagerStateTag::Idle);  // the settler keeps its task
    const Villager& v = g.villagers.back();
    EXPECT_EQ(g.rng, advance(rng, 7));  // position draw, then the spawn's six
    const float r = static_cast<float>(xorshift(rng) & 0xFFFF) / 65535.0f;
    EXPECT_FLOAT_EQ(v.x, 192.0f + (r - 0.5f) * 14.0f);
    EXPECT_FLOAT_EQ(v.z, 236.0f);
    EXPECT_EQ(v.generation, 1u);
    EXPECT_EQ(v.job, Job::Free);
    EXPECT_EQ(v.state, VillagerState::moving(192.0f, 196.0f));
    EXPECT_EQ(g.resources.food, 6);
    ASSERT_EQ(g.log.size(), 1u);
    EXPECT_EQ(g.log[0], "Traveler " + v.name + " has joined your settlement!");
}

// Four cottages give 14 housing, so neither arrival is refused. The milestone line follows the
// join line only when the count goes from 9 to 10. Going from 10 to 11 logs just the join line.
TEST(Traveler, MilestoneOnlyWhenReachingTen) {
    for (int before : {9, 10}) {
        GameState g;
        add_villagers(g, before);
        add_cottages(g, 4);
        g.resources.food = 20;
        g.traveler_timer = 0.0f;
        admit_traveler(g, 0.1f);
        ASSERT_EQ(static_cast<int>(g.villagers.size()), before + 1);
        if (before == 9) {
            ASSERT_EQ(g.log.size(), 2u);
            EXPECT_EQ(g.log[1], "Milestone! 10 Villagers: Village tier reached!");
        } else {
            EXPECT_EQ(g.log.size(), 1u);
        }
    }
}

// Moods of 60, 60 and 90 average exactly 70, and 3 people against 5 housing leaves room. With
// generations 2, 2 and 4 present, the child is Gen 5, aged 16, at (192, 192). The birth takes five
// draws, and the timer resets to 70.
TEST(Generation, BornWhenMoodAveragesSeventy) {
    GameState g;
    add_villagers(g, 2, 60.0f, 2);
    add_villagers(g, 1, 90.0f, 4);  // average 70
    add_cottages(g, 1);
    g.generation_timer = 0.05f;
    const uint64_t rng = g.rng;
    raise_new_generation(g, 0.1f);
    EXPECT_EQ(g.generation_timer, 70.0f);
    ASSERT_EQ(g.villagers.size(), 4u);
    const Villager& child = g.villagers.back();
    EXPECT_EQ(child.generation, 5u);
    EXPECT_EQ(child.age, 16u);
    EXPECT_FLOAT_EQ(child.x, 192.0f);
    EXPECT_FLOAT_EQ(child.z, 192.0f);
    EXPECT_EQ(g.rng, advance(rng, 5));
    ASSERT_EQ(g.log.size(), 1u);
    EXPECT_EQ(g.log[0], "New generation! " + child.name + " " + child.family_name +
                            " (Gen 5) grew up in the village!");
}

// The rows cover an average of 69.9, which is below 70, a single villager, and 5 people filling
// base housing of 2 plus 3. The timer still resets to 70 in each case.
TEST(Generation, NoBirthForLowMoodALoneVillagerOrFullHousing) {
    struct Row {
        int people;
        float mood;
        int cottages;
    };
    const Row rows[] = {{3, 69.9f, 1}, {1, 100.0f, 1}, {5, 100.0f, 1}};
    for (const Row& r : rows) {
        GameState g;
        add_villagers(g, r.people, r.mood);
        add_cottages(g, r.cottages);
        g.generation_timer = 0.0f;
        raise_new_generation(g, 0.1f);
        EXPECT_EQ(static_cast<int>(g.villagers.size()), r.people);
        EXPECT_EQ(g.generation_timer, 70.0f);
    }
}

// Unlike a traveller, a birth that brings the count to 10 logs only the birth line.
TEST(Generation, BirthReachingTenLogsNoMilestone) {
    GameState g;
    add_villagers(g, 9);
    add_cottages(g, 4);
    g.generation_timer = 0.0f;
    raise_new_generation(g, 0.1f);
    EXPECT_EQ(g.villagers.size(), 10u);
    ASSERT_EQ(g.log.size(), 1u);
    EXPECT_EQ(g.log[0].rfind("New generation! ", 0), 0u);
}

// The outcomes are as follows. 0 adds 12 food, clamped to the storage capacity of 60 (55 to 60). 1
// adds 18 gold. 2 sets rain. 3 makes only the first villager ill and does nothing with nobody
// present. 4 spawns a wolf with 65 hp only when there are at least 4 villagers, and the wolf costs
// one extra draw. The timer resets to 85 every time.
TEST(RandomEvent, EachOutcome) {
    struct Row {
        uint64_t e;
        int people;
        const char* log;  // nullptr: nothing happens
    };
    const Row rows[] = {
        {0, 0, "Event: Harvest Festival! +12 Food & high spirits!"},
        {1, 0, "Event: Wandering Merchant visited! +18 Gold!"},
        {2, 0, "Event: Passing storm \xE2\x80\x94 villagers seek warm hearths."},
        {3, 2, "Event: P1 fell ill! Assign a Healer or build an Apothecary!"},
        {3, 0, nullptr},
        {4, 4, "Event: Wild wolves spotted near the forest edge!"},
        {4, 3, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << "event " << r.e << " people " << r.people);
        GameState g;
        add_villagers(g, r.people);
        g.resources.food = 55;  // capacity 60
        g.resources.gold = 0;
        g.event_timer = 0.0f;
        g.rng = seed_for_event(r.e);
        const uint64_t after_roll = xorshift(g.rng);
        roll_random_event(g, 0.1f);
        EXPECT_EQ(g.event_timer, 85.0f);
        if (r.log) {
            ASSERT_EQ(g.log.size(), 1u);
            EXPECT_EQ(g.log[0], r.log);
        } else {
            EXPECT_TRUE(g.log.empty());
        }
        EXPECT_EQ(g.resources.food, r.e == 0 ? 60 : 55);
        EXPECT_EQ(g.resources.gold, r.e == 1 ? 18 : 0);
        EXPECT_EQ(g.weather, r.e == 2 ? Weather::Rain : Weather::Sunny);
        if (r.e == 3 && r.people > 0) {
            EXPECT_TRUE(g.villagers[0].sick);
            EXPECT_FALSE(g.villagers[1].sick);
        }
        if (r.e == 4 && r.log) {
            ASSERT_EQ(g.threats.size(), 1u);
            EXPECT_TRUE(g.threats[0].wolf);
            EXPECT_FLOAT_EQ(g.threats[0].hp, 65.0f);
            EXPECT_EQ(g.rng, xorshift(after_roll));
        } else {
            EXPECT_TRUE(g.threats.empty());
            EXPECT_EQ(g.rng, after_roll);
        }
    }
}

// With only 3 villagers the raid timer does not even count down. With 4, day 2 brings one wolf,
// and day 3 brings two raiders. Each roll resets the timer to 95.
TEST(Raid, FrozenAtThreeVillagersThenWolvesThenRaiders) {
    GameState g;
    add_villagers(g, 3);
    g.raid_timer = 0.05f;
    roll_raid(g, 0.1f);
    EXPECT_FLOAT_EQ(g.raid_timer, 0.05f);  // the countdown waits for a fourth villager
    EXPECT_TRUE(g.threats.empty());

    add_villagers(g, 1);
    g.day = 2;
    roll_raid(g, 0.1f);
    EXPECT_EQ(g.raid_timer, 95.0f);
    ASSERT_EQ(g.threats.size(), 1u);
    EXPECT_TRUE(g.threats[0].wolf);
    EXPECT_EQ(g.log.back(), "Warning: A wild wolf is prowling nearby!");

    g.day = 3;
    g.raid_timer = 0.1f;
    roll_raid(g, 0.1f);
    ASSERT_EQ(g.threats.size(), 3u);
    EXPECT_TRUE(g.threats[1].raider && g.threats[2].raider);
    EXPECT_EQ(g.log.back(), "Alert: Siege raiders approaching the walls!");
}

}  // namespace
}  // namespace thornmere
