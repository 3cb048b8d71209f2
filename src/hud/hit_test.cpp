/*
 * Answers two questions about the last painted canvas: is the cursor over the interface, and what
 * does a left click do. Both saturate the float cursor to i32, test the minimap first, then search
 * click regions from newest to oldest.
 */
#include "hud/hit_test.hpp"

#include "voxel_grid/numeric.hpp"
#include "voxel_grid/voxel_grid.hpp"

namespace thornmere {

namespace {

bool in_minimap(const HudCanvas& c, int32_t px, int32_t py) {
    // Width 0 means no minimap; bounds are summed in i64 so x + w cannot overflow.
    if (c.minimap_w <= 0) return false;
    const int64_t x = px;
    const int64_t y = py;
    return c.minimap_x <= x && x < static_cast<int64_t>(c.minimap_x) + c.minimap_w && c.minimap_y <= y &&
           y < static_cast<int64_t>(c.minimap_y) + c.minimap_h;
}

const ClickRegion* last_region_at(const HudCanvas& c, int32_t px, int32_t py) {
    // Walks backwards so the last registered of overlapping regions wins.
    for (auto it = c.regions.rbegin(); it != c.regions.rend(); ++it) {
        if (it->contains(px, py)) return &*it;
    }
    return nullptr;
}

}  // namespace

bool point_over_hud(const HudCanvas& canvas, float x, float y) {
    const int32_t py = sat_f32_to_i32(y);
    // The top 47 rows and the bottom 130 rows always count as interface.
    if (py < 47 || static_cast<int64_t>(py) >= static_cast<int64_t>(canvas.height) - 130) return true;
    const int32_t px = sat_f32_to_i32(x);
    if (in_minimap(canvas, px, py)) return true;
    const ClickRegion* r = last_region_at(canvas, px, py);
    // A region whose action is none does not claim the point.
    return r != nullptr && !r->action.is_none();
}

GameAction hud_click_action(const HudCanvas& canvas, float x, float y) {
    const int32_t px = sat_f32_to_i32(x);
    const int32_t py = sat_f32_to_i32(y);
    if (in_minimap(canvas, px, py)) {
        // For example, a point 50 px into a 200-px-wide minimap gives x = 0.25 * GRID_SIZE.
        const float wx = static_cast<float>(static_cast<int64_t>(px) - canvas.minimap_x) /
                         static_cast<float>(canvas.minimap_w) * static_cast<float>(GRID_SIZE);
        const float wz = static_cast<float>(static_cast<int64_t>(py) - canvas.minimap_y) /
                         static_cast<float>(canvas.minimap_h) * static_cast<float>(GRID_SIZE);
        return GameAction::minimap_jump(wx, wz);
    }
    const ClickRegion* r = last_region_at(canvas, px, py);
    return r != nullptr ? r->action : GameAction::none();
}

}  // namespace thornmere
