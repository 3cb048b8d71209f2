#include "main/placement_preview.hpp"

#include "hud/hit_test.hpp"
#include "sim/construction.hpp"
#include "voxel_grid/building_kind.hpp"
#include "voxel_grid/numeric.hpp"
#include "voxel_grid/picking.hpp"

namespace thornmere {

std::optional<PlacementPreview> compute_placement_preview(const AppState& app) {
    // Shown whenever a kind is selected, even with a terraform tool active (a click would
    // then apply the tool): the ghost answers "where would this building go".
    const auto kind = building_kind_from_u8(app.selected_building);
    if (!kind) return std::nullopt;
    const auto [cx, cy] = app.cursor;
    if (point_over_hud(app.hud, cx, cy)) return std::nullopt;
    const auto hit = pick_ground_point(app.camera, app.game.grid, cx, cy, static_cast<float>(app.hud.width),
                                       static_cast<float>(app.hud.height));
    if (!hit) return std::nullopt;

    // The same origin rule as a placing click, so the ghost stands where the click would build.
    const int32_t fx = floor_to_i32(hit->x);
    const int32_t fz = floor_to_i32(hit->z);
    const BuildingSize size = building_size(*kind);
    PlacementPreview preview;
    preview.x = sat_add_i32(fx, -(size.width / 2));
    preview.z = sat_add_i32(fz, -(size.depth / 2));
    // The cursor's own column, not the site's centre: on a slope the ghost may float or sink.
    preview.y = ground_height(app.game.grid, fx, fz);
    preview.kind = *kind;
    preview.valid = can_place_building(app.game, *kind, preview.x, preview.z);
    return preview;
}

}  // namespace thornmere
