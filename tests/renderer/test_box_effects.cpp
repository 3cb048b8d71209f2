// Building effects, machines, missiles, weather, debris and the placement ghost as boxes.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "renderer/box_build.hpp"
#include "sim/game_state.hpp"

namespace thornmere {
namespace {

// K is FIGURE_SCALE; the expected machine and cart offsets and sizes below are multiplied by it,
// so they follow any change of scale.
constexpr float K = FIGURE_SCALE;

// The building sits at (40, 12, 80), and the expected effect positions below are offsets from that
// origin. For example, the campfire flame's x of 43.92 lies 3.92 past x 40.
Building make_building(BuildingKind kind, uint32_t id = 0, bool complete = true) {
    Building b;
    b.kind = kind;
    b.id = id;
    b.x = 40;
    b.y = 12;
    b.z = 80;
    b.complete = complete;
    return b;
}

// Compares red, green and blue exactly and ignores alpha, so an expected literal must equal the
// produced float bit for bit.
bool same_color(const BoxInstIn& b, float r, float g, float bl) {
    return b.color_alpha[0] == r && b.color_alpha[1] == g && b.color_alpha[2] == bl;
}

// Each pair is input and expected result. Negative inputs wrap upward rather than truncating
// toward zero: -0.25 gives 0.75 and -3.5 gives 0.5, so the result lies in [0, 1).
TEST(BoxEffects, FractStaysInTheUnitInterval) {
    const float cases[][2] = {{0.0f, 0.0f}, {0.25f, 0.25f}, {2.75f, 0.75f}, {-0.25f, 0.75f}, {-3.5f, 0.5f}};
    for (const auto& c : cases) EXPECT_FLOAT_EQ(fract(c[0]), c[1]) << c[0];
}

TEST(BoxEffects, EffectsByKindOnlyOnFinishedBuildings) {
    struct Case {
        BuildingKind kind;
        size_t opaque;
        size_t translucent;
    };
    // Expected counts of opaque and translucent effect boxes per kind. A row of 0, 0 means that
    // kind has no effect at all.
    const Case cases[] = {
        {BuildingKind::Campfire, 4, 3},    {BuildingKind::Cottage, 0, 3},  {BuildingKind::Smithy, 1, 3},
        {BuildingKind::Bakery, 0, 3},      {BuildingKind::Watchtower, 4, 0}, {BuildingKind::Manor, 4, 0},
        {BuildingKind::Windmill, 44, 0},   {BuildingKind::Storage, 0, 0},  {BuildingKind::Well, 0, 0},
        {BuildingKind::Farm, 0, 0},        {BuildingKind::Market, 0, 0},   {BuildingKind::Outpost, 0, 0},
        {BuildingKind::Woodcutter, 0, 0},  {BuildingKind::Wall, 0, 0},     {BuildingKind::Road, 0, 0},
        {BuildingKind::Sawmill, 0, 0},     {BuildingKind::Weaver, 0, 0},   {BuildingKind::Apothecary, 0, 0},
    };
    for (const Case& c : cases) {
        // Three times, including a large one, so the box counts must not depend on the animation
        // clock.
        for (float t : {0.0f, 3.7f, 1234.5f}) {
            BoxLists lists;
            append_building_effects(lists, make_building(c.kind, 9), t);
            EXPECT_EQ(lists.opaque.size(), c.opaque) << fmt_building_kind(c.kind);
            // ASSERT rather than EXPECT, so the alpha checks below never run over a list of the
            // wrong length.
            ASSERT_EQ(lists.translucent.size(), c.translucent) << fmt_building_kind(c.kind);
            // Opaque effect boxes carry alpha exactly 1, and translucent ones lie strictly between
            // 0 and 0.99.
            for (const auto& b : lists.opaque) EXPECT_EQ(b.color_alpha[3], 1.0f);
            for (const auto& b : lists.translucent) {
                EXPECT_LT(b.color_alpha[3], 0.99f);
                EXPECT_GT(b.color_alpha[3], 0.0f);
            }
        }
        // With complete set to false, no kind adds any box, whatever its finished count would be.
        BoxLists unfinished;
        append_building_effects(unfinished, make_building(c.kind, 9, false), 1.0f);
        EXPECT_TRUE(unfinished.opaque.empty() && unfinished.translucent.empty()) << fmt_building_kind(c.kind);
    }
}

TEST(BoxEffects, CampfireFlameAndSmokeAtTimeZero) {
    BoxLists lists;
    append_building_effects(lists, make_building(BuildingKind::Campfire, 0), 0.0f);
    const BoxInstIn& flame = lists.opaque[0];
    EXPECT_FLOAT_EQ(flame.center_yaw[0], 43.92f);
    // The flame's centre is 2.4 above the base at y 12, plus 0.55 of its 0.85 height: 12 + 2.4 +
    // 0.4675 = 14.8675.
    EXPECT_FLOAT_EQ(flame.center_yaw[1], 12.0f + 2.4f + 0.55f * 0.85f);
    EXPECT_FLOAT_EQ(flame.center_yaw[2], 83.5f);
    EXPECT_FLOAT_EQ(flame.size_emissive[0], 0.75f);
    EXPECT_FLOAT_EQ(flame.size_emissive[1], 0.85f);
    EXPECT_FLOAT_EQ(flame.size_emissive[3], 1.35f);
    EXPECT_TRUE(same_color(flame, 1.0f, 0.94f, 0.38f));
    // Flame i has yaw i + 1.5 t, so at t 0 the second flame has yaw 1.
    EXPECT_FLOAT_EQ(lists.opaque[1].center_yaw[3], 1.0f);  // yaw i + 1.5 t
    // The first puff is newborn: smallest, densest, lowest.
    const BoxInstIn& puff = lists.translucent[0];
    // The newborn puff starts 4.8 above the building's base at y 12.
    EXPECT_FLOAT_EQ(puff.center_yaw[1], 16.8f);
    EXPECT_FLOAT_EQ(puff.size_emissive[0], 0.55f);
    EXPECT_FLOAT_EQ(puff.color_alpha[3], 0.38f);
    // Older puffs have risen and faded.
    EXPECT_GT(lists.translucent[2].center_yaw[1], lists.translucent[1].center_yaw[1]);
    EXPECT_LT(lists.translucent[2].color_alpha[3], lists.translucent[1].color_alpha[3]);
}

TEST(BoxEffects, WindmillSailsTurnInTheVerticalPlane) {
    BoxLists lists;
    append_building_effects(lists, make_building(BuildingKind::Windmill, 0), 0.0f);
    // Sail 0 at angle 0 points along +x: arm blocks 1.25 apart, cloth 0.95 above the arm.
    EXPECT_FLOAT_EQ(lists.opaque[0].center_yaw[0], 40.0f + 6.5f + 1.25f);
    EXPECT_FLOAT_EQ(lists.opaque[0].center_yaw[1], 12.0f + 15.5f);
    EXPECT_FLOAT_EQ(lists.opaque[0].center_yaw[2], 92.2f);
    // Box 2 is the cloth. It is 2.5 out along the arm and 0.95 above it, so y 28.45, and slightly
    // further forward in z than the arm.
    const BoxInstIn& cloth = lists.opaque[2];  // after the arm block of j = 2
    EXPECT_TRUE(same_color(cloth, 0.95f, 0.92f, 0.84f));
    EXPECT_FLOAT_EQ(cloth.center_yaw[0], 40.0f + 6.5f + 2.5f);
    EXPECT_FLOAT_EQ(cloth.center_yaw[1], 12.0f + 15.5f + 0.95f);
    EXPECT_FLOAT_EQ(cloth.center_yaw[2], 92.35f);
    // Sail 1 a quarter turn on points straight up.
    const BoxInstIn& up = lists.opaque[11];
    EXPECT_NEAR(up.center_yaw[0], 46.5f, 1e-4f);
    EXPECT_NEAR(up.center_yaw[1], 27.5f + 1.25f, 1e-4f);
}

TEST(BoxEffects, CatapultArmRecoilsAndStoneReappears) {
    Catapult cat;
    cat.x = 150.0f;
    cat.y = 30.0f;
    cat.z = 160.0f;
    cat.recoil = 1.0f;
    std::vector<BoxInstIn> out;
    append_catapult(out, cat);
    // At recoil 1 there are nine boxes. The arm is the last of them.
    ASSERT_EQ(out.size(), 9u);  // frame, four wheels, two uprights, crossbar, arm: no stone
    const BoxInstIn& arm = out[8];
    EXPECT_FLOAT_EQ(arm.center_yaw[2], 160.0f + 0.55f * K);
    EXPECT_FLOAT_EQ(arm.center_yaw[1], 30.0f + 2.35f * K);
    EXPECT_FLOAT_EQ(arm.size_emissive[2], 1.90f * K);

    // The stone is present at recoil 0.19 and 0 and absent at 0.2 and 1, so the cut-off lies
    // between 0.19 and 0.2. When present, it is box 9, lies 1.2 K behind the machine's z, and has
    // emissive 0.9.
    for (float r : {0.19f, 0.0f}) {
        cat.recoil = r;
        out.clear();
        append_catapult(out, cat);
        ASSERT_EQ(out.size(), 10u) << r;
        EXPECT_FLOAT_EQ(out[9].center_yaw[2], 160.0f - 1.2f * K);
        EXPECT_EQ(out[9].size_emissive[3], 0.9f);
    }
    cat.recoil = 0.2f;
    out.clear();
    append_catapult(out, cat);
    EXPECT_EQ(out.size(), 9u);
}

TEST(BoxEffects, TradeCartBobsButItsWheelsStayDown) {
    TradeCart cart;
    cart.x = 100.0f;
    cart.y = 20.0f;
    cart.z = 100.0f;
    // Yaw pi turns the cart's local forward onto -z, so local offsets appear with their z sign
    // flipped.
    cart.yaw = std::numbers::pi_v<float>;  // driving toward -z
    cart.odometer = std::numbers::pi_v<float> / 2.0f;
    std::vector<BoxInstIn> out;
    append_trade_cart(out, cart);
    ASSERT_EQ(out.size(), 9u);  // bed, load, cover, four wheels, animal, its head
    // The bed rides 0.1 above its rest height at this odometer reading.
    EXPECT_NEAR(out[0].center_yaw[1], 20.1f + 0.58f * K, 1e-4f);
    EXPECT_NEAR(out[0].center_yaw[2], 100.0f + 0.35f * K, 1e-4f);
    // Boxes 3 to 6 are the wheels. Their height takes none of the bed's 0.1 bob.
    for (size_t i = 3; i < 7; ++i) EXPECT_FLOAT_EQ(out[i].center_yaw[1], 20.0f + 0.38f * K) << i;
    // The animal is 1.25 K toward -z, which is ahead in the driving direction.
    EXPECT_NEAR(out[7].center_yaw[2], 100.0f - 1.25f * K, 1e-4f);  // the animal pulls ahead
}

TEST(BoxEffects, ProjectilesPointAlongTheirFlight) {
    Projectile arrow;
    arrow.x = 5.0f;
    arrow.y = 6.0f;
    arrow.z = 7.0f;
    arrow.vx = 3.0f;
    arrow.vy = 2.0f;
    // The stone copies the arrow and then differs in the ballistic flag and in velocity: (0, 2,
    // -4) against the arrow's (3, 2, 0).
    Projectile stone = arrow;
    stone.ballistic = true;
    stone.vx = 0.0f;
    stone.vz = -4.0f;
    std::vector<BoxInstIn> out;
    append_projectile(out, arrow);
    append_projectile(out, stone);
    ASSERT_EQ(out.size(), 2u);
    // Yaw follows the horizontal velocity only. The arrow's +x flight gives pi/2 and the stone's
    // -z flight gives pi; vy plays no part in either.
    EXPECT_FLOAT_EQ(out[0].center_yaw[3], std::numbers::pi_v<float> / 2.0f);
    EXPECT_FLOAT_EQ(out[0].size_emissive[2], 1.45f);
    EXPECT_FLOAT_EQ(out[0].size_emissive[3], 0.7f);
    EXPECT_FLOAT_EQ(out[1].center_yaw[3], std::numbers::pi_v<float>);
    // The ballistic flag changes the shape and colour: a 1.25 wide orange box instead of a 1.45
    // long shaft.
    EXPECT_FLOAT_EQ(out[1].size_emissive[0], 1.25f);
    EXPECT_TRUE(same_color(out[1], 1.0f, 0.52f, 0.12f));
}

TEST(BoxEffects, RainAndSnowFallOverTheSettlement) {
    std::vector<BoxInstIn> out;
    append_weather(out, Weather::Sunny, 5.0f);
    EXPECT_TRUE(out.empty());
    // An enum value outside the named weathers yields no boxes rather than a default pattern.
    append_weather(out, static_cast<Weather>(7), 5.0f);
    EXPECT_TRUE(out.empty());

    for (Weather w : {Weather::Rain, Weather::Snow}) {
        for (float t : {0.0f, 2.5f, 977.0f}) {
            out.clear();
            append_weather(out, w, t);
            ASSERT_EQ(out.size(), 75u);
            for (const auto& b : out) {
                // Drops stay within x and z 124..260 (the centre 192 plus or minus 68). Only x has
                // 1.4 of slack. Heights lie in (14, 56], which is the 56 top less the 42 fall
                // range.
                EXPECT_GE(b.center_yaw[0], 124.0f - 1.4f);
                EXPECT_LE(b.center_yaw[0], 260.0f + 1.4f);
                EXPECT_GE(b.center_yaw[2], 124.0f);
                EXPECT_LE(b.center_yaw[2], 260.0f);
                EXPECT_GT(b.center_yaw[1], 14.0f);
                EXPECT_LE(b.center_yaw[1], 56.0f);
                // Alpha and box height are the only checks that tell the two weathers apart: rain
                // is 0.45 alpha and 1.85 tall, snow is 0.82 alpha and 0.45 tall.
                EXPECT_EQ(b.color_alpha[3], w == Weather::Rain ? 0.45f : 0.82f);
                EXPECT_EQ(b.size_emissive[1], w == Weather::Rain ? 1.85f : 0.45f);
            }
        }
    }
    // Drop k at t = 0 sits at its column's formula values.
    out.clear();
    append_weather(out, Weather::Rain, 0.0f);
    // Drop 10 at t 0: its x is 192 + 68 sin(371.7), its z is 192 + 68 cos(539.1), and its height
    // is 56 - 12.6 = 43.4.
    EXPECT_FLOAT_EQ(out[10].center_yaw[0], 192.0f + 68.0f * std::sin(37.17f * 10.0f));
    EXPECT_FLOAT_EQ(out[10].center_yaw[2], 192.0f + 68.0f * std::cos(53.91f * 10.0f));
    EXPECT_FLOAT_EQ(out[10].center_yaw[1], 56.0f - 42.0f * 0.3f);
}

TEST(BoxEffects, ParticlesShrinkWithAgeToAFloor) {
    Particle p;
    p.size = 0.5f;
    p.color[0] = 0.4f;
    p.max_life = 2.0f;
    struct Case {
        float life, max_life, edge;
    };
    // These edges fit size times 1.6 times life/max_life, clamped to [0.32, 1.6]. Half-way gives
    // 0.5 × 0.8 = 0.4. Life 0.01 of 2 would give 0.004 but floors to 0.16. Life beyond max_life
    // caps at 0.8.
    const Case cases[] = {
        {2.0f, 2.0f, 0.8f},   // newborn: 1.6 x size
        {1.0f, 2.0f, 0.4f},   // half-way
        {0.01f, 2.0f, 0.16f}, // near its end: 0.32 x size
        {5.0f, 2.0f, 0.8f},   // never larger than at birth
        {0.0f, 0.0f, 0.16f},  // no lifetime at all: the smallest size, not NaN
    };
    for (const Case& c : cases) {
        p.life = c.life;
        p.max_life = c.max_life;
        std::vector<BoxInstIn> out;
        append_particle(out, p);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_FLOAT_EQ(out[0].size_emissive[0], c.edge) << c.life << "/" << c.max_life;
        // Emissive 0.75 and the particle's own red channel pass through unchanged.
        EXPECT_EQ(out[0].size_emissive[3], 0.75f);
        EXPECT_EQ(out[0].color_alpha[0], 0.4f);
    }
}

std::vector<BlueprintVoxel> numbered_blueprint(int n) {
    std::vector<BlueprintVoxel> bp;
    // dx equals the voxel's index, so the dx of a sampled cell reveals which source voxel it came
    // from.
    for (int i = 0; i < n; ++i) bp.push_back({i, i / 10, -i, VoxelType::Air});
    return bp;
}

TEST(BoxEffects, GhostSamplesLargeBlueprints) {
    struct Case {
        int voxels;
        size_t cubes;
        int step;
    };
    // The stride is max(1, n / 160) and the cell count is n divided by the stride, rounded up. For
    // 639 voxels the stride is 3, giving 213 cells. For 5000 it is 31, giving 161 full strides
    // plus 9 left over, so 162 cells.
    const Case cases[] = {{0, 0, 1}, {1, 1, 1}, {159, 159, 1}, {319, 319, 1}, {320, 160, 2}, {480, 160, 3},
                          {639, 213, 3}, {5000, 162, 31}};
    for (const Case& c : cases) {
        std::vector<GhostCell> cells;
        sample_ghost_cells(cells, numbered_blueprint(c.voxels));
        ASSERT_EQ(cells.size(), c.cubes) << c.voxels;
        EXPECT_LE(cells.size(), 319u);
        // Cell i comes from voxel i × step. Sampling starts at the first voxel and takes every
        // step-th one.
        for (size_t i = 0; i < cells.size(); ++i) EXPECT_EQ(cells[i].dx, static_cast<int>(i) * c.step);
    }
}

TEST(BoxEffects, GhostStandsOneLayerAboveTheGroundAndTurnsRedWhenInvalid) {
    const std::vector<GhostCell> cells = {{0, 0, 0}, {3, 2, 4}};
    for (bool valid : {true, false}) {
        // A Storage preview at (93, 14, 194), drawn once valid and once invalid.
        PlacementPreview pv{93, 14, 194, BuildingKind::Storage, valid};
        std::vector<BoxInstIn> out;
        append_ghost(out, pv, cells);
        ASSERT_EQ(out.size(), 3u);
        const BoxInstIn& slab = out[0];
        // The slab is 15 by 13 and centred on the footprint: 93 + 7.5 = 100.5 and 194 + 6.5 =
        // 200.5. Its y is one layer up plus half its 0.16 thickness: 14 + 1 + 0.08.
        EXPECT_FLOAT_EQ(slab.center_yaw[0], 100.5f);
        EXPECT_FLOAT_EQ(slab.center_yaw[1], 15.08f);
        EXPECT_FLOAT_EQ(slab.center_yaw[2], 200.5f);
        EXPECT_EQ(slab.size_emissive[0], 15.0f);
        EXPECT_EQ(slab.size_emissive[1], 0.16f);
        EXPECT_EQ(slab.size_emissive[2], 13.0f);
        EXPECT_EQ(slab.color_alpha[3], 0.35f);
        // Cell (3, 2, 4) lands at the preview plus its offset plus 0.5 in x and z and 1.5 in y:
        // 96.5, 17.5 and 198.5. That is one layer above the ground, at a voxel centre.
        EXPECT_FLOAT_EQ(out[2].center_yaw[0], 96.5f);
        EXPECT_FLOAT_EQ(out[2].center_yaw[1], 17.5f);
        EXPECT_FLOAT_EQ(out[2].center_yaw[2], 198.5f);
        EXPECT_EQ(out[2].size_emissive[0], 0.98f);
        EXPECT_EQ(out[2].color_alpha[3], 0.34f);
        for (const auto& b : out) {
            if (valid) {
                // The validity flag recolours every box, the slab included.
                EXPECT_TRUE(same_color(b, 0.22f, 0.86f, 0.42f));
            } else {
                EXPECT_TRUE(same_color(b, 0.94f, 0.24f, 0.24f));
            }
        }
    }
}

// The whole frame: every step lands in its list in the fixed order.
TEST(BoxEffects, BuildBoxListsKeepsTheStepOrder) {
    GameState game;
    Villager v;
    v.id = 1;
    game.villagers.push_back(v);
    game.selection = {1};
    // A default Threat, whose wolf flag the test expects to be off, so it draws as the four-box
    // raider.
    Threat raider;
    game.threats.push_back(raider);
    game.buildings.push_back(make_building(BuildingKind::Campfire, 2));
    // The unfinished second campfire adds no flames or smoke. Only the first one's four flames and
    // three puffs appear.
    game.buildings.push_back(make_building(BuildingKind::Campfire, 3, false));
    game.catapults.push_back(Catapult{});
    game.trade_carts.push_back(TradeCart{});
    Projectile arrow;
    game.projectiles.push_back(arrow);
    Particle debris;
    debris.color[0] = 0.123f;
    // life equal to max_life makes the debris newborn.
    debris.life = debris.max_life = 1.0f;
    game.particles.push_back(debris);
    game.weather = Weather::Snow;
    const PlacementPreview pv{50, 10, 60, BuildingKind::Road, false};
    const auto road = building_blueprint(BuildingKind::Road);
    ASSERT_FALSE(road.empty());
    // Repeats the ghost sampling rule: the stride is max(1, n / 160), and the count is n over the
    // stride, rounded up.
    const size_t ghost_cubes = road.size() / std::max<size_t>(1, road.size() / 160) +
                               (road.size() % std::max<size_t>(1, road.size() / 160) ? 1 : 0);

    BoxLists lists;
    // Building twice into the same lists checks that the second frame gives identical results,
    // including the ghost.
    for (int frame = 0; frame < 2; ++frame) {  // the second frame draws the ghost from the cache
        build_box_lists(lists, game, &pv, 0.5f);
        // opaque: villager 15, raider 4, flames 4, catapult 10, cart 9, arrow 1, particle 1
        const auto& o = lists.opaque;
        // The opaque order is villager 0..14, raider 15..18, flames 19..22, catapult 23..32, cart
        // 33..41, arrow 42, particle 43.
        ASSERT_EQ(o.size(), 15u + 4u + 4u + 10u + 9u + 1u + 1u);
        EXPECT_TRUE(same_color(o[15], 0.68f, 0.16f, 0.18f));   // raider torso
        EXPECT_EQ(o[19].size_emissive[3], 1.35f);              // first flame
        EXPECT_TRUE(same_color(o[23], 0.54f, 0.34f, 0.16f));   // catapult frame
        EXPECT_TRUE(same_color(o[33], 0.62f, 0.40f, 0.20f));   // cart bed
        EXPECT_TRUE(same_color(o[42], 0.98f, 0.84f, 0.30f));   // arrow
        EXPECT_EQ(o[43].color_alpha[0], 0.123f);               // particle last
        // translucent: marker, 3 puffs, 75 flakes, the ghost slab and cubes
        const auto& a = lists.translucent;
        // The translucent order is marker 0, puffs 1..3, snowflakes 4..78, slab 79, then the ghost
        // cubes from 80.
        ASSERT_EQ(a.size(), 1u + 3u + 75u + 1u + ghost_cubes);
        EXPECT_EQ(a[0].color_alpha[3], 0.55f);
        EXPECT_TRUE(same_color(a[1], 0.86f, 0.88f, 0.92f));
        EXPECT_EQ(a[4].color_alpha[3], 0.82f);
        EXPECT_EQ(a[79].size_emissive[0], 7.0f);
        EXPECT_TRUE(same_color(a[80], 0.94f, 0.24f, 0.24f));
        // The first ghost cube comes from road[0], because sampling starts at the first voxel.
        EXPECT_FLOAT_EQ(a[80].center_yaw[0], 50.0f + static_cast<float>(road[0].dx) + 0.5f);
        EXPECT_FLOAT_EQ(a[80].center_yaw[1], 10.0f + static_cast<float>(road[0].dy) + 1.5f);
    }

    // A kind byte past the table draws no ghost instead of reading past it.
    const PlacementPreview bad{50, 10, 60, static_cast<BuildingKind>(200), true};
    build_box_lists(lists, game, &bad, 0.5f);
    // 79 is marker, puffs and flakes, with neither a slab nor any cubes.
    EXPECT_EQ(lists.translucent.size(), 79u);
}

}  // namespace
}  // namespace thornmere
