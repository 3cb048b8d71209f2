// Villagers and threats as boxes: placement in the figure frame, the job outfits, the
// Knight's horse and the selection marker.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "renderer/box_build.hpp"
#include "sim/game_state.hpp"

namespace thornmere {
namespace {

constexpr float K = FIGURE_SCALE;

// The villager sits at (100, 20, 50). Skin and hair get distinct colours so hands and hair boxes
// can be counted by colour.
Villager make_villager(Job job, float phase = 0.0f, bool working = false, CarryKind carry = CarryKind::Nothing) {
    Villager v;
    v.id = 7;
    v.x = 100.0f;
    v.y = 20.0f;
    v.z = 50.0f;
    v.job = job;
    v.anim_phase = phase;
    v.working = working;
    v.carry_kind = carry;
    v.skin_color[0] = 0.9f;
    v.skin_color[1] = 0.7f;
    v.skin_color[2] = 0.6f;
    v.hair_color[0] = 0.3f;
    v.hair_color[1] = 0.2f;
    v.hair_color[2] = 0.1f;
    return v;
}

// Each call starts from fresh lists, so counts never carry over between cases.
BoxLists boxes_of(const Villager& v, bool selected = false) {
    BoxLists lists;
    append_villager(lists, v, selected);
    return lists;
}

bool same_color(const BoxInstIn& b, float r, float g, float bl) {
    return b.color_alpha[0] == r && b.color_alpha[1] == g && b.color_alpha[2] == bl;
}

// Counts boxes whose red, green and blue exactly match, ignoring alpha.
size_t count_color(const std::vector<BoxInstIn>& list, float r, float g, float b) {
    size_t n = 0;
    for (const auto& box : list) n += same_color(box, r, g, b) ? 1 : 0;
    return n;
}

// The shader's rotation of a box corner about +Y.
void rot_y(float x, float z, float yaw, float& ox, float& oz) {
    // Rotates (x, z) by yaw with z' = -x sin + z cos. For example, yaw pi/2 turns +x, that is (1,
    // 0), into (0, -1).
    const float c = std::cos(yaw), s = std::sin(yaw);
    ox = x * c + z * s;
    oz = -x * s + z * c;
}

TEST(BoxFigures, StandingVillagerRestsOnItsLegsWithHandsAtItsSides) {
    const Villager v = make_villager(Job::Free);
    const BoxLists lists = boxes_of(v);
    ASSERT_TRUE(lists.translucent.empty());
    // Two legs, eight body and face boxes, three of hair, two hands; no tool while idle.
    ASSERT_EQ(lists.opaque.size(), 15u);
    for (const auto& b : lists.opaque) {
        EXPECT_EQ(b.color_alpha[3], 1.0f);
        EXPECT_EQ(b.center_yaw[3], 0.0f);
    }
    const BoxInstIn& left_leg = lists.opaque[0];
    // The left leg is 0.22 K toward -x, and its centre is 0.16 K up, so it rests on the figure's
    // y.
    EXPECT_FLOAT_EQ(left_leg.center_yaw[0], 100.0f - 0.22f * K);
    EXPECT_FLOAT_EQ(left_leg.center_yaw[1], 20.0f + 0.16f * K);
    EXPECT_FLOAT_EQ(left_leg.center_yaw[2], 50.0f);
    EXPECT_FLOAT_EQ(lists.opaque[1].center_yaw[2], 50.0f);
    const BoxInstIn& tunic = lists.opaque[2];  // bob 0
    EXPECT_FLOAT_EQ(tunic.center_yaw[1], 20.0f + 0.66f * K);
    EXPECT_TRUE(same_color(tunic, 0.34f, 0.62f, 0.44f));
    EXPECT_FLOAT_EQ(tunic.size_emissive[0], 0.74f * K);
    for (size_t i : {13u, 14u}) {
        const BoxInstIn& hand = lists.opaque[i];
        // Idle hands hang 0.2 K forward and 0.58 K to each side at a height of 0.64 K, in the skin
        // colour.
        EXPECT_FLOAT_EQ(hand.center_yaw[2], 50.0f + 0.2f * K) << i;
        EXPECT_FLOAT_EQ(hand.center_yaw[1], 20.0f + 0.64f * K) << i;
        EXPECT_FLOAT_EQ(hand.size_emissive[1], 0.26f * K) << i;
        EXPECT_TRUE(same_color(hand, 0.9f, 0.7f, 0.6f)) << i;
    }
    EXPECT_FLOAT_EQ(lists.opaque[13].center_yaw[0], 100.0f + 0.58f * K);
    EXPECT_FLOAT_EQ(lists.opaque[14].center_yaw[0], 100.0f - 0.58f * K);
}

// A part's corner placed by the CPU (centre + the shader's turn of the scaled corner) must be
// the corner obtained by turning the figure-space corner about the figure's position.
TEST(BoxFigures, PartsTurnWithTheFigureAsTheShaderTurnsCorners) {
    for (float facing : {0.0f, 0.7f, -2.4f, 3.1f}) {
        // A working Guard at phase 1.1, so the figure is posed rather than standing still.
        Villager v = make_villager(Job::Guard, 1.1f, true);
        v.facing = facing;
        const BoxLists lists = boxes_of(v);
        Villager ahead = v;
        ahead.facing = 0.0f;
        // With facing 0, each box's centre minus the position is its figure-space offset.
        const BoxLists local = boxes_of(ahead);  // figure-space layout, offset by the position
        ASSERT_EQ(lists.opaque.size(), local.opaque.size());
        for (size_t i = 0; i < lists.opaque.size(); ++i) {
            const BoxInstIn& b = lists.opaque[i];
            EXPECT_FLOAT_EQ(b.center_yaw[3], facing);
            // The half-size corner (+x, -z) of the box. Any corner would do, because the check is
            // linear in it.
            const float hx = 0.5f * b.size_emissive[0], hz = -0.5f * b.size_emissive[2];
            float wx, wz;
            rot_y(hx, hz, b.center_yaw[3], wx, wz);
            const float cpu_x = b.center_yaw[0] + wx, cpu_z = b.center_yaw[2] + wz;
            float ex, ez;
            // The expected world corner is the figure-space offset plus the corner, turned by the
            // facing about the figure's position.
            rot_y(local.opaque[i].center_yaw[0] - v.x + hx, local.opaque[i].center_yaw[2] - v.z + hz, facing, ex, ez);
            EXPECT_NEAR(cpu_x, v.x + ex, 1e-4f) << "facing " << facing << " box " << i;
            EXPECT_NEAR(cpu_z, v.z + ez, 1e-4f) << "facing " << facing << " box " << i;
            // Turning about +Y never changes a box's height.
            EXPECT_EQ(b.center_yaw[1], local.opaque[i].center_yaw[1]);
        }
    }
}

TEST(BoxFigures, OutfitsToolsAndCarriedGoodsByJob) {
    struct Case {
        Job job;
        bool working;
        CarryKind carry;
        size_t boxes;
        size_t tool_handles;
        size_t carried;
    };
    // Tool handles and carried goods are counted by their exact colours. Carrying replaces the
    // tool, so a woodcutter holding wood has 16 boxes and no handle. A Guard's 17 boxes hold no
    // handle-coloured box.
    const Case cases[] = {
        {Job::Woodcutter, false, CarryKind::Nothing, 17, 1, 0},
        {Job::Woodcutter, true, CarryKind::Nothing, 17, 1, 0},
        {Job::Woodcutter, true, CarryKind::Wood, 16, 0, 1},
        {Job::Miner, false, CarryKind::Nothing, 17, 1, 0},
        {Job::Free, false, CarryKind::Nothing, 15, 0, 0},
        {Job::Free, true, CarryKind::Nothing, 17, 1, 0},
        {Job::Farmer, true, CarryKind::Water, 16, 0, 1},
        {Job::Guard, false, CarryKind::Nothing, 17, 0, 0},  // helmet + crest, blade, shield, emblem
        {Job::Guard, false, CarryKind::Food, 15, 0, 1},     // goods replace the weapons
        {Job::Archer, false, CarryKind::Nothing, 15, 0, 0},
        {Job::Healer, false, CarryKind::Nothing, 17, 0, 0},
        {Job::Knight, false, CarryKind::Nothing, 24, 0, 0},
    };
    for (const Case& c : cases) {
        const Villager v = make_villager(c.job, 0.5f, c.working, c.carry);
        const auto& list = boxes_of(v).opaque;
        const auto name = fmt_job(c.job);
        EXPECT_EQ(list.size(), c.boxes) << name;
        EXPECT_EQ(count_color(list, 0.52f, 0.32f, 0.16f), c.tool_handles) << name;
        const size_t carried = count_color(list, 0.55f, 0.34f, 0.16f) + count_color(list, 0.72f, 0.74f, 0.76f) +
                               count_color(list, 0.88f, 0.18f, 0.24f) + count_color(list, 0.24f, 0.68f, 0.92f);
        EXPECT_EQ(carried, c.carried) << name;
    }
    // Head tops: the Captain's gold helmet, the Archer's hood and drape, hair for the rest.
    EXPECT_EQ(count_color(boxes_of(make_villager(Job::Captain)).opaque, 0.95f, 0.78f, 0.20f), 2u);  // helmet, emblem
    EXPECT_EQ(count_color(boxes_of(make_villager(Job::Archer)).opaque, 0.14f, 0.46f, 0.24f), 2u);
    // The Miner shows three boxes in make_villager's hair colour.
    EXPECT_EQ(count_color(boxes_of(make_villager(Job::Miner)).opaque, 0.3f, 0.2f, 0.1f), 3u);
    // The Healer's orb glows.
    const auto healer = boxes_of(make_villager(Job::Healer)).opaque;
    // The orb is the last opaque box and glows with emissive 0.9.
    EXPECT_TRUE(same_color(healer.back(), 0.32f, 0.94f, 0.68f));
    EXPECT_EQ(healer.back().size_emissive[3], 0.9f);
}

TEST(BoxFigures, WorkingToolSwingsForwardAndUp) {
    const float phase = 1.2f;
    const float s = std::sin(phase);
    const Villager v = make_villager(Job::Builder, phase, true);
    const auto list = boxes_of(v).opaque;
    ASSERT_EQ(list.size(), 17u);
    // The body bob is 0.14 × |sin phase|. It is added to heights outside the K scaling, while
    // reach and lift are scaled.
    const float bob = 0.14f * std::fabs(s);
    const float reach = 0.2f + 0.75f * (0.28f * s) + 0.55f * (0.45f * s);
    const float lift = 0.64f + 0.42f * (0.45f * s);
    const BoxInstIn& hand = list[13];
    EXPECT_NEAR(hand.center_yaw[2], 50.0f + reach * K, 1e-4f);
    EXPECT_NEAR(hand.center_yaw[1], 20.0f + bob + lift * K, 1e-4f);
    const BoxInstIn& head = list[16];
    // The tool head is 0.2 further forward and 0.54 higher than the hand, in figure units.
    EXPECT_NEAR(head.center_yaw[2], 50.0f + (reach + 0.2f) * K, 1e-4f);
    EXPECT_NEAR(head.center_yaw[1], 20.0f + bob + (lift + 0.54f) * K, 1e-4f);
    // Legs stay on the ground (no bob) and swing in opposite directions.
    EXPECT_FLOAT_EQ(list[0].center_yaw[1], 20.0f + 0.16f * K);
    // The legs take no bob. Their z offsets mirror each other, and at phase 1.2 (positive sine)
    // the left leg is ahead.
    EXPECT_NEAR(list[0].center_yaw[2] - 50.0f, -(list[1].center_yaw[2] - 50.0f), 1e-5f);
    EXPECT_GT(list[0].center_yaw[2], 50.0f);
}

TEST(BoxFigures, KnightRidesAHorseAndSitsHigher) {
    const float phase = 0.9f;
    const auto knight = boxes_of(make_villager(Job::Knight, phase)).opaque;
    const auto walker = boxes_of(make_villager(Job::Guard, phase)).opaque;
    // Nine horse boxes in place of the two legs, so the tunic is box 9 (box 2 for a walker).
    EXPECT_TRUE(same_color(knight[0], 0.48f, 0.28f, 0.14f));
    EXPECT_TRUE(same_color(knight[1], 0.16f, 0.44f, 0.86f));
    EXPECT_TRUE(same_color(knight[9], 0.24f, 0.48f, 0.94f));
    // The tunic is box 9 on the Knight and box 2 on the walker. Their heights differ by the saddle
    // rise, 1.8275.
    EXPECT_NEAR(knight[9].center_yaw[1] - walker[2].center_yaw[1], 1.8275f, 1e-4f);
    // Hooves stand on the ground without the bob; diagonal pairs step together.
    const float swing = 0.28f * std::sin(phase);
    for (size_t i = 5; i < 9; ++i) {
        EXPECT_FLOAT_EQ(knight[i].center_yaw[1], 20.0f + 0.26f * K) << i;
        EXPECT_FLOAT_EQ(knight[i].size_emissive[1], 0.52f * K) << i;
    }
    // Hooves 5 and 8 share the +swing, and hoof 6 takes the -swing. Each stays at 0.26 K height
    // with no bob.
    EXPECT_NEAR(knight[5].center_yaw[2], 50.0f + (0.46f + swing * 0.55f) * K, 1e-4f);
    EXPECT_NEAR(knight[8].center_yaw[2], 50.0f + (-0.46f + swing * 0.55f) * K, 1e-4f);
    EXPECT_NEAR(knight[6].center_yaw[2], 50.0f + (0.46f - swing * 0.55f) * K, 1e-4f);
    // The Knight's blade is the long one.
    EXPECT_FLOAT_EQ(knight[21].size_emissive[1], 1.45f * K);
    EXPECT_FLOAT_EQ(walker[14].size_emissive[1], 0.85f * K);
}

TEST(BoxFigures, SelectedVillagerGetsOneTranslucentMarkerOnTheGround) {
    const Villager v = make_villager(Job::Farmer, 1.3f);
    const BoxLists selected = boxes_of(v, true);
    const BoxLists plain = boxes_of(v, false);
    EXPECT_TRUE(plain.translucent.empty());
    ASSERT_EQ(selected.translucent.size(), 1u);
    // Selection adds only the translucent marker and leaves the opaque figure unchanged.
    EXPECT_EQ(selected.opaque.size(), plain.opaque.size());
    const BoxInstIn& m = selected.translucent[0];
    // The marker sits at a fixed 0.12 above the figure's y, ignoring the bob at phase 1.3.
    EXPECT_FLOAT_EQ(m.center_yaw[1], 20.12f);  // no bob
    EXPECT_FLOAT_EQ(m.center_yaw[0], 100.0f);
    EXPECT_FLOAT_EQ(m.size_emissive[0], 1.55f * K);
    EXPECT_FLOAT_EQ(m.size_emissive[1], 0.08f * K);
    EXPECT_TRUE(same_color(m, 0.25f, 0.92f, 0.42f));
    EXPECT_EQ(m.color_alpha[3], 0.55f);
}

TEST(BoxFigures, WolvesAndRaiders) {
    Threat wolf;
    wolf.x = 30.0f;
    wolf.y = 10.0f;
    wolf.z = 40.0f;
    wolf.wolf = true;
    wolf.anim_phase = 2.0f;
    std::vector<BoxInstIn> out;
    append_threat(out, wolf);
    ASSERT_EQ(out.size(), 6u);
    // The wolf's bob is 0.14 × |sin 2|, added before the scaled 0.55 K body height.
    const float base = 10.0f + 0.14f * std::fabs(std::sin(2.0f));
    EXPECT_FLOAT_EQ(out[0].center_yaw[1], base + 0.55f * K);
    EXPECT_EQ(out[4].size_emissive[3], 0.8f);
    EXPECT_EQ(out[5].size_emissive[3], 0.8f);
    // The eyes sit on the head's front face.
    const float head_front = out[1].center_yaw[2] + 0.5f * out[1].size_emissive[2];
    // The eye box straddles the plane of the head's front face, so it shows on that face.
    EXPECT_LT(out[4].center_yaw[2] - 0.5f * out[4].size_emissive[2], head_front);
    EXPECT_GT(out[4].center_yaw[2] + 0.5f * out[4].size_emissive[2], head_front);

    Threat raider = wolf;
    raider.wolf = false;
    raider.raider = false;  // still a raider figure: only the wolf flag picks the model
    out.clear();
    append_threat(out, raider);
    // With the wolf flag off, the figure is the four-box raider whatever the raider flag says. Box
    // 2 glows at 0.9.
    ASSERT_EQ(out.size(), 4u);
    EXPECT_TRUE(same_color(out[0], 0.68f, 0.16f, 0.18f));
    EXPECT_EQ(out[2].size_emissive[3], 0.9f);
}

TEST(BoxFigures, ListsFollowTheGameState) {
    GameState game;
    BoxLists lists;
    build_box_lists(lists, game, nullptr, 0.0f);
    EXPECT_TRUE(lists.opaque.empty());
    // An empty game allocates nothing, so capacity stays 0.
    EXPECT_EQ(lists.opaque.capacity(), 0u);
    EXPECT_TRUE(lists.translucent.empty());

    for (uint32_t id : {3u, 4u, 5u}) {
        Villager v = make_villager(Job::Free);
        v.id = id;
        v.x = 10.0f * static_cast<float>(id);
        game.villagers.push_back(v);
    }
    // Id 99 matches no villager and adds no marker. Markers follow the villager list, so they come
    // out as 3 then 5.
    game.selection = {5u, 99u, 3u};
    Threat wolf;
    wolf.wolf = true;
    game.threats.push_back(wolf);
    build_box_lists(lists, game, nullptr, 0.0f);
    // Capacity of at least 66 (18 per villager plus 12) is expected up front, more than the 51
    // boxes actually produced.
    EXPECT_GE(lists.opaque.capacity(), 3u * 18u + 12u);
    ASSERT_EQ(lists.opaque.size(), 3u * 15u + 6u);
    ASSERT_EQ(lists.translucent.size(), 2u);
    EXPECT_FLOAT_EQ(lists.translucent[0].center_yaw[0], 30.0f);  // villagers' order, not the selection's
    EXPECT_FLOAT_EQ(lists.translucent[1].center_yaw[0], 50.0f);
    // Box 15 is villager 4's left leg, 0.22 K left of its x of 40.
    EXPECT_FLOAT_EQ(lists.opaque[15].center_yaw[0] + 0.22f * K, 40.0f);
    // Box 45, the wolf's first box, is at x 0, after all three villagers.
    EXPECT_EQ(lists.opaque[45].center_yaw[0], 0.0f);  // the wolf follows the villagers

    // Rebuilding starts from empty.
    build_box_lists(lists, game, nullptr, 0.0f);
    // A second build over the same lists gives the same 51 and 2, not doubled counts.
    EXPECT_EQ(lists.opaque.size(), 51u);
    EXPECT_EQ(lists.translucent.size(), 2u);

    // Storage is kept from a busier frame; the lists themselves restart empty.
    game.villagers.clear();
    game.threats.clear();
    build_box_lists(lists, game, nullptr, 0.0f);
    EXPECT_TRUE(lists.opaque.empty());
    EXPECT_TRUE(lists.translucent.empty());
    // Clearing the game empties the lists but keeps the earlier capacity for the next frame.
    EXPECT_GE(lists.opaque.capacity(), 3u * 18u + 12u);
}

}  // namespace
}  // namespace thornmere
