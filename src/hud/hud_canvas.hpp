#pragma once
// The CPU-drawn interface image and its two drawing primitives. The canvas is repainted
// from nothing every frame and composited over the scene by the renderer, so everything
// here works on the pixel bytes directly, with integer arithmetic and no allocation.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "hud/game_action.hpp"
#include "hud/icons.hpp"
#include "hud/minimap_cache.hpp"

namespace thornmere {

// Colours are packed 0xAABBGGRR: bytes R, G, B, A in memory, display values, not premultiplied.
inline constexpr uint32_t COLOR_PANEL = 0xe42a1c14u;
inline constexpr uint32_t COLOR_BORDER_GOLD = 0xe160aeceu;
inline constexpr uint32_t COLOR_BORDER_SLATE = 0xd280624cu;
inline constexpr uint32_t COLOR_BUTTON = 0xec442e20u;
inline constexpr uint32_t COLOR_BUTTON_ACTIVE = 0xf8a85c2au;
inline constexpr uint32_t COLOR_TEXT_GOLD = 0xff6cd4f6u;
inline constexpr uint32_t COLOR_TEXT_WHITE = 0xfffaf6f5u;
inline constexpr uint32_t COLOR_TEXT_MUTED = 0xffd6c2b4u;

// A clickable rectangle and the action it stands for; the later of overlapping regions wins.
struct ClickRegion {
    GameAction action;
    int32_t x = 0;
    int32_t y = 0;
    int32_t w = 0;
    int32_t h = 0;

    bool contains(int32_t px, int32_t py) const {
        return static_cast<int64_t>(x) <= px && px < static_cast<int64_t>(x) + w &&
               static_cast<int64_t>(y) <= py && py < static_cast<int64_t>(y) + h;
    }
};

struct HudCanvas {
    // Exactly width * height * 4 bytes, row-major, top-left origin.
    std::vector<uint8_t> pixels;
    std::vector<ClickRegion> regions;
    std::vector<BuildingIcon> icons;
    int32_t minimap_x = 0;
    int32_t minimap_y = 0;
    int32_t minimap_w = 0;  // 0: no minimap drawn yet, hit tests skip it
    int32_t minimap_h = 0;
    int32_t width = 0;
    int32_t height = 0;
    MinimapCache minimap_cache;  // the minimap's terrain picture of the last frame
};

// Byte count of a width x height RGBA8 canvas, or 0 with ok = false when it does not fit in
// 32 bits (the renderer compares sizes in u32, so a wrapped count would match wrongly) or a
// side does not fit the i32 width and height fields.
struct CanvasBytes {
    uint32_t bytes = 0;
    bool ok = false;
};
CanvasBytes hud_canvas_byte_count(uint32_t width, uint32_t height);

// All pixels transparent, no regions, the 18 building icons rendered.
// Throws std::length_error when hud_canvas_byte_count refuses the size.
HudCanvas hud_canvas_new(uint32_t width, uint32_t height);

// A canvas of the given size without icons: for callers that only draw (tests, tools).
// Throws std::length_error like hud_canvas_new.
HudCanvas hud_canvas_blank(uint32_t width, uint32_t height);

// Takes a new window size: keeps the existing bytes from the start, zero-fills added bytes,
// drops the excess. Nothing else changes; the next build_hud repaints everything.
// Throws std::length_error (canvas unchanged) when hud_canvas_byte_count refuses the size.
void hud_canvas_resize(HudCanvas& canvas, uint32_t width, uint32_t height);

// Stores a colour at a pixel's byte index, no blending. Indices past the end are ignored.
void put_pixel(HudCanvas& canvas, size_t index, uint32_t colour);
// Blends a colour over a pixel with the fill_rect rule. Indices past the end are ignored.
void blend_pixel(HudCanvas& canvas, size_t index, uint32_t colour);

// Fills a rectangle clipped to the canvas: alpha 0 draws nothing, 255 stores, else blends.
void fill_rect(HudCanvas& canvas, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour);
// Opaque one-line text with the 5 x 7 font; every code point (and every byte that is not
// valid UTF-8) advances the pen by one 6 x scale cell.
void draw_text(HudCanvas& canvas, int32_t x, int32_t y, int32_t scale, uint32_t colour,
               std::string_view text);
// Fill, then a 2-px border: top, bottom, left, right.
void draw_panel(HudCanvas& canvas, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t fill,
                uint32_t border);

// Byte index of pixel (px, py); the caller has checked that the pixel lies on the canvas.
inline size_t pixel_index(const HudCanvas& canvas, int32_t px, int32_t py) {
    return (static_cast<size_t>(py) * static_cast<size_t>(canvas.width) + static_cast<size_t>(px)) * 4;
}

}  // namespace thornmere
