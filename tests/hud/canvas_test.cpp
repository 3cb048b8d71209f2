#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "hud/font.hpp"
#include "hud/hud_canvas.hpp"

using namespace thornmere;

namespace {

std::array<uint8_t, 4> px(const HudCanvas& c, int x, int y) {
    const size_t i = pixel_index(c, x, y);
    return {c.pixels[i], c.pixels[i + 1], c.pixels[i + 2], c.pixels[i + 3]};
}

// One character per pixel: '#' painted (any byte non-zero), '.' untouched.
std::string mask(const HudCanvas& c) {
    std::string s;
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            const auto p = px(c, x, y);
            s += (p[0] | p[1] | p[2] | p[3]) ? '#' : '.';
        }
        s += '\n';
    }
    return s;
}

// Columns of one row that text painted, as a string of '#' and '.'.
std::string row_mask(const HudCanvas& c, int y) {
    std::string s;
    for (int x = 0; x < c.width; ++x) s += px(c, x, y)[3] ? '#' : '.';
    return s;
}

}  // namespace

TEST(HudBlend, FillRuleTable) {
    struct Case {
        const char* what;
        std::array<uint8_t, 4> before;
        uint32_t colour;
        std::array<uint8_t, 4> after;
    };
    const Case cases[] = {
        {"panel over transparent is darkened by alpha", {0, 0, 0, 0}, COLOR_PANEL, {17, 25, 37, 228}},
        {"second panel raises alpha towards 255", {17, 25, 37, 228}, COLOR_PANEL, {19, 27, 41, 252}},
        {"alpha 0 draws nothing", {9, 8, 7, 6}, 0x00FFFFFFu, {9, 8, 7, 6}},
        {"opaque stores exactly", {9, 8, 7, 6}, 0xFF112233u, {0x33, 0x22, 0x11, 0xFF}},
        {"alpha saturates at 255", {255, 255, 255, 255}, 0x80000000u, {127, 127, 127, 255}},
    };
    for (const Case& k : cases) {
        HudCanvas c = hud_canvas_blank(1, 1);
        std::memcpy(c.pixels.data(), k.before.data(), 4);
        fill_rect(c, 0, 0, 1, 1, k.colour);
        EXPECT_EQ(px(c, 0, 0), k.after) << k.what;
    }
}

// The fill loop works several pixels at a time; every alpha, every destination byte and
// every run length up to a few vectors must still match the plain rule.
TEST(HudBlend, FastPathMatchesTheRuleForEveryByte) {
    for (uint32_t rgb : {0x000000u, 0xFFFFFFu, 0x2a1c14u, 0x8040C0u}) {
        for (uint32_t a = 1; a < 255; ++a) {
            const uint32_t colour = rgb | a << 24;
            HudCanvas c = hud_canvas_blank(256, 1);
            for (size_t i = 0; i < 256; ++i) {
                c.pixels[4 * i] = static_cast<uint8_t>(i);
                c.pixels[4 * i + 1] = static_cast<uint8_t>(255 - i);
                c.pixels[4 * i + 2] = static_cast<uint8_t>(i * 7);
                c.pixels[4 * i + 3] = static_cast<uint8_t>(i * 13);
            }
            const std::vector<uint8_t> before = c.pixels;
            const int run = 1 + static_cast<int>(a % 23);  // also runs that end mid-vector
            fill_rect(c, 0, 0, 256 - static_cast<int>(a % 5), 1, colour);
            for (size_t i = 0; i < 256; ++i) {
                const bool filled = i < 256 - a % 5;
                for (size_t ch = 0; ch < 4; ++ch) {
                    const uint32_t d = before[4 * i + ch];
                    uint32_t want = d;
                    if (filled) {
                        const uint32_t s = (colour >> (8 * ch)) & 0xFFu;
                        want = ch < 3 ? (s * a + d * (255 - a)) / 255 : std::min(255u, a + d * (255 - a) / 255);
                    }
                    ASSERT_EQ(c.pixels[4 * i + ch], want) << "a " << a << " pixel " << i << " channel " << ch;
                }
            }
            HudCanvas r = hud_canvas_blank(32, 1);
            fill_rect(r, 3, 0, run, 1, colour);
            for (int x = 0; x < 32; ++x)
                ASSERT_EQ(px(r, x, 0)[3] != 0, x >= 3 && x < 3 + run) << run << " " << x;
        }
    }
}

// Blocks of pixels equal to the block before them reuse its result: runs of equal pixels
// that start and end inside a block, and a single changed byte, must still follow the rule.
TEST(HudBlend, RepeatedBlocksMatchTheRule) {
    const uint32_t colour = 0xe42a1c14u;
    const uint32_t a = colour >> 24;
    HudCanvas c = hud_canvas_blank(200, 1);
    for (size_t i = 0; i < 200; ++i) {
        const uint8_t v = static_cast<uint8_t>(i < 100 ? (i / 9) * 20 : 7);
        for (size_t ch = 0; ch < 4; ++ch) c.pixels[4 * i + ch] = static_cast<uint8_t>(v + ch);
    }
    c.pixels[4 * 150 + 2] = 99;  // one byte differs inside an otherwise repeating stretch
    const std::vector<uint8_t> before = c.pixels;
    fill_rect(c, 0, 0, 200, 1, colour);
    for (size_t i = 0; i < 200; ++i) {
        for (size_t ch = 0; ch < 4; ++ch) {
            const uint32_t d = before[4 * i + ch];
            const uint32_t s = (colour >> (8 * ch)) & 0xFFu;
            const uint32_t want = ch < 3 ? (s * a + d * (255 - a)) / 255 : std::min(255u, a + d * (255 - a) / 255);
            ASSERT_EQ(c.pixels[4 * i + ch], want) << "pixel " << i << " channel " << ch;
        }
    }
}

TEST(HudFillRect, ClipsAtEveryEdge) {
    struct Case {
        int x, y, w, h;
        const char* expected;  // 4 x 3 canvas
    };
    const Case cases[] = {
        {-5, -5, 7, 7, "##..\n" "##..\n" "....\n"},          // top-left corner
        {2, 0, 10, 1, "..##\n" "....\n" "....\n"},           // runs off the right edge
        {1, 2, 2, 9, "....\n" "....\n" ".##.\n"},            // runs off the bottom
        {-10, 1, INT32_MAX, 1, "....\n" "####\n" "....\n"},  // huge width, no overflow
        {INT32_MAX - 1, 0, INT32_MAX, 3, "....\n" "....\n" "....\n"},
        {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, "....\n" "....\n" "....\n"},
        {0, INT32_MIN, 4, INT32_MAX, "....\n" "....\n" "....\n"},
        {1, 1, 0, 5, "....\n" "....\n" "....\n"},            // zero width
        {1, 1, 2, -1, "....\n" "....\n" "....\n"},           // negative height
        {4, 0, 1, 1, "....\n" "....\n" "....\n"},            // just past the right edge
    };
    for (const Case& k : cases) {
        for (uint32_t colour : {0xFF0000FFu, 0x80FF0000u}) {
            HudCanvas c = hud_canvas_blank(4, 3);
            fill_rect(c, k.x, k.y, k.w, k.h, colour);
            EXPECT_EQ(mask(c), k.expected) << k.x << "," << k.y << "," << k.w << "," << k.h;
        }
    }
    HudCanvas c = hud_canvas_blank(8, 8);
    fill_rect(c, -5, -5, 10, 10, 0xFFFFFFFFu);
    EXPECT_EQ(px(c, 4, 4)[3], 255);
    EXPECT_EQ(px(c, 5, 4)[3], 0);
    EXPECT_EQ(px(c, 4, 5)[3], 0);

    HudCanvas empty = hud_canvas_blank(0, 0);
    fill_rect(empty, 0, 0, 5, 5, 0xFFFFFFFFu);
    draw_text(empty, 0, 0, 2, 0xFFFFFFFFu, "ABC");
    draw_panel(empty, 0, 0, 5, 5, COLOR_PANEL, COLOR_BORDER_GOLD);
    EXPECT_TRUE(empty.pixels.empty());
}

TEST(HudFillRect, PanelBorderBlendsCornersTwice) {
    HudCanvas c = hud_canvas_blank(6, 6);
    draw_panel(c, 0, 0, 6, 6, 0, 0x80FFFFFFu);
    // One blend of white at alpha 128: 128; two: 128 + 127 * 127 / 255 = 191.
    EXPECT_EQ(px(c, 2, 0)[3], 128);
    EXPECT_EQ(px(c, 0, 0)[3], 191);
    EXPECT_EQ(px(c, 5, 5)[3], 191);
    EXPECT_EQ(px(c, 2, 2)[3], 0);
}

TEST(HudText, CellAdvanceFoldingAndGaps) {
    HudCanvas c = hud_canvas_blank(40, 20);
    draw_text(c, 10, 10, 1, 0xFFFFFFFFu, "A B");
    // Row 3 of A (1F) and of B (1E): A at 10..14, the space's cell 16..21 untouched, B from 22.
    EXPECT_EQ(row_mask(c, 13), "..........#####.......####..............");

    HudCanvas lower = hud_canvas_blank(30, 7);
    HudCanvas upper = hud_canvas_blank(30, 7);
    draw_text(lower, 0, 0, 1, 0xFFFFFFFFu, "abc");
    draw_text(upper, 0, 0, 1, 0xFFFFFFFFu, "ABC");
    EXPECT_EQ(lower.pixels, upper.pixels);
    EXPECT_NE(mask(upper).find('#'), std::string::npos);

    // The ampersand has its own glyph in one cell: the I after it still stands in cell 2.
    for (int scale : {1, 2}) {
        HudCanvas amp = hud_canvas_blank(60, 20);
        HudCanvas space = hud_canvas_blank(60, 20);
        draw_text(amp, 0, 0, scale, 0xFFFFFFFFu, "I&I");
        draw_text(space, 0, 0, scale, 0xFFFFFFFFu, "I I");
        EXPECT_NE(amp.pixels, space.pixels) << scale;
        // Second I starts at 12 * scale; its top bar begins one column in (0E).
        EXPECT_EQ(px(amp, 12 * scale + scale, 0)[3], 255) << scale;
        EXPECT_EQ(px(amp, 12 * scale, 0)[3], 0) << scale;
    }

    // The copyright sign is two bytes but one cell: the B after it stands in cell 2.
    HudCanvas copy = hud_canvas_blank(30, 7);
    draw_text(copy, 0, 0, 1, 0xFFFFFFFFu, "\xC2\xA9" "B");
    EXPECT_EQ(row_mask(copy, 0), ".###..####....................");
}

TEST(HudText, ScaleTwoIsSolidAndStoresColourUnblended) {
    HudCanvas c = hud_canvas_blank(20, 20);
    draw_text(c, 3, 2, 2, 0x80402010u, "I");
    // Top bar (0E) covers columns x + 2 to x + 7, rows y and y + 1; the glyph ends at row y + 13.
    EXPECT_EQ(row_mask(c, 2), ".....######.........");
    EXPECT_EQ(row_mask(c, 15), ".....######.........");
    EXPECT_EQ(row_mask(c, 16), "....................");
    EXPECT_EQ(row_mask(c, 1), "....................");
    EXPECT_EQ(px(c, 5, 2), (std::array<uint8_t, 4>{0x10, 0x20, 0x40, 0x80}));

    // Scale 3: 2 x 2 dots three pixels apart, leaving a gap column.
    HudCanvas s3 = hud_canvas_blank(20, 3);
    draw_text(s3, 0, 0, 3, 0xFFFFFFFFu, "-");
    EXPECT_EQ(row_mask(s3, 0), "....................");
    HudCanvas s3b = hud_canvas_blank(20, 12);
    draw_text(s3b, 0, 0, 3, 0xFFFFFFFFu, "-");
    EXPECT_EQ(row_mask(s3b, 9), "##.##.##.##.##......");
}

TEST(HudText, ClipsPixelByPixel) {
    HudCanvas right = hud_canvas_blank(8, 7);
    draw_text(right, 4, 0, 1, 0xFFFFFFFFu, "HH");
    EXPECT_EQ(row_mask(right, 0), "....#...");
    EXPECT_EQ(row_mask(right, 3), "....####");

    HudCanvas left = hud_canvas_blank(8, 7);
    draw_text(left, -6, 0, 1, 0xFFFFFFFFu, "HL");
    EXPECT_EQ(row_mask(left, 6), "#####...");

    HudCanvas big = hud_canvas_blank(8, 7);
    draw_text(big, INT32_MAX - 3, INT32_MAX - 3, 2, 0xFFFFFFFFu, "HHHH");
    draw_text(big, INT32_MIN, 0, INT32_MAX, 0xFFFFFFFFu, "HHHH");
    EXPECT_EQ(mask(big).find('#'), std::string::npos);
}

TEST(HudText, InvalidUtf8TakesOneEmptyCellPerBadByte) {
    struct Case {
        std::string text;
        int cell_of_a;  // cell index where the trailing A is drawn
    };
    const Case cases[] = {
        {"\xFF" "A", 1},                  // impossible byte
        {"\x80\x80" "A", 2},              // stray continuation bytes
        {"\xE2\x82" "A", 2},              // sequence cut short by a plain byte
        {"\xC0\xAF" "A", 2},              // overlong form of '/'
        {"\xED\xA0\x80" "A", 3},          // surrogate
        {"\xF4\x90\x80\x80" "A", 4},      // above U+10FFFF
        {"\xE2\x82\xAC" "A", 1},          // valid three-byte sign: one cell
        {"\xF0\x9F\x98\x80" "A", 1},      // valid four-byte sign: one cell
    };
    for (const Case& k : cases) {
        HudCanvas c = hud_canvas_blank(60, 7);
        draw_text(c, 0, 0, 1, 0xFFFFFFFFu, k.text);
        std::string expected(60, '.');
        for (int i = 0; i < 5; ++i) expected[static_cast<size_t>(6 * k.cell_of_a + i)] = '#';
        EXPECT_EQ(row_mask(c, 3), expected) << "cell " << k.cell_of_a;
    }

    // A lead byte at the very end of the text must not read past it (the sanitizer build
    // catches a read of the byte after the buffer).
    for (const char* tail : {"\xC3", "\xE2\x82", "\xF0\x9F\x98"}) {
        std::vector<char> buf(tail, tail + std::strlen(tail));
        HudCanvas c = hud_canvas_blank(30, 7);
        draw_text(c, 0, 0, 1, 0xFFFFFFFFu, std::string_view(buf.data(), buf.size()));
        EXPECT_EQ(mask(c).find('#'), std::string::npos);
    }
}

TEST(HudFont, HasTheFiftyThreeGlyphs) {
    int with_glyph = 0;
    for (uint32_t cp = 0; cp < 256; ++cp) {
        const GlyphRows& r = glyph_rows(cp);
        bool any = false;
        for (uint8_t m : r) {
            EXPECT_LT(m, 32u) << cp;
            any = any || m != 0;
        }
        with_glyph += any;
    }
    EXPECT_EQ(with_glyph, 53);
    EXPECT_EQ(glyph_rows(' '), GlyphRows{});
    EXPECT_EQ(glyph_rows('a'), GlyphRows{});  // folding is the caller's step
    EXPECT_EQ(glyph_rows(0x1F600), GlyphRows{});
    EXPECT_EQ(glyph_rows(0xA9), (GlyphRows{0x0E, 0x11, 0x17, 0x14, 0x17, 0x11, 0x0E}));
    EXPECT_EQ(glyph_rows('%'), (GlyphRows{0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03}));
}

TEST(HudCanvasSize, RefusesByteCountsBeyond32Bits) {
    EXPECT_TRUE(hud_canvas_byte_count(65535, 16384).ok);
    EXPECT_EQ(hud_canvas_byte_count(65535, 16384).bytes, 4294901760u);
    EXPECT_FALSE(hud_canvas_byte_count(65536, 16384).ok);
    EXPECT_FALSE(hud_canvas_byte_count(UINT32_MAX, UINT32_MAX).ok);
    EXPECT_FALSE(hud_canvas_byte_count(1u << 30, 1).ok);
    // An empty canvas is fine, but each side must still fit the i32 fields.
    EXPECT_TRUE(hud_canvas_byte_count(0, INT32_MAX).ok);
    EXPECT_FALSE(hud_canvas_byte_count(0, UINT32_MAX).ok);
    EXPECT_FALSE(hud_canvas_byte_count(3000000000u, 0).ok);
    EXPECT_THROW(hud_canvas_blank(0, 3000000000u), std::length_error);
    EXPECT_THROW(hud_canvas_blank(70000, 70000), std::length_error);

    HudCanvas c = hud_canvas_blank(2, 2);
    c.pixels[0] = 7;
    c.pixels[15] = 9;
    EXPECT_THROW(hud_canvas_resize(c, 1u << 31, 2), std::length_error);
    EXPECT_THROW(hud_canvas_resize(c, 1u << 31, 0), std::length_error);
    EXPECT_EQ(c.width, 2);
    EXPECT_EQ(c.height, 2);
    EXPECT_EQ(c.pixels.size(), 16u);

    hud_canvas_resize(c, 3, 2);  // grows: old bytes kept from the start, new bytes zero
    EXPECT_EQ(c.width, 3);
    EXPECT_EQ(c.height, 2);
    ASSERT_EQ(c.pixels.size(), 24u);
    EXPECT_EQ(c.pixels[0], 7);
    EXPECT_EQ(c.pixels[15], 9);
    EXPECT_EQ(c.pixels[23], 0);
    hud_canvas_resize(c, 1, 1);  // shrinks: excess dropped
    EXPECT_EQ(c.pixels.size(), 4u);
    EXPECT_EQ(c.pixels[0], 7);

    // Indices past the end are ignored rather than written.
    put_pixel(c, 4, 0xFFFFFFFFu);
    blend_pixel(c, 2, 0xFFFFFFFFu);
    put_pixel(c, SIZE_MAX, 0xFFFFFFFFu);
    EXPECT_EQ(c.pixels.size(), 4u);
    EXPECT_EQ(c.pixels[0], 7);
}
