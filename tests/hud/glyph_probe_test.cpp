// The interface's two texts with an ampersand draw its glyph where the character stands.
#include <gtest/gtest.h>

#include <string>

#include "hud/font.hpp"
#include "hud/layout.hpp"
#include "hud_test_util.hpp"

using namespace thornmere;
using namespace thornmere::hudtest;

namespace {

constexpr int W = 1366;
constexpr int H = 800;

// The scale-1 cell of character `index` of a text drawn at (x, y), as rows of '#' and '.'.
std::string cell_at(const HudCanvas& c, int x, int y, size_t index, uint32_t colour) {
    std::string rows;
    for (int r = 0; r < 7; ++r) {
        for (int k = 0; k < 6; ++k) rows += pixel(c, x + 6 * static_cast<int>(index) + k, y + r) == colour ? '#' : '.';
        rows += '\n';
    }
    return rows;
}

std::string glyph_picture(uint32_t code_point) {
    std::string rows;
    for (uint8_t mask : glyph_rows(code_point)) {
        for (int k = 0; k < 5; ++k) rows += (mask >> (4 - k)) & 1 ? '#' : '.';
        rows += ".\n";  // the sixth column of a cell is the gap to the next character
    }
    return rows;
}

TEST(HudGlyphProbe, AmpersandTextsDrawTheGlyph) {
    const std::string amp = glyph_picture('&');
    ASSERT_NE(amp.find('#'), std::string::npos);

    GameState g;
    Villager v;
    v.id = 5;
    v.name = "Ada";
    g.villagers = {v};
    g.selection = {5};
    HudCanvas c = hud_canvas_blank(W, H);
    build_hud(c, g, 192.0f, 188.0f, HudTab::Build, 255, 255, false, {}, {}, {}, {});
    const std::string job_text = "ASSIGN JOB (CIVIL & MILITARY):";
    EXPECT_EQ(cell_at(c, 22, H - 258, job_text.find('&'), COLOR_TEXT_GOLD), amp);
    EXPECT_EQ(cell_at(c, 22, H - 258, job_text.find('M'), COLOR_TEXT_GOLD), glyph_picture('M'));

    g.selection.clear();
    build_hud(c, g, 192.0f, 188.0f, HudTab::Terraform, 255, 255, false, {}, {}, {}, {});
    const std::string sculpt_text = "SCULPT HILLS, MOATS & MINE TUNNELS!";
    EXPECT_EQ(cell_at(c, 558, H - 66, sculpt_text.find('&'), COLOR_TEXT_WHITE), amp);
    EXPECT_EQ(cell_at(c, 558, H - 66, sculpt_text.find('M', 20), COLOR_TEXT_WHITE), glyph_picture('M'));
}

}  // namespace
