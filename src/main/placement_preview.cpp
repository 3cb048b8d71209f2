#include "main/placement_preview.hpp"

#include "hud/hit_test.hpp"
#include "main/input_handlers.hpp"
#include "sim/construction.hpp"
#include "voxel_grid/building_kind.hpp"
#include "voxel_grid/numeric.hpp"

namespace thornmere {

PlacementSpot placement_spot(BuildingKind kind, float x, float z) {
    const BuildingSize size = building_size(kind);
    PlacementSpot spot;
    spot.column_x = floor_to_i32(x);
    spot.column_z = floor_to_i32(z);
    spot.origin_x = sat_add_i32(spot.column_x, -(size.width / 2));
    spot.origin_z = sat_add_i32(spot.column_z, -(size.depth / 2));
    return spot;
}

std::optional<PlacementPreview> compute_placement_preview(const AppState& app) {
    // Shown whenever a kind is selected, even with a terraform tool active (a click would
    // then apply the tool): the ghost answers "where would this building go".
    const auto kind = building_kind_from_u8(app.selected_building);
    if (!kind) return std::nullopt;
    if (point_over_hud(app.hud, app.cursor.first, app.cursor.second)) return std::nullopt;
    const auto hit = pick_under_cursor(app);
    if (!hit) return std::nullopt;

    const PlacementSpot spot = placement_spot(*kind, hit->x, hit->z);
    PlacementPreview preview;
    preview.x = spot.origin_x;
    preview.z = spot.origin_z;
    // The cursor's own column, not the site's centre: on a slope the ghost may float or sink.
    preview.y = ground_height(app.game.grid, spot.column_x, spot.column_z);
    preview.kind = *kind;
    preview.valid = can_place_building(app.game, *kind, preview.x, preview.z);
    return preview;
}

}  // namespace thornmere
