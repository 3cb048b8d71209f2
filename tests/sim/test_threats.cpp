// Threats: spawning, sieges and bites, death and reward, soldiers' targeting and blows.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "sim/diplomacy.hpp"
#include "sim/game_state.hpp"
#include "sim/new_game.hpp"
#include "sim/threats.hpp"
#include "sim/tick.hpp"
#include "sim_fixture.hpp"

namespace thornmere {
namespace {

using testing::xorshift;
using testing::advance;
using testing::add_building;

// Names the villager 'V' plus its id and sets y to 15.
Villager& add_villager(GameState& g, float x, float z, Job job = Job::Free) {
    Villager v;
    v.id = take_entity_id(g);
    v.name = 'V' + std::to_string(v.id);
    v.x = x;
    v.z = z;
    v.y = 15.0f;
    v.job = job;
    g.villagers.push_back(v);
    return g.villagers.back();
}

// An hp of 0 or less selects the default, RAIDER_HP or WOLF_HP (110 and 65 in the tests below), so
// tests that need a dead threat set hp after adding it; wolf is always the opposite of raider.
Threat& add_threat(GameState& g, float x, float z, bool raider, float hp = 0.0f) {
    Threat th;
    th.id = take_entity_id(g);
    th.x = x;
    th.z = z;
    th.y = 15.0f;
    th.raider = raider;
    th.wolf = !raider;
    th.hp = hp > 0.0f ? hp : (raider ? RAIDER_HP : WOLF_HP);
    g.threats.push_back(th);
    return g.threats.back();
}

// One draw places the whole group: the first raider lies 88 from (192, 192) and each next one
// steps +4.5 in x and -2.25 in z, held within 18 to 366; ids run 50, 51, 52 and leave next_id at
// 53.
TEST(SpawnThreats, OneDrawGivesADiagonalLineOnTheRing) {
    GameState g;
    g.next_id = 50;
    const uint64_t seed = g.rng;
    spawn_threats(g, 3, true);
    EXPECT_EQ(g.rng, xorshift(seed));  // exactly one draw for the whole group

    ASSERT_EQ(g.threats.size(), 3u);
    const Threat& a = g.threats[0];
    EXPECT_NEAR(std::hypot(a.x - 192.0f, a.z - 192.0f), 88.0f, 1e-3f);
    for (uint32_t i = 0; i < 3; ++i) {
        const Threat& th = g.threats[i];
        EXPECT_EQ(th.id, 50 + i);
        EXPECT_FLOAT_EQ(th.hp, 110.0f);
        EXPECT_TRUE(th.raider);
        EXPECT_FALSE(th.wolf);
        EXPECT_FLOAT_EQ(th.y, 15.0f);  // empty column: height 14, plus one
        EXPECT_NEAR(th.x, std::clamp(a.x + 4.5f * i, 18.0f, 366.0f), 1e-4f);
        EXPECT_NEAR(th.z, std::clamp(a.z - 2.25f * i, 18.0f, 366.0f), 1e-4f);
    }
    EXPECT_EQ(g.next_id, 53u);

    // A non-raider spawn is a wolf with 65 hp.
    spawn_threats(g, 1, false);
    EXPECT_FLOAT_EQ(g.threats.back().hp, 65.0f);
    EXPECT_TRUE(g.threats.back().wolf);
    EXPECT_FALSE(g.threats.back().raider);
}

// The raider 11 from the wall's centre stays put and strikes it, not the villager beside it; 16
// strikes of 16 bring 280 to 24, and the 17th stops at 10, below which the wall is never struck
// down.
TEST(UpdateThreats, RaiderBesiegesAWallDownToTenAndIgnoresVillagers) {
    GameState g;
    Building& wall = add_building(g, BuildingKind::Wall, 100, 100);  // centre (105.5, 105.5)
    add_villager(g, 117.0f, 105.5f);                                  // right beside the raider
    add_threat(g, 116.5f, 105.5f, true);                              // 11 units from the centre

    int strikes = 0;
    float last_hp = wall.hp;
    // 400 steps of 0.1 s.
    for (int i = 0; i < 400; ++i) {  // 40 s
        update_threats(g, 0.1f);
        if (g.buildings[0].hp < last_hp) ++strikes;
        last_hp = g.buildings[0].hp;
    }
    EXPECT_FLOAT_EQ(g.buildings[0].hp, 10.0f);
    EXPECT_EQ(strikes, 17);  // 280 -> 10 in steps of 16, the last one cut at 10
    EXPECT_FLOAT_EQ(g.threats[0].x, 116.5f);
    EXPECT_FLOAT_EQ(g.villagers[0].hp, 100.0f);
    // Facing is atan2 of the x then z offset to the target: x offset -11, z offset 0.
    EXPECT_NEAR(g.threats[0].facing, std::atan2(-11.0f, 0.0f), 1e-6f);
}

// The first strike lands on the first step (280 to 264); 13 more steps cover only 1.3 of the 1.4 s
// cooldown, and the next strike lands within two steps more.
TEST(UpdateThreats, RaiderStrikesEveryOnePointFourSeconds) {
    GameState g;
    add_building(g, BuildingKind::Wall, 100, 100);
    add_threat(g, 116.0f, 105.5f, true);
    update_threats(g, 0.1f);
    EXPECT_FLOAT_EQ(g.buildings[0].hp, 264.0f);
    for (int i = 0; i < 13; ++i) update_threats(g, 0.1f);  // cooldown 1.4 - 1.3 left
    EXPECT_FLOAT_EQ(g.buildings[0].hp, 264.0f);
    update_threats(g, 0.1f);
    update_threats(g, 0.1f);
    EXPECT_FLOAT_EQ(g.buildings[0].hp, 248.0f);
}

// Roads, unfinished buildings and buildings 12 or more away are no siege targets, so the raider
// walks at 7.2 per second toward the villager: 0.72 in z over 0.1 s.
TEST(UpdateThreats, RaiderPassesRoadsSitesAndFarBuildingsToChaseVillagers) {
    GameState g;
    add_building(g, BuildingKind::Road, 100, 100);
    add_building(g, BuildingKind::Cottage, 100, 110, false);  // unfinished
    add_building(g, BuildingKind::Wall, 140, 100);            // 12 or more away
    add_villager(g, 103.5f, 150.0f);
    add_threat(g, 103.5f, 103.5f, true);
    update_threats(g, 0.1f);
    EXPECT_NEAR(g.threats[0].z, 103.5f + 0.72f, 1e-4f);
    EXPECT_FLOAT_EQ(g.threats[0].x, 103.5f);
    EXPECT_NEAR(g.threats[0].anim_phase, 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(g.buildings[2].hp, 280.0f);
}

// The wolf passes the wall, runs 9 per second (0.9 in one step) toward the villager and, within
// 3.2, bites; a bite takes 8 to 5 and never lower, and the wolf then stands and bites every 1.2 s.
TEST(UpdateThreats, WolfRunsAtNineAndBitesDownToFive) {
    GameState g;
    add_building(g, BuildingKind::Wall, 100, 100);  // wolves ignore buildings
    Villager& far = add_villager(g, 150.0f, 105.5f);
    far.hp = 8.0f;
    add_threat(g, 110.0f, 105.5f, false);
    update_threats(g, 0.1f);
    EXPECT_NEAR(g.threats[0].x, 110.9f, 1e-4f);
    EXPECT_NEAR(g.threats[0].facing, std::atan2(1.0f, 0.0f), 1e-6f);

    g.threats[0].x = 147.0f;  // within 3.2
    update_threats(g, 0.1f);
    EXPECT_FLOAT_EQ(g.villagers[0].hp, 5.0f);
    EXPECT_FLOAT_EQ(g.threats[0].attack_cooldown, 1.2f);
    for (int i = 0; i < 30; ++i) update_threats(g, 0.1f);
    EXPECT_FLOAT_EQ(g.villagers[0].hp, 5.0f);
    EXPECT_FLOAT_EQ(g.threats[0].x, 147.0f);  // stands and bites
}

// With no villager to chase a threat does not move.
TEST(UpdateThreats, ThreatWithoutVillagersStandsStill) {
    GameState g;
    add_threat(g, 50.0f, 50.0f, false);
    update_threats(g, 0.1f);
    EXPECT_FLOAT_EQ(g.threats[0].x, 50.0f);
    EXPECT_FLOAT_EQ(g.threats[0].z, 50.0f);
}

// Threats at hp 0 or below when the tick begins neither strike nor bite and are removed the same
// tick.
TEST(UpdateThreats, ThreatKilledEarlierInTheTickNeitherBitesNorStrikes) {
    GameState g;
    add_building(g, BuildingKind::Wall, 100, 100);
    add_villager(g, 150.0f, 150.0f);
    add_threat(g, 116.0f, 105.5f, true).hp = 0.0f;   // beside the wall
    add_threat(g, 151.0f, 150.0f, false).hp = -3.0f;  // beside the villager
    update_threats(g, 0.1f);
    EXPECT_FLOAT_EQ(g.buildings[0].hp, 280.0f);
    EXPECT_FLOAT_EQ(g.villagers[0].hp, 100.0f);
    EXPECT_TRUE(g.threats.empty());
}

// Two deaths in one update pay a single reward of +4 food (58 capped to 60) and +6 gold (10 to 16)
// and add one log line; the survivors keep their order.
TEST(UpdateThreats, DeadAreRemovedInOrderAndPayOneReward) {
    GameState g;
    g.resources.food = 58;  // capacity 60 without buildings
    g.resources.gold = 10;
    add_threat(g, 20.0f, 20.0f, false, 1.0f);
    add_threat(g, 30.0f, 20.0f, false).hp = 0.0f;
    add_threat(g, 40.0f, 20.0f, false, 5.0f);
    add_threat(g, 50.0f, 20.0f, true).hp = -1.0f;
    const uint32_t kept_a = g.threats[0].id, kept_b = g.threats[2].id;
    update_threats(g, 0.1f);
    ASSERT_EQ(g.threats.size(), 2u);
    EXPECT_EQ(g.threats[0].id, kept_a);
    EXPECT_EQ(g.threats[1].id, kept_b);
    EXPECT_EQ(g.resources.food, 60);
    EXPECT_EQ(g.resources.gold, 16);
    ASSERT_EQ(g.log.size(), 1u);
    EXPECT_EQ(g.log[0], "Threat defeated! +4 Food & +6 Gold");

    update_threats(g, 0.1f);  // nobody died: no reward
    EXPECT_EQ(g.resources.gold, 16);
    EXPECT_EQ(g.log.size(), 1u);
}

// A food stock at the int32_t maximum is cut down to the capacity of 60, and gold two below the
// maximum plus 6 stops at the maximum instead of wrapping.
TEST(UpdateThreats, RewardSaturatesStocksFromASave) {
    GameState g;
    g.resources.food = std::numeric_limits<int32_t>::max();
    g.resources.gold = std::numeric_limits<int32_t>::max() - 2;
    add_threat(g, 20.0f, 20.0f, false).hp = 0.0f;
    update_threats(g, 0.1f);
    EXPECT_EQ(g.resources.food, 60);  // capped down to the capacity
    EXPECT_EQ(g.resources.gold, std::numeric_limits<int32_t>::max());
}

// Damages are base times the captain factor 1.25: Guard 20, Archer 16, Knight 28, Captain 24,
// others 7.2; melee reach is 14 squared units, about 3.74, and the archer's 1296 is 36 squared.
TEST(SoldierTable, DamageReachAndSpeed) {
    struct Row {
        Job job;
        float damage;  // with a Captain present
        float reach_sq;
        float factor;
    };
    const Row rows[] = {
        {Job::Guard, 25.0f, 14.0f, 1.25f},   {Job::Archer, 20.0f, 1296.0f, 1.25f},
        {Job::Knight, 35.0f, 14.0f, 1.65f},  {Job::Captain, 30.0f, 14.0f, 1.25f},
        {Job::Farmer, 9.0f, 14.0f, 1.25f},   {Job::Healer, 9.0f, 14.0f, 1.25f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(static_cast<int>(r.job));
        EXPECT_FLOAT_EQ(soldier_damage(r.job, 1.25f), r.damage);
        EXPECT_FLOAT_EQ(attack_range_sq(r.job), r.reach_sq);
        EXPECT_FLOAT_EQ(attack_move_factor(r.job), r.factor);
    }
    EXPECT_FLOAT_EQ(soldier_damage(Job::Guard, 1.0f), 20.0f);

    // captain_factor is 1.25 once a Captain is present and 1.0 otherwise.
    GameState g;
    add_villager(g, 10, 10, Job::Guard);
    EXPECT_FLOAT_EQ(captain_factor(g), 1.0f);
    add_villager(g, 10, 10, Job::Captain);
    EXPECT_FLOAT_EQ(captain_factor(g), 1.25f);
}

// Soldiers take the nearest threat at any range, with ties going to the earlier one in the list;
// (300, 100) and (100, 300) both lie 200 away, so near_a wins, farmers are skipped and a soldier
// already fighting keeps its target.
TEST(SoldierTargeting, SoldiersGoForTheNearestThreatAnywhere) {
    GameState g;
    add_villager(g, 100.0f, 100.0f, Job::Guard);
    add_villager(g, 100.0f, 100.0f, Job::Farmer);
    Villager& busy = add_villager(g, 100.0f, 100.0f, Job::Knight);
    busy.state = VillagerState::fighting(999);
    target_nearest_threat(g, 0);  // no threat yet
    EXPECT_EQ(g.villagers[0].state.tag, VillagerStateTag::Idle);

    add_threat(g, 360.0f, 360.0f, false);
    const uint32_t near_a = add_threat(g, 300.0f, 100.0f, false).id;
    add_threat(g, 100.0f, 300.0f, false);  // as near as the one before: the first wins
    for (size_t i = 0; i < 3; ++i) target_nearest_threat(g, i);
    EXPECT_EQ(g.villagers[0].state, VillagerState::fighting(near_a));
    EXPECT_EQ(g.villagers[1].state.tag, VillagerStateTag::Idle);  // farmers fight only when ordered
    EXPECT_EQ(g.villagers[2].state.threat_id, 999u);              // already fighting: kept
}

// Offset (3, 2) is 13 squared units, inside the 14 reach; one blow at 25 takes 65 to 40 and sets a
// 0.8 s cooldown, and once the threat is gone the guard becomes Idle with 0.3.
TEST(Fighting, GuardStrikesInReachAndGoesIdleWhenTheThreatIsGone) {
    GameState g;
    Villager& guard = add_villager(g, 100.0f, 100.0f, Job::Guard);
    const uint32_t id = add_threat(g, 103.0f, 102.0f, false).id;  // 13 < 14
    guard.state = VillagerState::fighting(id);
    update_fighting(g, 0, 0.1f, 1.25f);
    EXPECT_FLOAT_EQ(g.threats[0].hp, 65.0f - 25.0f);
    EXPECT_FLOAT_EQ(g.villagers[0].attack_cooldown, 0.8f);
    EXPECT_TRUE(g.villagers[0].working);
    EXPECT_NEAR(g.villagers[0].facing, std::atan2(3.0f, 2.0f), 1e-6f);
    update_fighting(g, 0, 0.1f, 1.25f);  // still cooling down
    EXPECT_FLOAT_EQ(g.threats[0].hp, 40.0f);

    g.threats.clear();
    update_fighting(g, 0, 0.1f, 1.25f);
    EXPECT_EQ(g.villagers[0].state, VillagerState::idle(0.3f));
}

// The arrow starts 3 above the archer at 23 and aims 2 above the threat, also 23, so it flies
// level at 62 along x, carrying 16 damage for 1.4 s; the threat loses no hp until the arrow lands.
TEST(Fighting, ArcherShootsAnArrowFromAfar) {
    GameState g;
    Villager& archer = add_villager(g, 100.0f, 100.0f, Job::Archer);
    archer.y = 20.0f;
    Threat& th = add_threat(g, 130.0f, 100.0f, true);  // 30 units: within 36
    th.y = 21.0f;
    archer.state = VillagerState::fighting(th.id);
    update_fighting(g, 0, 0.1f, 1.0f);
    ASSERT_EQ(g.projectiles.size(), 1u);
    const Projectile& p = g.projectiles[0];
    EXPECT_FLOAT_EQ(p.y, 23.0f);
    const float dx = 30.0f, dy = 0.0f;  // (21 + 2) - 23
    EXPECT_NEAR(p.vx, dx / 30.0f * 62.0f, 1e-4f);
    EXPECT_NEAR(p.vy, dy, 1e-4f);
    EXPECT_EQ(p.target_id, th.id);
    EXPECT_FLOAT_EQ(p.damage, 16.0f);
    EXPECT_FLOAT_EQ(p.life, 1.4f);
    EXPECT_FALSE(p.ballistic);
    EXPECT_FLOAT_EQ(g.villagers[0].attack_cooldown, 1.0f);
    EXPECT_FLOAT_EQ(g.threats[0].hp, 110.0f);  // the arrow, not the archer, does the harm
}

// Out of reach the knight closes in by 10.5 x 1.65 x 1.45 x 0.1, about 2.51 units, and is not
// marked working.
TEST(Fighting, OutOfReachClosesInWithTheJobsFactor) {
    GameState g;
    Villager& knight = add_villager(g, 100.0f, 100.0f, Job::Knight);
    const uint32_t id = add_threat(g, 100.0f, 150.0f, false).id;
    knight.state = VillagerState::fighting(id);
    update_fighting(g, 0, 0.1f, 1.0f);
    // 10.5 x 1.65 (closing in) x 1.45 (knight) x 0.1 s
    EXPECT_NEAR(g.villagers[0].z, 100.0f + 10.5f * 1.65f * 1.45f * 0.1f, 1e-3f);
    EXPECT_FALSE(g.villagers[0].working);
    EXPECT_FLOAT_EQ(g.threats[0].hp, 65.0f);
}

}  // namespace
}  // namespace thornmere

// Integration through the tick; kept in this file because war is what drives them.
namespace thornmere {
namespace {

// War with kingdom 2 and its tribute timer at 0.05 sends a raiding party on the first tick; the
// 1e9 timers keep the other two kingdoms from acting.
TEST(CombatScenario, WarCatapultAndStonesKeepTheRandomStreamInStep) {
    GameState g = testing::flat_state(20);
    g.kingdoms = starting_kingdoms();
    g.kingdoms[2].relation = Relation::War;
    g.kingdoms[2].tribute_timer = 0.05f;
    for (int k = 0; k < 2; ++k) g.kingdoms[k].tribute_timer = 1e9f;
    Catapult c;
    c.id = take_entity_id(g);
    c.x = 192.0f;
    c.z = 192.0f;
    c.y = 21.0f;
    g.catapults.push_back(c);
    const uint64_t seed = g.rng;

    int impacts = 0;
    size_t last_particles = 0;
    for (int i = 0; i < 200; ++i) {  // 20 s at dt 0.1
        sim_tick(g, 0.1f);
        // An impact shows as a rise in the particle count.
        if (g.particles.size() > last_particles) ++impacts;
        last_particles = g.particles.size();
    }
    // Two raiders (one draw) stand still without villagers; four stones kill both, every
    // impact drawing 24 values for its debris. Nothing else in this state draws.
    EXPECT_EQ(impacts, 4);
    EXPECT_EQ(g.rng, advance(seed, 1 + 4 * 24));
    EXPECT_TRUE(g.threats.empty());
    EXPECT_EQ(g.log.back(), "Threat defeated! +4 Food & +6 Gold");
    // The timer went back to 38 on the first tick and has run 199 more ticks, 19.9 s.
    EXPECT_NEAR(g.kingdoms[2].tribute_timer, 38.0f - 19.9f, 1e-3f);  // no second party yet
}

// The raid timer runs out in the first tick and one wolf spawns; the Archer and Guard, both
// guarding, attack it that same tick, while the farmers' idle timers only fall by 0.1.
TEST(CombatScenario, RaidSpawnedInATickIsAttackedInTheSameTick) {
    GameState g = testing::flat_state(20);
    g.time_of_day = 12.0f;
    Villager& archer = add_villager(g, 192.0f, 192.0f, Job::Archer);
    archer.state = VillagerState::guarding(192.0f, 192.0f);
    for (int i = 0; i < 2; ++i) add_villager(g, 150.0f, 150.0f, Job::Farmer).state = VillagerState::idle(50.0f);
    add_villager(g, 192.0f, 192.0f, Job::Guard).state = VillagerState::guarding(192.0f, 192.0f);
    g.raid_timer = 0.05f;
    g.day = 1;

    sim_tick(g, 0.1f);
    ASSERT_EQ(g.threats.size(), 1u);  // a wolf on the ring, 88 units out
    const uint32_t wolf = g.threats[0].id;
    EXPECT_EQ(g.villagers[0].state, VillagerState::fighting(wolf));
    EXPECT_EQ(g.villagers[3].state, VillagerState::fighting(wolf));
    EXPECT_EQ(g.villagers[1].state, VillagerState::idle(49.9f));  // farmers are not drafted
}

// War declared on all three kingdoms spawns six threats at once; after the run, villagers stay at
// 5 hp or more, buildings at 10 or their max_hp if lower, and the log within LOG_LINES.
TEST(CombatScenario, DemoAtWarWithEveryKingdomRunsAnHour) {
    GameState g = testing::fresh_demo();
    NullEffectSink sink;
    for (uint32_t id = 1; id <= 3; ++id) apply_diplomacy(g, sink, DiplomacyAction::War, id);
    ASSERT_EQ(g.threats.size(), 6u);
    g.game_speed = 3.0f;
    size_t most_threats = 0;
    for (int i = 0; i < 24000; ++i) {  // 3600 s at 0.15 s per tick
        sim_tick(g, 0.1f);
        most_threats = std::max(most_threats, g.threats.size());
    }
    EXPECT_GE(g.day, 23u);
    for (const Villager& v : g.villagers) EXPECT_GE(v.hp, 5.0f);
    for (const Building& b : g.buildings) EXPECT_GE(b.hp, std::min(10.0f, b.max_hp));
    EXPECT_GT(most_threats, 0u);
    EXPECT_LE(g.log.size(), LOG_LINES);
}

}  // namespace
}  // namespace thornmere
