// What a left click on the world does: shape the ground, place a building, or select
// villagers by box or by click.

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "main/input_handlers.hpp"
#include "main/placement_preview.hpp"
#include "sim/construction.hpp"
#include "voxel_grid/building_kind.hpp"
#include "voxel_grid/numeric.hpp"
#include "voxel_grid/picking.hpp"
#include "voxel_grid/terraform.hpp"

namespace thornmere {

std::optional<Vec3> pick_under_cursor(const AppState& app) {
    return pick_ground_point(app.camera, app.game.grid, app.cursor.first, app.cursor.second,
                             static_cast<float>(app.hud.width), static_cast<float>(app.hud.height));
}

void apply_terraform_click(AppState& app, EffectSink& effects) {
    const auto tool = terraform_tool_from_u8(app.selected_tool);
    if (!tool) return;
    const auto hit = pick_under_cursor(app);
    if (!hit) return;
    // Saturating conversion keeps a far pick from overflowing int32, and the brush and the sent
    // command use these same whole coordinates, e.g. "terraform:<tool>:12,-3".
    const int32_t x = sat_f32_to_i32(hit->x);
    const int32_t z = sat_f32_to_i32(hit->z);
    terraform_brush(app.game.grid, *tool, x, z);
    effects.send_net_command("terraform:" + std::string(fmt_terraform_tool(*tool)) + ":" +
                                     std::to_string(x) + "," + std::to_string(z));
}

void place_selected_building(AppState& app, EffectSink& effects) {
    const auto kind = building_kind_from_u8(app.selected_building);
    if (!kind) return;
    const auto hit = pick_under_cursor(app);
    if (!hit) return;
    // The origin, not the cursor column, is what gets built and sent, so the peer rebuilds the
    // same footprint.
    const PlacementSpot spot = placement_spot(*kind, hit->x, hit->z);
    const int32_t ox = spot.origin_x;
    const int32_t oz = spot.origin_z;
    const ConstructionResult result = start_construction(app.game, *kind, ox, oz);
    // A refusal shows its text as the status and sends nothing, leaving the building selected for
    // another try.
    if (!result.ok()) {
        effects.set_status_message(result.refusal);
        return;
    }
    effects.send_net_command("build:" + std::string(fmt_building_kind(*kind)) + ":" + std::to_string(ox) +
                                     "," + std::to_string(oz));
    // Walls and roads are laid in rows, so they stay selected.
    if (*kind != BuildingKind::Wall && *kind != BuildingKind::Road) app.selected_building = 255;
}

void box_select_villagers(AppState& app, std::pair<float, float> drag_start) {
    const float w = static_cast<float>(app.hud.width);
    const float h = static_cast<float>(app.hud.height);
    // Height is floored at 1 so a zero-height canvas cannot divide by zero; e.g. 1280x720 gives
    // 1.78.
    const float aspect = std::max(w / std::max(h, 1.0f), 0.01f);
    const Mat4 m = orbit_camera_matrices(app.camera, aspect);
    // Sorting the corners lets a drag go in any direction; the edges count as inside.
    const float x0 = std::min(drag_start.first, app.cursor.first);
    const float x1 = std::max(drag_start.first, app.cursor.first);
    const float y0 = std::min(drag_start.second, app.cursor.second);
    const float y1 = std::max(drag_start.second, app.cursor.second);

    std::vector<uint32_t> ids;
    for (const Villager& v : app.game.villagers) {
        // The point tested is about head height, where the player sees the villager.
        const Vec4 clip = mat4_mul_vec4(m, Vec4{v.x, v.y + 2.0f, v.z, 1.0f});
        // Points behind or very near the camera, or with a NaN w, are skipped, since dividing by
        // such a w would flip or blow up their screen position.
        if (!(clip.w > 0.1f)) continue;
        // Clip space to pixels, with y flipped because screen y grows downward; on 800x600 the
        // centre (0,0) maps to (400,300).
        const float sx = (clip.x / clip.w * 0.5f + 0.5f) * w;
        const float sy = (0.5f - clip.y / clip.w * 0.5f) * h;
        if (sx >= x0 && sx <= x1 && sy >= y0 && sy <= y1) ids.push_back(v.id);
    }
    // An empty box keeps the old selection.
    if (!ids.empty()) app.game.selection = std::move(ids);
}

void click_select_villager(AppState& app) {
    const auto hit = pick_under_cursor(app);
    if (!hit) return;
    // The nearest villager is found at any distance; the radius test below decides if it counts
    // (24 is about 4.9 units).
    const Villager* v = nearest_villager(app.game.villagers, hit->x, hit->z);
    if (!v) return;
    const float dx = v->x - hit->x;
    const float dz = v->z - hit->z;
    // A click on empty ground keeps the selection.
    if (dx * dx + dz * dz < CLICK_SELECT_RADIUS_SQ) app.game.selection = {v->id};
}

const Villager* nearest_villager(std::span<const Villager> villagers, float x, float z) {
    const Villager* best = nullptr;
    float best_d2 = 0.0f;
    for (const Villager& v : villagers) {
        const float dx = v.x - x;
        const float dz = v.z - z;
        const float d2 = dx * dx + dz * dz;
        // The first villager always takes the lead, so the starting best_d2 never matters; strict
        // less-than keeps the earlier of equal ones, and an empty span returns null.
        if (!best || d2 < best_d2) {
            best = &v;
            best_d2 = d2;
        }
    }
    return best;
}

}  // namespace thornmere
