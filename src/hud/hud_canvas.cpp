#include "hud/hud_canvas.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <string>

#include "hud/font.hpp"
#include "voxel_grid/numeric.hpp"

namespace thornmere {

CanvasBytes hud_canvas_byte_count(uint32_t width, uint32_t height) {
    const uint64_t bytes = static_cast<uint64_t>(width) * height * 4u;
    if (bytes > UINT32_MAX) return CanvasBytes{0, false};
    // The i32 width and height fields must hold the size as well. A fitting byte count keeps
    // both sides below 2^30 only while neither is 0: a 0 x 3e9 canvas would store a negative
    // height and break every layout sum anchored to it.
    if (width > static_cast<uint32_t>(INT32_MAX) || height > static_cast<uint32_t>(INT32_MAX)) {
        return CanvasBytes{0, false};
    }
    return CanvasBytes{static_cast<uint32_t>(bytes), true};
}

namespace {

uint32_t checked_byte_count(uint32_t width, uint32_t height) {
    const CanvasBytes b = hud_canvas_byte_count(width, height);
    if (!b.ok) {
        throw std::length_error("HUD canvas too large: " + std::to_string(width) + "x" +
                                std::to_string(height) +
                                " pixels need more than 4 GiB or a side beyond 2147483647");
    }
    return b.bytes;
}

}  // namespace

HudCanvas hud_canvas_blank(uint32_t width, uint32_t height) {
    const uint32_t bytes = checked_byte_count(width, height);
    HudCanvas c;
    c.pixels.assign(bytes, 0);
    c.width = static_cast<int32_t>(width);
    c.height = static_cast<int32_t>(height);
    return c;
}

void hud_canvas_resize(HudCanvas& canvas, uint32_t width, uint32_t height) {
    if (static_cast<int64_t>(width) == canvas.width && static_cast<int64_t>(height) == canvas.height) {
        return;
    }
    const uint32_t bytes = checked_byte_count(width, height);
    canvas.pixels.resize(bytes, 0);
    canvas.width = static_cast<int32_t>(width);
    canvas.height = static_cast<int32_t>(height);
}

namespace {

inline void store(uint8_t* p, uint32_t colour) {
    p[0] = static_cast<uint8_t>(colour);
    p[1] = static_cast<uint8_t>(colour >> 8);
    p[2] = static_cast<uint8_t>(colour >> 16);
    p[3] = static_cast<uint8_t>(colour >> 24);
}

// The blend rule on n consecutive pixels: colour channels (s * a + d * (255 - a)) / 255 and
// alpha min(255, a + d_A * (255 - a) / 255), both rounded down. The alpha rule equals
// (255 * a + d_A * (255 - a)) / 255 and never exceeds 255, so all four bytes follow one
// formula, worked here on four 16-bit lanes of a 64-bit word: every lane stays below 2^16,
// and v / 255 is computed exactly as (v + 1 + (v >> 8)) >> 8 for v <= 255 * 255.
static_assert(std::endian::native == std::endian::little,
              "pixels are read as 0xAABBGGRR words: bytes R, G, B, A in memory");
inline uint64_t spread(uint32_t x) {
    return (x & 0xFFull) | ((x & 0xFF00ull) << 8) | ((x & 0xFF0000ull) << 16) | ((x & 0xFF000000ull) << 24);
}
inline uint32_t gather(uint64_t v) {
    return static_cast<uint32_t>((v & 0xFFull) | ((v >> 8) & 0xFF00ull) | ((v >> 16) & 0xFF0000ull) |
                                 ((v >> 24) & 0xFF000000ull));
}

inline void blend_run_swar(uint8_t* p, size_t n, uint32_t colour) {
    constexpr uint64_t LOW = 0x00FF00FF00FF00FFull;
    constexpr uint64_t ONES = 0x0001000100010001ull;
    const uint64_t a = colour >> 24;
    const uint64_t ia = 255 - a;
    const uint64_t src = spread((colour & 0x00FFFFFFu) | 0xFF000000u) * a;  // (r a, g a, b a, 255 a)
    for (size_t i = 0; i < n; ++i, p += 4) {
        uint32_t d;
        std::memcpy(&d, p, 4);
        const uint64_t v = src + spread(d) * ia;
        const uint64_t q = ((v + ONES + ((v >> 8) & LOW)) >> 8) & LOW;
        const uint32_t out = gather(q);
        std::memcpy(p, &out, 4);
    }
}

// Four pixels at a time with one formula for all 16 bytes; written as a fixed-length inner
// loop over 16-bit values so that the compiler turns it into vector code.
inline void blend_run(uint8_t* p, size_t n, uint32_t colour) {
    const uint16_t a = static_cast<uint16_t>(colour >> 24);
    const uint16_t ia = static_cast<uint16_t>(255 - a);
    uint16_t src[16];
    for (int k = 0; k < 16; k += 4) {
        src[k + 0] = static_cast<uint16_t>((colour & 0xFFu) * a);
        src[k + 1] = static_cast<uint16_t>(((colour >> 8) & 0xFFu) * a);
        src[k + 2] = static_cast<uint16_t>(((colour >> 16) & 0xFFu) * a);
        src[k + 3] = static_cast<uint16_t>(255u * a);
    }
    // Panels mostly cover runs of identical pixels (the cleared canvas, other panels): a block
    // equal to the previous block's input takes that block's output without recomputing it.
    uint64_t last_in[2] = {0, 0};
    uint64_t last_out[2] = {0, 0};
    bool have_last = false;
    size_t i = 0;
    for (; i + 4 <= n; i += 4, p += 16) {
        uint64_t in[2];
        std::memcpy(in, p, 16);
        if (have_last && in[0] == last_in[0] && in[1] == last_in[1]) {
            std::memcpy(p, last_out, 16);
            continue;
        }
        for (int k = 0; k < 16; ++k) {
            const uint16_t v = static_cast<uint16_t>(src[k] + p[k] * ia);
            p[k] = static_cast<uint8_t>(static_cast<uint16_t>(v + 1 + (v >> 8)) >> 8);
        }
        last_in[0] = in[0];
        last_in[1] = in[1];
        std::memcpy(last_out, p, 16);
        have_last = true;
    }
    blend_run_swar(p, n - i, colour);
}

inline void blend(uint8_t* p, uint32_t colour) { blend_run(p, 1, colour); }

}  // namespace

void put_pixel(HudCanvas& canvas, size_t index, uint32_t colour) {
    if (index > canvas.pixels.size() || canvas.pixels.size() - index < 4) return;
    store(canvas.pixels.data() + index, colour);
}

void blend_pixel(HudCanvas& canvas, size_t index, uint32_t colour) {
    if (index > canvas.pixels.size() || canvas.pixels.size() - index < 4) return;
    blend(canvas.pixels.data() + index, colour);
}

void fill_rect(HudCanvas& canvas, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour) {
    // Clip in 64 bits: x + w can pass the i32 range for rectangles far off the canvas.
    const int64_t x0 = std::max<int64_t>(x, 0);
    const int64_t y0 = std::max<int64_t>(y, 0);
    const int64_t x1 = std::min<int64_t>(static_cast<int64_t>(x) + w, canvas.width);
    const int64_t y1 = std::min<int64_t>(static_cast<int64_t>(y) + h, canvas.height);
    if (y0 >= y1 || x0 >= x1) return;
    const uint32_t a = colour >> 24;
    if (a == 0) return;

    const size_t stride = static_cast<size_t>(canvas.width) * 4;
    uint8_t* row = canvas.pixels.data() + static_cast<size_t>(y0) * stride + static_cast<size_t>(x0) * 4;
    const size_t n = static_cast<size_t>(x1 - x0);
    if (a == 255) {
        uint8_t px[4];
        store(px, colour);
        for (int64_t yy = y0; yy < y1; ++yy, row += stride) {
            uint8_t* p = row;
            for (size_t i = 0; i < n; ++i, p += 4) std::memcpy(p, px, 4);
        }
        return;
    }
    for (int64_t yy = y0; yy < y1; ++yy, row += stride) {
        blend_run(row, n, colour);
    }
}

void draw_text(HudCanvas& canvas, int32_t x, int32_t y, int32_t scale, uint32_t colour,
               std::string_view text) {
    if (text.empty()) return;
    const int64_t width = canvas.width;
    const int64_t height = canvas.height;
    const int64_t advance = 6 * static_cast<int64_t>(scale);
    const int64_t dot = scale == 1 ? 1 : 2;
    uint8_t* const pixels = canvas.pixels.data();

    int64_t cell_left = x;
    for (size_t pos = 0; pos < text.size();) {
        const Utf8Step step = utf8_next(text, pos);
        pos += step.length;
        const int64_t left = cell_left;
        cell_left += advance;
        if (!step.valid) continue;  // a bad byte leaves one empty cell
        // With a positive scale every later cell lies further right: nothing more can show.
        if (scale > 0 && left >= width) break;
        const GlyphRows& rows = glyph_rows(fold_font_case(step.code_point));
        for (int64_t r = 0; r < 7; ++r) {
            const uint8_t mask = rows[static_cast<size_t>(r)];
            if (mask == 0) continue;
            const int64_t py = static_cast<int64_t>(y) + r * scale;
            for (int64_t k = 0; k < 5; ++k) {
                if (((mask >> (4 - k)) & 1u) == 0) continue;
                const int64_t px = left + k * scale;
                for (int64_t dy = 0; dy < dot; ++dy) {
                    const int64_t yy = py + dy;
                    if (yy < 0 || yy >= height) continue;
                    for (int64_t dx = 0; dx < dot; ++dx) {
                        const int64_t xx = px + dx;
                        if (xx < 0 || xx >= width) continue;
                        store(pixels + (static_cast<size_t>(yy) * static_cast<size_t>(width) +
                                        static_cast<size_t>(xx)) * 4,
                              colour);
                    }
                }
            }
        }
    }
}

void draw_panel(HudCanvas& canvas, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t fill,
                uint32_t border) {
    fill_rect(canvas, x, y, w, h, fill);
    fill_rect(canvas, x, y, w, 2, border);
    fill_rect(canvas, x, sat_add_i32(y, sat_add_i32(h, -2)), w, 2, border);
    fill_rect(canvas, x, y, 2, h, border);
    fill_rect(canvas, sat_add_i32(x, sat_add_i32(w, -2)), y, 2, h, border);
}

}  // namespace thornmere
