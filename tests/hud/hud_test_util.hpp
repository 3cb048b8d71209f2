#pragma once
// Small helpers shared by the HUD tests: pixel probes and colour stacks.

#include <cstdint>
#include <initializer_list>

#include "hud/hud_canvas.hpp"

namespace thornmere::hudtest {

inline uint32_t pixel(const HudCanvas& c, int x, int y) {
    const size_t i = pixel_index(c, x, y);
    return static_cast<uint32_t>(c.pixels[i]) | static_cast<uint32_t>(c.pixels[i + 1]) << 8 |
           static_cast<uint32_t>(c.pixels[i + 2]) << 16 | static_cast<uint32_t>(c.pixels[i + 3]) << 24;
}

// The colour a pixel has after the given fills, in order, over a transparent pixel.
inline uint32_t stacked(std::initializer_list<uint32_t> fills) {
    HudCanvas c = hud_canvas_blank(1, 1);
    for (uint32_t f : fills) fill_rect(c, 0, 0, 1, 1, f);
    return pixel(c, 0, 0);
}

// Number of pixels of exactly this colour in the rectangle.
inline int count_colour(const HudCanvas& c, int x, int y, int w, int h, uint32_t colour) {
    int n = 0;
    for (int yy = y; yy < y + h; ++yy)
        for (int xx = x; xx < x + w; ++xx)
            if (xx >= 0 && yy >= 0 && xx < c.width && yy < c.height && pixel(c, xx, yy) == colour) ++n;
    return n;
}

}  // namespace thornmere::hudtest
