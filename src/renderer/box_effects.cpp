// Building effects, machines, missiles, debris, weather and the placement ghost as boxes.

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "renderer/box_build.hpp"

namespace thornmere {

namespace {

// Turns completed buildings, catapults, trade carts, projectiles, weather, particles and the
// placement ghost into box instances, appending them to an opaque or a translucent list. Each
// function reads the animation clock or the entity's own animation state and pushes boxes through
// push_box or a FigureFrame part. Building effects take a phase from the building id, so
// neighbours animate out of step. The only state kept between calls is the drop-column table,
// built on first use. append_ghost draws the cells that sample_ghost_cells picked from a
// blueprint.
constexpr BoxColor CAMPFIRE_SMOKE{0.86f, 0.88f, 0.92f};
constexpr BoxColor CHIMNEY_SMOKE{0.90f, 0.91f, 0.94f};
constexpr BoxColor BANNER_GOLD{0.96f, 0.80f, 0.20f};
constexpr BoxColor BANNER_BLUE{0.22f, 0.54f, 0.95f};
constexpr BoxColor SAIL_ARM{0.46f, 0.28f, 0.14f};
constexpr BoxColor SAIL_CLOTH{0.95f, 0.92f, 0.84f};
constexpr BoxColor GHOST_VALID{0.22f, 0.86f, 0.42f};
constexpr BoxColor GHOST_INVALID{0.94f, 0.24f, 0.24f};

// This is the number of rain or snow boxes drawn each frame, and also the size of the precomputed
// column table.
constexpr int WEATHER_DROPS = 75;

// Puffs cycle through their ages with fract, so a chimney always shows exactly three.
void chimney_smoke(std::vector<BoxInstIn>& out, float cx, float cy, float cz, float t, float phase) {
    for (int k = 0; k < 3; ++k) {
        const float kf = static_cast<float>(k);
        // u is the puff's age in [0, 1). Offsets of 0.33 spread the three puffs evenly, so at t =
        // 0 and phase 0 they sit at 0.00, 0.33 and 0.66. A puff whose age wraps from 1 back to 0
        // jumps back to the chimney top.
        const float u = fract(0.33f * kf + 0.38f * t + phase);
        // The edge grows from 0.65 to 1.6 as the puff rises 6.5 units. Its alpha, 0.34 (1 - u),
        // fades to nothing just before the wrap.
        const float edge = 0.65f + 0.95f * u;
        push_box(out, cx + 2.2f * u + 0.4f * std::sin(t + kf), cy + 6.5f * u, cz + 0.8f * u, 0.0f, edge, edge, edge,
                 0.0f, CHIMNEY_SMOKE, 0.34f * (1.0f - u));
    }
}

void campfire(BoxLists& lists, float bx, float by, float bz, float t, float phase) {
    for (int i = 0; i < 4; ++i) {
        const float fi = static_cast<float>(i);
        // f in [0, 1] is each flame's flicker. The 2.1 per-flame offset keeps the four flames from
        // pulsing together.
        const float f = std::fabs(std::sin(2.1f * fi + 9.5f * t + phase));
        const float a = 1.57f * fi + 4.5f * t + phase;
        // Taller flames are thinner. At f = 1 a flame is 2.0 high and 0.57 wide; at f = 0 it is
        // 0.85 high and 0.75 wide.
        const float h = 0.85f + 1.15f * f;
        const float w = 0.75f - 0.18f * f;
        // Flame 0 is a pale core. The others shift from red-orange toward orange as their green
        // channel rises from 0.48 to 0.73 with f.
        const BoxColor color = i == 0 ? BoxColor{1.0f, 0.94f, 0.38f} : BoxColor{1.0f, 0.48f + 0.25f * f, 0.10f};
        // The flames sit a quarter turn apart (1.57) on a 0.42-radius circle around (bx + 3.5, bz
        // + 3.5) and circle at 4.5 rad/s. Each box also spins about its own axis and glows with
        // emissive 1.35.
        push_box(lists.opaque, bx + 3.5f + 0.42f * std::cos(a), by + 2.4f + 0.55f * h + 0.4f * f,
                 bz + 3.5f + 0.42f * std::sin(a), fi + 1.5f * t, w, h, w, 1.35f, color);
    }
    for (int k = 0; k < 3; ++k) {
        const float kf = static_cast<float>(k);
        // These puffs use the chimney's age cycle, but rise faster (0.48 instead of 0.38) and
        // start at 4.8, above the flames.
        const float u = fract(0.33f * kf + 0.48f * t + phase);
        const float edge = 0.55f + 0.75f * u;
        push_box(lists.translucent, bx + 3.5f + 0.7f * std::sin(1.2f * t + kf) + 1.4f * u, by + 4.8f + 6.5f * u,
                 bz + 3.5f + 0.5f * std::cos(0.9f * t + kf), 0.0f, edge, edge, edge, 0.0f, CAMPFIRE_SMOKE,
                 0.38f * (1.0f - u));
    }
}

// Four segments along +x that taper and ripple more toward the free end.
void banner(std::vector<BoxInstIn>& out, float ax, float ay, float az, float t, float phase) {
    for (int i = 1; i <= 4; ++i) {
        const float fi = static_cast<float>(i);
        // The 0.9 phase lag per segment makes the ripple travel toward the tip.
        const float wave = 0.32f * std::sin(5.2f * t - 0.9f * fi + phase);
        // The offsets scale with fi, so segment 4 moves four times as far as segment 1. Heights
        // taper from 1.11 to 0.69, and the odd segments are gold.
        push_box(out, ax + 0.95f * fi, ay + 0.1225f * fi * wave, az + 0.35f * fi * wave, 0.0f, 0.95f,
                 1.25f - 0.14f * fi, 0.28f, 0.0f, (i % 2 == 1) ? BANNER_GOLD : BANNER_BLUE);
    }
}

// The sails turn in the vertical x-y plane in front of the mill.
void windmill_sails(std::vector<BoxInstIn>& out, float bx, float by, float bz, float t, float phase) {
    const float hub_x = bx + 6.5f;
    const float hub_y = by + 15.5f;
    // The cloth plane lies 0.15 in front of the arm blocks, so the two do not fight for depth.
    const float arm_z = bz + 12.2f;
    const float cloth_z = bz + 12.35f;
    for (int k = 0; k < 4; ++k) {
        // Four arms a quarter turn apart rotate at 1.15 rad/s.
        const float theta = phase + 1.15f * t + static_cast<float>(k) * (std::numbers::pi_v<float> / 2.0f);
        const float c = std::cos(theta);
        const float s = std::sin(theta);
        for (int j = 1; j <= 6; ++j) {
            const float fj = static_cast<float>(j);
            // Six blocks per arm, at 1.25 spacing, reach 7.5 units from the hub.
            const float arm_x = hub_x + 1.25f * fj * c;
            const float arm_y = hub_y + 1.25f * fj * s;
            push_box(out, arm_x, arm_y, arm_z, 0.0f, 0.72f, 0.72f, 0.36f, 0.0f, SAIL_ARM);
            if (j >= 2) {
                // (-s, c) is the arm direction turned 90 degrees, so the cloth hangs 0.95 to one
                // side of the arm. Block 1 is skipped so that the cloth starts clear of the hub.
                push_box(out, arm_x - 0.95f * s, arm_y + 0.95f * c, cloth_z, 0.0f, 1.15f, 1.15f, 0.22f, 0.0f,
                         SAIL_CLOTH);
            }
        }
    }
}

// sx is an x offset from the world centre at 192; cz is an absolute z.
struct DropColumn {
    float sx, cz;  // 68 sin(37.17 k), 192 + 68 cos(53.91 k)
};

// The drops' columns never change; working them out once keeps 150 sines off every frame.
const std::array<DropColumn, WEATHER_DROPS>& drop_columns() {
    // As a function-local static, the table is built once on the first call. The language
    // guarantees that this initialisation runs once even when several threads make that first
    // call.
    static const auto table = [] {
        std::array<DropColumn, WEATHER_DROPS> cols{};
        for (int k = 0; k < WEATHER_DROPS; ++k) {
            const float kf = static_cast<float>(k);
            cols[k] = {68.0f * std::sin(37.17f * kf), 192.0f + 68.0f * std::cos(53.91f * kf)};
        }
        return cols;
    }();
    return table;
}

}  // namespace

void append_building_effects(BoxLists& lists, const Building& b, float t) {
    // Buildings still under construction show no effects.
    if (!b.complete) return;
    // Each id shifts every effect of its building by 1.73 rad.
    const float phase = 1.73f * static_cast<float>(b.id);
    const float bx = static_cast<float>(b.x);
    const float by = static_cast<float>(b.y);
    const float bz = static_cast<float>(b.z);
    switch (b.kind) {
        case BuildingKind::Campfire:
            campfire(lists, bx, by, bz, t, phase);
            break;
        case BuildingKind::Cottage:
            chimney_smoke(lists.translucent, bx + 11.0f, by + 17.5f, bz + 5.0f, t, phase);
            break;
        case BuildingKind::Smithy: {
            chimney_smoke(lists.translucent, bx + 4.5f, by + 17.5f, bz + 4.5f, t, phase);
            // The forge glow rises by up to 0.5 and stretches from 1.1 to 1.9 tall with a fast
            // flicker (11 rad/s). It spins at 2 rad/s with emissive 1.4.
            const float f = std::fabs(std::sin(11.0f * t + phase));
            push_box(lists.opaque, bx + 5.5f, by + 3.8f + 0.5f * f, bz + 5.5f, 2.0f * t, 1.1f, 1.1f + 0.8f * f, 1.1f,
                     1.4f, {1.0f, 0.55f, 0.14f});
            break;
        }
        case BuildingKind::Bakery:
            chimney_smoke(lists.translucent, bx + 13.0f, by + 15.5f, bz + 5.5f, t, phase);
            break;
        case BuildingKind::Watchtower:
            banner(lists.opaque, bx + 6.5f, by + 26.8f, bz + 6.5f, t, phase);
            break;
        case BuildingKind::Manor:
            banner(lists.opaque, bx + 12.5f, by + 30.8f, bz + 12.5f, t, phase);
            break;
        case BuildingKind::Windmill:
            windmill_sails(lists.opaque, bx, by, bz, t, phase);
            break;
        // Other kinds have no animated effect.
        default:
            break;
    }
}

void append_catapult(std::vector<BoxInstIn>& out, const Catapult& cat) {
    constexpr BoxColor WOOD{0.54f, 0.34f, 0.16f};
    constexpr BoxColor DARK{0.32f, 0.20f, 0.10f};
    const FigureFrame fr(cat.x, cat.z, cat.yaw);
    const float y = cat.y;
    // Recoil moves the throwing arm forward and up. At r = 0 it sits at local z -0.55 and height
    // 1.4; at r = 1 it reaches z 0.55 and height 2.35.
    const float r = cat.recoil;
    fr.part(out, 0.0f, 0.0f, y, 0.55f, 1.55f, 0.36f, 2.25f, WOOD);
    constexpr float WHEELS[4][2] = {{-0.85f, -0.78f}, {0.85f, -0.78f}, {-0.85f, 0.78f}, {0.85f, 0.78f}};
    for (const auto& w : WHEELS) fr.part(out, w[0], w[1], y, 0.42f, 0.26f, 0.78f, 0.78f, DARK);
    fr.part(out, -0.62f, 0.2f, y, 1.2f, 0.24f, 1.10f, 0.24f, DARK);
    fr.part(out, 0.62f, 0.2f, y, 1.2f, 0.24f, 1.10f, 0.24f, DARK);
    fr.part(out, 0.0f, 0.2f, y, 1.65f, 1.45f, 0.22f, 0.24f, DARK);
    fr.part(out, 0.0f, 1.1f * r - 0.55f, y, 1.4f + 0.95f * r, 0.24f, 0.26f, 1.90f, WOOD);
    // The glowing load is drawn only while the arm is near rest (r < 0.2).
    if (r < 0.2f) fr.part(out, 0.0f, -1.2f, y, 1.75f, 0.52f, 0.52f, 0.52f, {0.98f, 0.52f, 0.14f}, 0.9f);
}

void append_trade_cart(std::vector<BoxInstIn>& out, const TradeCart& cart) {
    constexpr BoxColor ANIMAL{0.50f, 0.32f, 0.18f};
    const FigureFrame fr(cart.x, cart.z, cart.yaw);
    // The body bounces up to 0.1 with the odometer, so a stopped cart stays still. The wheels use
    // cart.y and stay on the ground.
    const float base = cart.y + 0.1f * std::fabs(std::sin(cart.odometer));
    fr.part(out, 0.0f, -0.35f, base, 0.58f, 1.30f, 0.45f, 1.85f, {0.62f, 0.40f, 0.20f});
    fr.part(out, 0.0f, -0.35f, base, 1.20f, 1.22f, 0.82f, 1.68f, {0.94f, 0.91f, 0.82f});
    fr.part(out, 0.0f, -0.35f, base, 1.62f, 0.96f, 0.22f, 1.66f, {0.18f, 0.46f, 0.88f});
    constexpr float WHEELS[4][2] = {{-0.74f, -0.95f}, {0.74f, -0.95f}, {-0.74f, 0.22f}, {0.74f, 0.22f}};
    for (const auto& w : WHEELS) fr.part(out, w[0], w[1], cart.y, 0.38f, 0.22f, 0.72f, 0.72f, {0.34f, 0.22f, 0.12f});
    // The draught animal is placed ahead of the cart, with its body at local z 1.25 and its head
    // at 1.80.
    fr.part(out, 0.0f, 1.25f, base, 0.68f, 0.66f, 0.52f, 1.10f, ANIMAL);
    fr.part(out, 0.0f, 1.80f, base, 1.05f, 0.40f, 0.44f, 0.46f, ANIMAL);
}

void append_projectile(std::vector<BoxInstIn>& out, const Projectile& p) {
    // The box's long z edge points along the horizontal flight direction.
    const float yaw = std::atan2(p.vx, p.vz);
    if (p.ballistic) {
        // Ballistic shots are glowing cubes. Other shots are thin bolts 1.45 long, aligned by the
        // yaw above.
        push_box(out, p.x, p.y, p.z, yaw, 1.25f, 1.25f, 1.25f, 1.25f, {1.0f, 0.52f, 0.12f});
    } else {
        push_box(out, p.x, p.y, p.z, yaw, 0.24f, 0.24f, 1.45f, 0.7f, {0.98f, 0.84f, 0.30f});
    }
}

void append_weather(std::vector<BoxInstIn>& out, Weather weather, float t) {
    // Any other weather draws nothing.
    if (weather != Weather::Rain && weather != Weather::Snow) return;
    const bool snow = weather == Weather::Snow;
    // These are band cycles per second: rain crosses its 42-unit drop band 1.35 times a second,
    // snow 0.22 times.
    const float fall = snow ? 0.22f : 1.35f;
    const auto& cols = drop_columns();
    for (int k = 0; k < WEATHER_DROPS; ++k) {
        const float kf = static_cast<float>(k);
        float x = 192.0f + cols[k].sx;
        // Each flake sways by up to 1.4 in x, out of step with the others because of its index.
        if (snow) x += 1.4f * std::sin(kf + t);
        // y wraps from 56 down toward 14. The 0.13 k term staggers the drops, so at t = 0 drop 0
        // is at 56 and drop 1 is at 50.54.
        const float y = 56.0f - 42.0f * fract(0.13f * kf + fall * t);
        if (snow) {
            // Snow is a cube with alpha 0.82 and rain a 1.85-tall streak with alpha 0.45. Both
            // alphas are under 0.99, so both are drawn translucent and unlit.
            push_box(out, x, y, cols[k].cz, 0.0f, 0.45f, 0.45f, 0.45f, 0.0f, {0.96f, 0.98f, 1.00f}, 0.82f);
        } else {
            push_box(out, x, y, cols[k].cz, 0.0f, 0.14f, 1.85f, 0.14f, 0.0f, {0.62f, 0.80f, 0.98f}, 0.45f);
        }
    }
}

void append_particle(std::vector<BoxInstIn>& out, const Particle& p) {
    // Written so that a NaN ratio (a particle with no lifetime) takes the smallest size
    // instead of handing the GPU a NaN box.
    const float ratio = p.life / p.max_life;
    // The size ratio is clamped to [0.2, 1]. For example, life 3 of 10 gives 0.3, life 1 of 10
    // gives 0.2, and life 12 of 10 gives 1.
    const float shrink = ratio >= 0.2f ? (ratio <= 1.0f ? ratio : 1.0f) : 0.2f;
    const float edge = 1.6f * p.size * shrink;
    push_box(out, p.x, p.y, p.z, 0.0f, edge, edge, edge, 0.75f, {p.color[0], p.color[1], p.color[2]});
}

void sample_ghost_cells(std::vector<GhostCell>& out, std::span<const BlueprintVoxel> blueprint) {
    // The list is cleared first, so a repeated call replaces the samples instead of adding to
    // them.
    out.clear();
    const size_t n = blueprint.size();
    // Every step-th voxel is kept. With 1000 voxels and a target of 250, step is 4 and 250 cells
    // remain. A blueprint smaller than the target keeps every voxel, and an empty one yields no
    // cells.
    const size_t step = std::max<size_t>(1, n / GHOST_SAMPLE_TARGET);
    // This reserves ceil(n / step), exactly the number of pushes the loop makes.
    out.reserve((n + step - 1) / step);
    for (size_t i = 0; i < n; i += step) out.push_back({blueprint[i].dx, blueprint[i].dy, blueprint[i].dz});
}

void append_ghost(std::vector<BoxInstIn>& out, const PlacementPreview& pv, std::span<const GhostCell> cells) {
    const BoxColor color = pv.valid ? GHOST_VALID : GHOST_INVALID;
    const auto size = building_size(pv.kind);
    const float x = static_cast<float>(pv.x);
    const float y = static_cast<float>(pv.y);
    const float z = static_cast<float>(pv.z);
    const float w = static_cast<float>(size.width);
    const float d = static_cast<float>(size.depth);
    // The footprint plate is centred on width by depth. It is 0.16 thick, so it spans y + 1.0 to y
    // + 1.16, just on top of the ground layer.
    push_box(out, x + w / 2.0f, y + 1.08f, z + d / 2.0f, 0.0f, w, 0.16f, d, 0.0f, color, 0.35f);
    // One layer above the ground height, where construction would put the voxel.
    for (const GhostCell& c : cells) {
        // The +0.5 offsets centre each unit box in its voxel cell. The 0.98 edge leaves thin gaps,
        // so adjacent cells read as separate blocks.
        push_box(out, x + static_cast<float>(c.dx) + 0.5f, y + static_cast<float>(c.dy) + 1.5f,
                 z + static_cast<float>(c.dz) + 0.5f, 0.0f, 0.98f, 0.98f, 0.98f, 0.0f, color, 0.34f);
    }
}

}  // namespace thornmere
