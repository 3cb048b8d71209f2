#pragma once
// Small drawing helpers shared by the frame layout and the tab panels.

#include <cstdint>

#include "hud/game_action.hpp"
#include "hud/hud_canvas.hpp"
#include "voxel_grid/numeric.hpp"

namespace thornmere::hud_detail {

// Layout sums stay in i32 even for absurd list lengths or canvas sizes.
inline int32_t at(int64_t v) { return clamp_i64_to_i32(v); }

inline void add_region(HudCanvas& c, GameAction a, int32_t x, int32_t y, int32_t w, int32_t h) {
    c.regions.push_back(ClickRegion{a, x, y, w, h});
}

// A 2-px border of the rectangle, drawn like draw_panel's.
inline void draw_border(HudCanvas& c, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour) {
    fill_rect(c, x, y, w, 2, colour);
    fill_rect(c, x, at(static_cast<int64_t>(y) + h - 2), w, 2, colour);
    fill_rect(c, x, y, 2, h, colour);
    fill_rect(c, at(static_cast<int64_t>(x) + w - 2), y, 2, h, colour);
}

}  // namespace thornmere::hud_detail
