// Villagers and threats as boxes.

#include <array>
#include <cmath>
#include <cstddef>

#include "renderer/box_build.hpp"

namespace thornmere {

namespace {

// Builds villagers and threats from boxes placed in each entity's FigureFrame, animated from one
// phase value per entity. A villager is drawn in this order: a horse or two legs, then body and
// face, headgear by job, two hands, and finally either the load it carries or its tool and job
// gear. The selection marker goes to the translucent list and every other part to the opaque list.
// Colour lookups by job and by carry kind check their bounds, so an unexpected value falls back or
// draws nothing.
constexpr std::array<BoxColor, JOB_COUNT> JOB_TUNIC = {{
    {0.34f, 0.62f, 0.44f},  // Free
    {0.68f, 0.36f, 0.22f},  // Woodcutter
    {0.28f, 0.64f, 0.34f},  // Forager
    {0.46f, 0.48f, 0.56f},  // Miner
    {0.84f, 0.62f, 0.22f},  // Builder
    {0.86f, 0.74f, 0.26f},  // Farmer
    {0.18f, 0.42f, 0.85f},  // Guard
    {0.16f, 0.54f, 0.30f},  // Archer
    {0.24f, 0.48f, 0.94f},  // Knight
    {0.82f, 0.62f, 0.14f},  // Captain
    {0.92f, 0.95f, 0.96f},  // Healer
}};

// This table is indexed directly by the CarryKind value, and that index is checked against these
// four entries before use.
constexpr std::array<BoxColor, 4> CARRY_COLOR = {{
    {0.55f, 0.34f, 0.16f},  // Wood
    {0.72f, 0.74f, 0.76f},  // Stone
    {0.88f, 0.18f, 0.24f},  // Food
    {0.24f, 0.68f, 0.92f},  // Water
}};

constexpr BoxColor MARKER{0.25f, 0.92f, 0.42f};
constexpr BoxColor HORSE{0.48f, 0.28f, 0.14f};
constexpr BoxColor HORSE_DARK{0.22f, 0.14f, 0.08f};
constexpr BoxColor BLANKET{0.16f, 0.44f, 0.86f};
constexpr BoxColor LEG{0.22f, 0.14f, 0.10f};
constexpr BoxColor BELT{0.26f, 0.22f, 0.20f};
constexpr BoxColor BUCKLE{0.95f, 0.78f, 0.22f};
constexpr BoxColor EYE{0.10f, 0.10f, 0.14f};
constexpr BoxColor CHEEK{0.95f, 0.62f, 0.58f};
constexpr BoxColor STEEL_HELM{0.72f, 0.75f, 0.80f};
constexpr BoxColor BLUE_CREST{0.18f, 0.48f, 0.92f};
constexpr BoxColor GOLD_HELM{0.95f, 0.78f, 0.20f};
constexpr BoxColor RED_CREST{0.92f, 0.22f, 0.20f};
constexpr BoxColor HOOD{0.14f, 0.46f, 0.24f};
constexpr BoxColor HANDLE{0.52f, 0.32f, 0.16f};
constexpr BoxColor TOOL_HEAD{0.72f, 0.76f, 0.82f};
constexpr BoxColor BLADE{0.82f, 0.86f, 0.92f};
constexpr BoxColor SHIELD{0.16f, 0.44f, 0.86f};
constexpr BoxColor EMBLEM{0.95f, 0.78f, 0.20f};
constexpr BoxColor BOW{0.58f, 0.36f, 0.16f};
constexpr BoxColor STAFF{0.58f, 0.38f, 0.18f};
constexpr BoxColor ORB{0.32f, 0.94f, 0.68f};

// Converts a villager's three-float colour array into a BoxColor.
BoxColor rgb(const float (&c)[3]) { return {c[0], c[1], c[2]}; }

// A job byte outside the table (only possible from a damaged record) dresses as Free.
BoxColor tunic_color(Job job) {
    const auto i = static_cast<size_t>(job);
    return i < JOB_TUNIC.size() ? JOB_TUNIC[i] : JOB_TUNIC[0];
}

// Woodcutters, miners and builders always hold a tool. Free villagers, foragers and farmers hold
// one only while working, and every other job never does.
bool carries_tool(Job job, bool working) {
    switch (job) {
        case Job::Woodcutter:
        case Job::Miner:
        case Job::Builder:
            return true;
        case Job::Free:
        case Job::Forager:
        case Job::Farmer:
            return working;
        default:
            return false;
    }
}

}  // namespace

void append_villager(BoxLists& lists, const Villager& v, bool selected) {
    auto& out = lists.opaque;
    // One sine drives all motion. Legs swing by up to 0.28 and the arms work by up to 0.45, but
    // only while working. The body bob, 0 to 0.14, peaks twice per cycle because of the fabs.
    const float s = std::sin(v.anim_phase);
    const float swing = 0.28f * s;
    const float work = v.working ? 0.45f * s : 0.0f;
    const float bob = 0.14f * std::fabs(s);
    const FigureFrame fr(v.x, v.z, v.facing);

    if (selected) {
        // The marker is a flat plate scaled by FIGURE_SCALE, drawn at alpha 0.55 into the
        // translucent list.
        push_box(lists.translucent, v.x, v.y + 0.12f, v.z, 0.0f, 1.55f * FIGURE_SCALE, 0.08f * FIGURE_SCALE,
                 1.55f * FIGURE_SCALE, 0.0f, MARKER, 0.55f);
    }

    // base is the height from which body parts are placed. For knights it is raised further by the
    // horse.
    float base = v.y + bob;
    if (v.job == Job::Knight) {
        fr.part(out, 0.0f, 0.0f, base, 0.72f, 0.74f, 0.56f, 1.35f, HORSE);
        fr.part(out, 0.0f, -0.02f, base, 0.78f, 0.80f, 0.32f, 0.72f, BLANKET);
        fr.part(out, 0.0f, 0.62f, base, 1.18f, 0.42f, 0.56f, 0.44f, HORSE);
        fr.part(out, 0.0f, 0.88f, base, 1.38f, 0.44f, 0.38f, 0.58f, HORSE);
        fr.part(out, 0.0f, 0.50f, base, 1.48f, 0.16f, 0.48f, 0.20f, HORSE_DARK);
        // Diagonal pairs swing together.
        constexpr float HORSE_LEGS[4][3] = {
            {-0.26f, 0.46f, 1.0f}, {0.26f, 0.46f, -1.0f}, {-0.26f, -0.46f, -1.0f}, {0.26f, -0.46f, 1.0f}};
        for (const auto& leg : HORSE_LEGS) {
            // Hooves use v.y rather than base, so they stay on the ground while the body bobs. The
            // sign in leg[2] decides which diagonal pair swings forward.
            fr.part(out, leg[0], leg[1] + leg[2] * swing * 0.55f, v.y, 0.26f, 0.20f, 0.52f, 0.22f, HORSE_DARK);
        }
        // The rider starts 0.85 figure units higher, so the body sits on the horse.
        base += 0.85f * FIGURE_SCALE;
    } else {
        // The two legs swing in opposite directions, by up to 0.18 (0.65 x 0.28).
        fr.part(out, -0.22f, 0.65f * swing, v.y, 0.16f, 0.28f, 0.30f, 0.36f, LEG);
        fr.part(out, 0.22f, -0.65f * swing, v.y, 0.16f, 0.28f, 0.30f, 0.36f, LEG);
    }

    const BoxColor skin = rgb(v.skin_color);
    fr.part(out, 0.0f, 0.0f, base, 0.66f, 0.74f, 0.68f, 0.50f, tunic_color(v.job));
    // The belt is slightly wider and deeper than the tunic, so it shows around it.
    fr.part(out, 0.0f, 0.0f, base, 0.44f, 0.78f, 0.14f, 0.54f, BELT);
    fr.part(out, 0.0f, 0.27f, base, 0.44f, 0.18f, 0.15f, 0.08f, BUCKLE);
    fr.part(out, 0.0f, 0.0f, base, 1.46f, 0.92f, 0.88f, 0.88f, skin);
    fr.part(out, -0.21f, 0.45f, base, 1.44f, 0.14f, 0.18f, 0.06f, EYE);
    fr.part(out, 0.21f, 0.45f, base, 1.44f, 0.14f, 0.18f, 0.06f, EYE);
    fr.part(out, -0.33f, 0.44f, base, 1.30f, 0.12f, 0.08f, 0.04f, CHEEK);
    fr.part(out, 0.33f, 0.44f, base, 1.30f, 0.12f, 0.08f, 0.04f, CHEEK);

    switch (v.job) {
        case Job::Guard:
        case Job::Knight:
        case Job::Captain: {
            // Captains get a gold helm with a red crest; guards and knights get steel with a blue
            // crest.
            const bool captain = v.job == Job::Captain;
            fr.part(out, 0.0f, -0.02f, base, 1.92f, 1.00f, 0.28f, 0.98f, captain ? GOLD_HELM : STEEL_HELM);
            fr.part(out, 0.0f, -0.02f, base, 2.12f, 0.20f, 0.22f, 0.78f, captain ? RED_CREST : BLUE_CREST);
            break;
        }
        case Job::Archer:
            fr.part(out, 0.0f, -0.04f, base, 1.92f, 1.02f, 0.30f, 1.00f, HOOD);
            fr.part(out, 0.0f, -0.46f, base, 1.54f, 0.98f, 0.72f, 0.20f, HOOD);
            break;
        // Every other job shows hair as a cap, a back flap and one side lock.
        default: {
            const BoxColor hair = rgb(v.hair_color);
            fr.part(out, 0.0f, -0.02f, base, 1.92f, 1.00f, 0.26f, 0.96f, hair);
            fr.part(out, 0.0f, -0.44f, base, 1.54f, 0.96f, 0.70f, 0.18f, hair);
            fr.part(out, -0.26f, 0.44f, base, 1.78f, 0.34f, 0.16f, 0.12f, hair);
            break;
        }
    }

    // The right hand (lx 0.58) holds the tools, the left one the shield and the bow.
    const float reach = 0.2f + 0.75f * swing + 0.55f * work;
    const float lift = 0.64f + 0.42f * std::fabs(work);
    // The off hand swings opposite to the right hand and does no work motion.
    const float off_hand_lz = 0.2f - 0.75f * swing;
    fr.part(out, 0.58f, reach, base, lift, 0.26f, 0.26f, 0.26f, skin);
    fr.part(out, -0.58f, off_hand_lz, base, 0.64f, 0.26f, 0.26f, 0.26f, skin);

    // A load replaces tools and gear entirely: the function returns right after drawing it. A
    // carry value past the table draws no load but still returns.
    if (v.carry_kind != CarryKind::Nothing) {
        const auto k = static_cast<size_t>(v.carry_kind);
        if (k < CARRY_COLOR.size()) fr.part(out, 0.0f, 0.52f, base, 0.80f, 0.48f, 0.42f, 0.42f, CARRY_COLOR[k]);
        return;
    }

    if (carries_tool(v.job, v.working)) {
        // The handle and head are offset from reach and lift, so the tool moves with the right
        // hand.
        fr.part(out, 0.60f, reach + 0.1f, base, lift + 0.28f, 0.10f, 0.60f, 0.10f, HANDLE);
        fr.part(out, 0.60f, reach + 0.2f, base, lift + 0.54f, 0.14f, 0.24f, 0.32f, TOOL_HEAD);
    }
    switch (v.job) {
        case Job::Guard:
        case Job::Captain:
        case Job::Knight: {
            // The knight's blade is 1.45 long and the others' 0.85. Centring it at lift + len / 2
            // puts one end at the hand.
            const float len = v.job == Job::Knight ? 1.45f : 0.85f;
            fr.part(out, 0.62f, reach + 0.14f, base, lift + len / 2.0f, 0.12f, len, 0.14f, BLADE);
            // The shield follows the off-hand swing. The emblem sits 0.06 further out, so it shows
            // on the shield's face.
            fr.part(out, -0.68f, 0.4f - 0.75f * swing, base, 0.72f, 0.16f, 0.74f, 0.58f, SHIELD);
            fr.part(out, -0.74f, 0.4f - 0.75f * swing, base, 0.72f, 0.08f, 0.34f, 0.28f, EMBLEM);
            break;
        }
        case Job::Archer:
            fr.part(out, -0.60f, 0.44f - 0.75f * swing, base, 0.82f, 0.12f, 0.96f, 0.18f, BOW);
            break;
        case Job::Healer:
            fr.part(out, 0.62f, reach + 0.14f, base, lift + 0.45f, 0.12f, 1.05f, 0.12f, STAFF);
            // The orb sits at the top of the staff and glows with emissive 0.9.
            fr.part(out, 0.62f, reach + 0.14f, base, lift + 1.0f, 0.28f, 0.28f, 0.28f, ORB, 0.9f);
            break;
        default:
            break;
    }
}

void append_threat(std::vector<BoxInstIn>& out, const Threat& t) {
    // Threats bob by up to 0.14, the same way villagers do.
    const float base = t.y + 0.14f * std::fabs(std::sin(t.anim_phase));
    const FigureFrame fr(t.x, t.z, t.facing);
    if (t.wolf) {
        constexpr BoxColor EAR{0.36f, 0.38f, 0.42f};
        constexpr BoxColor EYES{0.98f, 0.22f, 0.18f};
        fr.part(out, 0.0f, 0.0f, base, 0.55f, 0.58f, 0.48f, 1.05f, {0.46f, 0.48f, 0.52f});
        fr.part(out, 0.0f, 0.64f, base, 0.80f, 0.54f, 0.48f, 0.52f, {0.54f, 0.56f, 0.60f});
        fr.part(out, -0.18f, 0.56f, base, 1.12f, 0.16f, 0.22f, 0.14f, EAR);
        fr.part(out, 0.18f, 0.56f, base, 1.12f, 0.16f, 0.22f, 0.14f, EAR);
        // The eyes are drawn emissive, so they glow.
        fr.part(out, -0.14f, 0.91f, base, 0.84f, 0.10f, 0.10f, 0.06f, EYES, 0.8f);
        fr.part(out, 0.14f, 0.91f, base, 0.84f, 0.10f, 0.10f, 0.06f, EYES, 0.8f);
    } else {
        // Anything that is not a wolf is drawn as a raider, whatever its raider flag says.
        constexpr BoxColor EYES{1.00f, 0.35f, 0.15f};
        fr.part(out, 0.0f, 0.0f, base, 0.68f, 0.78f, 0.72f, 0.54f, {0.68f, 0.16f, 0.18f});
        fr.part(out, 0.0f, 0.0f, base, 1.48f, 0.94f, 0.90f, 0.90f, {0.22f, 0.16f, 0.18f});
        fr.part(out, -0.20f, 0.46f, base, 1.46f, 0.14f, 0.12f, 0.06f, EYES, 0.9f);
        fr.part(out, 0.20f, 0.46f, base, 1.46f, 0.14f, 0.12f, 0.06f, EYES, 0.9f);
    }
}

}  // namespace thornmere
