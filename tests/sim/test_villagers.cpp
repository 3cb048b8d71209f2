/*
 * Checks spawn_villager and move_villager_toward in a flat world with ground at 20. A spawn takes
 * a fixed number of rng draws that index the name, trait, colour and age tables in order, and
 * places the villager one voxel above the ground. Moving steps a villager toward a target at a
 * speed scaled by job and ground, and returns whether it has arrived. Draw counts are checked by
 * stepping a probe state's rng with rng_next.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "sim/villagers.hpp"
#include "sim_fixture.hpp"

using namespace thornmere;
using thornmere::testing::flat_state;

TEST(SpawnVillager, NamesFollowIdsAndDrawsAreCounted) {
    GameState g = flat_state(20);
    GameState probe = flat_state(20);
    const uint32_t first = spawn_villager(g, 100.5f, 120.9f, Job::Miner, 1);
    // Six draws for a settler: family, trait, hair, skin, age, phase.
    for (int i = 0; i < 6; ++i) rng_next(probe);
    EXPECT_EQ(g.rng, probe.rng);

    g.next_id = 21;
    const uint32_t born = spawn_villager(g, 100.0f, 100.0f, Job::Free, 2);
    // Five draws for the village-born: no age draw, age 16.
    for (int i = 0; i < 5; ++i) rng_next(probe);
    EXPECT_EQ(g.rng, probe.rng);

    const Villager& a = *find_villager(g, first);
    const Villager& b = *find_villager(g, born);
    EXPECT_EQ(a.id, 1u);
    EXPECT_EQ(a.name, "Lukas");
    EXPECT_EQ(b.id, 21u);
    // Ids 1 and 21 give the same first name, so the name follows the id rather than a draw.
    EXPECT_EQ(b.name, "Lukas");
    EXPECT_EQ(b.age, 16u);
    EXPECT_EQ(b.generation, 2u);
    EXPECT_GE(a.age, 18u);
    EXPECT_LE(a.age, 35u);
    EXPECT_EQ(a.job, Job::Miner);
    EXPECT_FLOAT_EQ(a.x, 100.5f);
    // y is the ground height of 20 plus one.
    EXPECT_FLOAT_EQ(a.y, 21.0f);
    EXPECT_EQ(a.state, VillagerState::idle(0.5f));
    EXPECT_EQ(a.carry_kind, CarryKind::Nothing);
    EXPECT_FLOAT_EQ(a.food, 88.0f);
    EXPECT_FLOAT_EQ(a.warmth, 86.0f);
    EXPECT_GE(a.anim_phase, 0.0f);
    EXPECT_LE(a.anim_phase, 6.28f);
}

TEST(SpawnVillager, TablesAreIndexedByTheDrawsInOrder) {
    GameState g = flat_state(20);
    uint64_t x = g.rng;
    uint64_t d[6];
    // d[i] replays the spawn's draws with the fixture's xorshift, in the order the tables use
    // them.
    for (uint64_t& di : d) di = x = thornmere::testing::xorshift(x);
    spawn_villager(g, 100.0f, 100.0f, Job::Free, 1);
    const Villager& v = g.villagers[0];
    EXPECT_EQ(v.family_name, family_names[d[0] % 6]);
    EXPECT_STREQ(v.personality, personality_traits[d[1] % 5]);
    EXPECT_EQ(v.hair_color[0], hair_colors[d[2] % 5][0]);
    EXPECT_EQ(v.hair_color[2], hair_colors[d[2] % 5][2]);
    EXPECT_EQ(v.skin_color[1], skin_colors[d[3] % 3][1]);
    // 18 + d % 18 keeps settler ages within 18..35.
    EXPECT_EQ(v.age, 18u + d[4] % 18);
    // The low 16 bits divided by 65535 give a phase in 0..6.28.
    EXPECT_EQ(v.anim_phase, static_cast<float>(d[5] & 0xFFFF) / 65535.0f * 6.28f);
}

TEST(SpawnVillager, PositionFromOutsideStaysDefined) {
    GameState g = flat_state(20);
    spawn_villager(g, std::numeric_limits<float>::quiet_NaN(), 1e30f, Job::Free, 1);
    EXPECT_FLOAT_EQ(g.villagers[0].y, 21.0f);  // clamped column, still on the ground
    // A NaN position (corrupt save) walks without reaching an undefined conversion; the
    // ground under it is read from a saturated column.
    g.villagers[0].x = std::numeric_limits<float>::quiet_NaN();
    g.villagers[0].y = 30.0f;
    EXPECT_FALSE(move_villager_toward(g, 0, 100.0f, 100.0f, 0.1f, 1.0f));
    EXPECT_TRUE(std::isfinite(g.villagers[0].y));
}

TEST(MoveVillager, ArrivalDistanceAndStepLength) {
    GameState g = flat_state(20);
    spawn_villager(g, 100.0f, 100.0f, Job::Free, 1);
    Villager& v = g.villagers[0];
    // Within 1.4 of the target counts as arrival, and the villager does not move. The base speed
    // is 10.5 per second, which is 2.1 in a 0.2 step.
    EXPECT_TRUE(move_villager_toward(g, 0, 101.39f, 100.0f, 0.1f, 1.0f));
    EXPECT_FLOAT_EQ(v.x, 100.0f);
    EXPECT_FALSE(move_villager_toward(g, 0, 101.4f, 100.0f, 0.2f, 1.0f));
    EXPECT_FLOAT_EQ(v.x, 101.4f);  // a 2.1 step is cut to the 1.4 left
    // Facing is atan2 of the x offset, then the z offset.
    EXPECT_FLOAT_EQ(v.facing, std::atan2(1.4f, 0.0f));

    v.x = 100.0f;
    EXPECT_FALSE(move_villager_toward(g, 0, 100.0f, 200.0f, 0.1f, 1.0f));
    // A 0.1 step at base speed moves 1.05.
    EXPECT_FLOAT_EQ(v.z, 100.0f + 1.05f);
}

TEST(MoveVillager, KnightOnARoad) {
    GameState g = flat_state(20);
    // A Cobble voxel at ground height 20 under the villager's column counts as road.
    g.grid.voxels[voxel_index(100, 20, 100)] = static_cast<uint8_t>(VoxelType::Cobble);
    spawn_villager(g, 100.5f, 100.5f, Job::Knight, 1);
    move_villager_toward(g, 0, 100.5f, 200.0f, 0.1f, 1.0f);
    // The base 10.5, times 1.45 for a Knight, times 1.35 on road, times the 0.1 s step.
    EXPECT_NEAR(g.villagers[0].z - 100.5f, 10.5f * 1.45f * 1.35f * 0.1f, 1e-4);
}

TEST(MoveVillager, TargetBeyondTheEdgeIsNeverReached) {
    GameState g = flat_state(20);
    spawn_villager(g, 370.0f, 100.0f, Job::Free, 1);
    for (int i = 0; i < 50; ++i) EXPECT_FALSE(move_villager_toward(g, 0, 400.0f, 100.0f, 0.1f, 1.0f));
    // Fifty steps of 1.05 would pass 400, but x stops at 377, so the call never reports arrival.
    EXPECT_FLOAT_EQ(g.villagers[0].x, 377.0f);
}
