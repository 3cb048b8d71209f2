/*
 * Tests the HUD's text figures and the whole frame that build_hud draws into a HudCanvas, checking
 * both the ordered list of ClickRegions it registers and sampled pixels. The helpers build
 * villagers and buildings with fixed fields, and draw forwards to build_hud with the camera target
 * at (192, 188), 255 for no selected building or tool, and no drag or overlays, so each test
 * passes only what it varies. Pixel expectations are colour stacks from the hudtest utilities, and
 * hud_click_action and point_over_hud are then asked about the same canvas. Several tests redraw
 * one canvas, and their counts assume each draw starts a fresh region list.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "hud/hit_test.hpp"
#include "hud/layout.hpp"
#include "hud/panels.hpp"
#include "hud_test_util.hpp"

using namespace thornmere;
using namespace thornmere::hudtest;

namespace {

// Positions anchored to the right or bottom edge are written as W - n or H - n, so the
// expectations follow these two constants.
constexpr int W = 1366;
constexpr int H = 800;

// Only id and mood vary between tests; the name fields are fixed so every villager draws the same
// text.
Villager villager(uint32_t id, float mood = 85.0f) {
    Villager v;
    v.id = id;
    v.name = "Ada";
    v.family_name = "Reed";
    v.personality = "Brave";
    v.mood = mood;
    return v;
}

// Every test building has a 3 x 3 footprint; only kind and completion vary.
Building building(BuildingKind kind, bool complete) {
    Building b;
    b.kind = kind;
    b.complete = complete;
    b.width = 3;
    b.depth = 3;
    return b;
}

// The defaults are the Build tab, 255 for both selections, an empty drag and no status, rename or
// chat text; the eighth build_hud argument is always false here.
void draw(HudCanvas& c, const GameState& g, HudTab tab = HudTab::Build, uint8_t sel_building = 255,
          uint8_t sel_tool = 255, DragRect drag = {}, std::optional<std::string_view> status = {},
          std::optional<std::string_view> rename = {}, std::optional<std::string_view> chat = {}) {
    build_hud(c, g, 192.0f, 188.0f, tab, sel_building, sel_tool, false, drag, status, rename, chat);
}

}  // namespace

TEST(HudFigures, TierMoodClockAndBars) {
    // Each boundary is probed on both sides, e.g. 2 gives Camp and 3 gives Hamlet, 149 gives City
    // and 150 gives Duchy.
    const std::pair<size_t, const char*> tiers[] = {{0, "Camp"},   {2, "Camp"},       {3, "Hamlet"},
                                                    {9, "Hamlet"}, {10, "Village"},   {49, "Township"},
                                                    {149, "City"}, {150, "Duchy"},    {500, "Kingdom"}};
    for (const auto& [n, name] : tiers) EXPECT_STREQ(settlement_tier_name(n), name) << n;

    // An empty list reports 100 rather than dividing by zero.
    EXPECT_EQ(hud_average_mood({}), 100);
    // 50 and 51 average 50.5, and the expected 51 shows rounding rather than truncation; 10, 11
    // and 11 average 10.67, which also gives 11.
    EXPECT_EQ(hud_average_mood({villager(1, 50.0f), villager(2, 51.0f)}), 51);
    EXPECT_EQ(hud_average_mood({villager(1, 10.0f), villager(2, 11.0f), villager(3, 11.0f)}), 11);
    // A NaN mood gives 0 instead of an undefined conversion.
    EXPECT_EQ(hud_average_mood({villager(1, NAN)}), 0);

    struct Clock {
        float t;
        uint32_t h, m;
    };
    // 9.5 gives 9:30 (0.5 h x 60); 23.99 gives 23:59 because 0.99 x 60 = 59.4 is cut down;
    // negative and NaN times give 0:00.
    for (const Clock& k : {Clock{9.5f, 9, 30}, Clock{23.99f, 23, 59}, Clock{0.0f, 0, 0}, Clock{-1.5f, 0, 0},
                           Clock{NAN, 0, 0}}) {
        EXPECT_EQ(hud_clock(k.t).hours, k.h) << k.t;
        EXPECT_EQ(hud_clock(k.t).minutes, k.m) << k.t;
    }

    // 100 maps to 202 px and 50 to 101, so the length is value x 2.02; values above 100 stop at
    // 202, and negative or NaN values give 0.
    for (auto [v, len] : {std::pair{150.0f, 202}, {100.0f, 202}, {50.0f, 101}, {-3.0f, 0}, {NAN, 0}}) {
        EXPECT_EQ(need_bar_length(v), len) << v;
    }
}

TEST(HudFigures, TopBarTexts) {
    GameState g;
    g.day = 4;
    g.season = Season::Summer;
    g.time_of_day = 9.5f;
    g.resources.wood = 12;
    g.resources.stone = 3;
    g.resources.food = 40;
    g.resources.gold = 7;
    // The day is printed unpadded and the clock zero-padded: 9.5 becomes 09:30.
    EXPECT_EQ(hud_date_line(g), "D4 Summer 09:30");
    // With no villagers the population is 0 and the mood part falls back to the empty average,
    // 100%.
    EXPECT_EQ(hud_resources_line(g), "W:12 S:3 F:40 G:7 POP:0/2 100%");
    EXPECT_EQ(hud_settlement_line(g), "Thornmere Camp [Camp]");

    g.buildings = {building(BuildingKind::Manor, true), building(BuildingKind::Cottage, true),
                   building(BuildingKind::Cottage, true), building(BuildingKind::Manor, false)};
    g.villagers = {villager(1, 50.0f), villager(2, 51.0f), villager(3, 51.0f)};
    // Mood 50, 51 and 51 average 50.67 and print as 51%.
    EXPECT_EQ(hud_resources_line(g), "W:12 S:3 F:40 G:7 POP:3/16 51%");
    // The bracketed tier moves from Camp to Hamlet while the name before it stays the same.
    EXPECT_EQ(hud_settlement_line(g), "Thornmere Camp [Hamlet]");
}

TEST(HudFrame, RegionListOfOneState) {
    GameState g;
    g.villagers = {villager(5)};
    g.villagers[0].job = Job::Miner;
    g.selection = {5};
    g.log = {"Hello"};
    HudCanvas c = hud_canvas_blank(W, H);
    draw(c, g);

    struct R {
        GameActionKind kind;
        int arg, x, y, w, h;
    };
    // The expected order is: rename bar, four speed buttons, tilt-shift, chat button, eleven job
    // buttons, six tabs and nine build cards.
    std::vector<R> want = {{GameActionKind::OpenRename, 0, 8, 6, 260, 32}};
    for (int i = 0; i < 4; ++i) want.push_back({GameActionKind::SetSpeed, 0, W - 210 + 38 * i, 8, 34, 28});
    want.push_back({GameActionKind::ToggleTiltShift, 0, W - 54, 8, 44, 28});
    want.push_back({GameActionKind::OpenChat, 0, 12, 88, 134, 22});
    // Job buttons fill a 3-column grid in this arg order: k = 4 sits in column 1, row 1, at x 22 +
    // 90 = 112, y H - 244 + 25.
    const int jobs[11] = {0, 1, 2, 3, 4, 5, 10, 6, 7, 8, 9};
    for (int k = 0; k < 11; ++k)
        want.push_back({GameActionKind::AssignJob, jobs[k], 22 + 90 * (k % 3), H - 244 + 25 * (k / 3), 86, 21});
    for (int i = 0; i < 6; ++i) want.push_back({GameActionKind::SelectTab, i, 8 + 110 * i, H - 126, 106, 26});
    const int build_kinds[9] = {0, 1, 2, 3, 4, 5, 10, 9, 17};
    for (int j = 0; j < 9; ++j)
        want.push_back({GameActionKind::SelectBuilding, build_kinds[j], 8 + 90 * j, H - 94, 88, 88});

    // The size is asserted first so the index loop below cannot read past the region list.
    ASSERT_EQ(c.regions.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        const ClickRegion& r = c.regions[i];
        EXPECT_TRUE(r.action.is(want[i].kind)) << i;
        EXPECT_EQ(r.action.arg, want[i].arg) << i;
        EXPECT_EQ((std::array{r.x, r.y, r.w, r.h}), (std::array{want[i].x, want[i].y, want[i].w, want[i].h})) << i;
    }
    // Each speed button's action carries a float from 0 to 3 that equals its index.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(c.regions[1 + i].action.value_f32(), static_cast<float>(i));
    // The minimap is a 168-px square with a 10-px margin: W - 178 = W - 10 - 168.
    EXPECT_EQ(c.minimap_x, W - 178);
    EXPECT_EQ(c.minimap_y, H - 178);
    EXPECT_EQ(c.minimap_w, 168);
    EXPECT_EQ(c.minimap_h, 168);

    // The miner's job button is the active one.
    EXPECT_EQ(pixel(c, 22 + 3, H - 244 + 25 + 3), stacked({COLOR_PANEL, COLOR_BUTTON_ACTIVE}));
    // The k = 0 button directly above keeps the plain button colour.
    EXPECT_EQ(pixel(c, 22 + 3, H - 244 + 3), stacked({COLOR_PANEL, COLOR_BUTTON}));

    // Between two job buttons: neither a control nor HUD, so clicks act on the world.
    EXPECT_TRUE(hud_click_action(c, 22 + 88, H - 240).is_none());
    // Job button 0 covers columns 22 to 107 and button 1 starts at 112, so x 110 lies in the gap,
    // while x 62 on the same row is inside button 0.
    EXPECT_FALSE(point_over_hud(c, 22 + 88, H - 240));
    EXPECT_TRUE(point_over_hud(c, 22 + 40, H - 240));
}

TEST(HudFrame, SpeedButtonHighlight) {
    // 1.05 lights button 1, so the match allows a small difference; 0.5 is close to no button and
    // lights none.
    const float speeds[] = {2.0f, 0.0f, 1.05f, 0.5f};
    const int lit[] = {2, 0, 1, -1};
    for (int s = 0; s < 4; ++s) {
        GameState g;
        g.game_speed = speeds[s];
        HudCanvas c = hud_canvas_blank(W, H);
        draw(c, g);
        for (int i = 0; i < 4; ++i) {
            const uint32_t fill = i == lit[s] ? COLOR_BUTTON_ACTIVE : COLOR_BUTTON;
            EXPECT_EQ(pixel(c, W - 210 + 38 * i + 3, 11), stacked({COLOR_PANEL, fill})) << speeds[s] << " " << i;
        }
    }
}

TEST(HudFrame, MessageLogAndChatLine) {
    GameState g;
    HudCanvas c = hud_canvas_blank(W, H);
    draw(c, g);
    EXPECT_EQ(pixel(c, 100, 53), 0u);  // no log panel, no chat button
    for (const ClickRegion& r : c.regions) EXPECT_FALSE(r.action.is(GameActionKind::OpenChat));

    // Passing chat text adds the chat box and a log panel even though the log is empty.
    draw(c, g, HudTab::Build, 255, 255, {}, {}, {}, std::string_view("hi"));
    EXPECT_EQ(pixel(c, 100, 83), stacked({0xbc241812u, COLOR_BORDER_SLATE}));  // panel 32 high
    EXPECT_EQ(pixel(c, 100, 84), 0u);
    EXPECT_EQ(pixel(c, 100, 88), stacked({0xf224160eu, COLOR_BORDER_GOLD}));  // chat box at y 88

    // Only lines that begin with "[MP]" or "[CHAT]" take the network colour; the prefix in the
    // middle of a line and "[CHAX]" stay white. Line i is sampled at y 59 + 16i.
    g.log = {"[MP] Bo: hi", "x [MP] later", "[CHAX] no", "[CHAT] Al: yo"};
    draw(c, g);
    const uint32_t net = 0xffffe282u;
    const bool expect_net[4] = {true, false, false, true};
    for (int i = 0; i < 4; ++i) {
        const int y = 59 + 16 * i;
        EXPECT_EQ(count_colour(c, 20, y, 300, 7, net) > 0, expect_net[i]) << i;
        EXPECT_EQ(count_colour(c, 20, y, 300, 7, COLOR_TEXT_WHITE) > 0, !expect_net[i]) << i;
    }
}

TEST(HudFrame, VillagerPanelNeedsAndMissingSelection) {
    GameState g;
    g.villagers = {villager(5), villager(6)};
    g.villagers[0].food = 150.0f;
    g.villagers[0].water = -3.0f;
    g.selection = {99, 5};  // first id belongs to nobody: no panel even though 5 exists
    HudCanvas c = hud_canvas_blank(W, H);
    draw(c, g);
    // The panel follows only the first selected id, so id 99 hides it.
    for (const ClickRegion& r : c.regions) EXPECT_FALSE(r.action.is(GameActionKind::AssignJob));

    g.selection = {5, 6};
    draw(c, g);
    const int food_y = H - 344;
    // Food 150 draws the full 202 px, so column 81 + 201 is the last one lit and 81 + 202 is not.
    EXPECT_EQ(pixel(c, 81 + 201, food_y + 1), 0xff309ce8u);
    EXPECT_NE(pixel(c, 81 + 202, food_y + 1), 0xff309ce8u);
    EXPECT_EQ(count_colour(c, 81, food_y + 16, 204, 8, 0xffeeac34u), 0);  // water -3: empty bar
}

TEST(HudFrame, UnknownTabShowsBuildCardsWithoutHighlight) {
    GameState g;
    HudCanvas c = hud_canvas_blank(W, H);
    // Tab values 7 and 9 match no tab: nine build cards are drawn and no tab button is lit. The
    // second pass counting 9, not 18, needs each draw to reset the regions.
    for (uint8_t tab : {7, 9}) {
        draw(c, g, static_cast<HudTab>(tab));
        int cards = 0;
        for (const ClickRegion& r : c.regions) cards += r.action.is(GameActionKind::SelectBuilding);
        EXPECT_EQ(cards, 9);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(pixel(c, 8 + 110 * i + 4, H - 122), stacked({COLOR_PANEL})) << i;
    }
    draw(c, g, HudTab::Diplomacy);
    // Diplomacy lights tab index 4, at x 8 + 440.
    EXPECT_EQ(pixel(c, 8 + 110 * 4 + 4, H - 122), stacked({COLOR_BUTTON_ACTIVE}));
}

TEST(HudFrame, OverlaysStatusRenameDrag) {
    GameState g;
    HudCanvas c = hud_canvas_blank(1280, 720);
    const std::string status(100, 'X');
    draw(c, g, HudTab::Build, 255, 255, {}, std::string_view(status));
    // A 100-character status still gives a bar from column 28 to 1251 on a 1280-wide canvas, 28 px
    // in from each side.
    EXPECT_EQ(pixel(c, 28, 60), stacked({0xe88a5228u, COLOR_BORDER_GOLD}));
    EXPECT_EQ(pixel(c, 27, 60), 0u);
    EXPECT_EQ(pixel(c, 28 + 1223, 60), stacked({0xe88a5228u, COLOR_BORDER_GOLD}));
    EXPECT_EQ(pixel(c, 28 + 1224, 60), 0u);

    // Rename field: opaque fill at X + 16, Y + 2 with X = 430, Y = 312.
    draw(c, g, HudTab::Build, 255, 255, {}, {}, std::string_view("Ab"));
    EXPECT_EQ(pixel(c, 430 + 16 + 3, 312 + 2 + 3), 0xff20140eu);
    for (const ClickRegion& r : c.regions) EXPECT_FALSE(r.action.is(GameActionKind::OpenChat));

    // The dialog's X and Y round toward zero: on 401 x 95, X = -19 / 2 = -9 and Y = -1 / 2 = 0,
    // so the field's 2-px border starts at column 7 and row 2 (flooring would give 6 and 1).
    HudCanvas small = hud_canvas_blank(401, 95);
    draw(small, g, HudTab::Build, 255, 255, {}, {}, std::string_view(""));
    const uint32_t field_border = stacked({0xff20140eu, COLOR_BORDER_SLATE});
    EXPECT_EQ(pixel(small, 9, 4), 0xff20140eu);
    EXPECT_EQ(pixel(small, 8, 4), field_border);
    EXPECT_EQ(pixel(small, 9, 3), field_border);
    EXPECT_EQ(pixel(small, 9, 2), field_border);
    EXPECT_NE(pixel(small, 9, 1), field_border);

    // This drag is only 4 px wide (x 10 to 14) and leaves (11, 150) untouched.
    DragRect thin{1, 10.0f, 100.0f, 14.0f, 300.0f};
    draw(c, g, HudTab::Build, 255, 255, thin);
    EXPECT_EQ(pixel(c, 11, 150), 0u);

    // The corners are given in reverse; the box covers columns 100 to 299 and rows 50 to 199, with
    // border on the edges, fill inside and nothing on the far bounds 300 and 200.
    DragRect drag{1, 300.0f, 200.0f, 100.0f, 50.0f};
    draw(c, g, HudTab::Build, 255, 255, drag);
    const uint32_t border = stacked({0x2d70d240u, 0xdc86f258u});
    EXPECT_EQ(pixel(c, 100, 150), border);
    EXPECT_EQ(pixel(c, 299, 150), border);
    EXPECT_EQ(pixel(c, 150, 199), border);
    EXPECT_EQ(pixel(c, 150, 100), stacked({0x2d70d240u}));
    EXPECT_EQ(pixel(c, 99, 150), 0u);
    EXPECT_EQ(pixel(c, 300, 150), 0u);
    EXPECT_EQ(pixel(c, 150, 200), 0u);

    DragRect wild{1, NAN, 1e30f, -1e30f, 5.0f};
    draw(c, g, HudTab::Build, 255, 255, wild);  // must not trap on the conversions
}

TEST(HudFrame, TinyCanvasesDrawSafely) {
    GameState g;
    g.log = {"line"};
    g.villagers = {villager(1)};
    g.selection = {1};
    // Sizes include an empty canvas and one thinner than any panel; every tab 0 to 6 is drawn with
    // extreme camera values, both selections and all overlays, and the pixel buffer must stay w x
    // h x 4 bytes.
    for (auto [w, h] : {std::pair{0u, 0u}, {1u, 1u}, {37u, 5u}, {200u, 150u}}) {
        HudCanvas c = hud_canvas_blank(w, h);
        for (uint8_t tab = 0; tab < 7; ++tab)
            build_hud(c, g, 1e9f, -1e9f, static_cast<HudTab>(tab), 3, 2, true, DragRect{1, 0, 0, 50, 50},
                      std::string_view("status"), std::string_view("name"), std::string_view("chat"));
        EXPECT_EQ(c.pixels.size(), static_cast<size_t>(w) * h * 4);
    }
}
