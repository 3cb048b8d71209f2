/*
 * Tests single HUD pieces: build cards, with their cost colour, icon blit and single region, and
 * the panel each tab gets from build_hud. regions_of filters the canvas's regions by action kind
 * in draw order, so tests can index cards, tools or diplomacy buttons by position. Other checks
 * click chosen points through hud_click_action and compare the returned action, or count a colour
 * inside a small rectangle with count_colour.
 */
#include <gtest/gtest.h>

#include "hud/hit_test.hpp"
#include "hud/layout.hpp"
#include "hud/panels.hpp"
#include "hud_test_util.hpp"

using namespace thornmere;
using namespace thornmere::hudtest;

namespace {

constexpr int W = 1366;
constexpr int H = 800;

// The copied regions keep the canvas's draw order, which the tests use as card positions.
std::vector<ClickRegion> regions_of(const HudCanvas& c, GameActionKind kind) {
    std::vector<ClickRegion> out;
    for (const ClickRegion& r : c.regions)
        if (r.action.is(kind)) out.push_back(r);
    return out;
}

}  // namespace

TEST(HudCards, CostColourFollowsStocks) {
    struct Case {
        BuildingKind kind;
        int wood, stone;
        uint32_t colour;
    };
    // Each kind of stock is compared separately: 10/3 fails a 10/4 cost on stone, 9/4 fails on
    // wood, and exactly 10/4 is enough.
    const Case cases[] = {
        {BuildingKind::Cottage, 10, 3, COST_UNAFFORDABLE_COLOR},  // costs 10 wood, 4 stone
        {BuildingKind::Cottage, 10, 4, COLOR_TEXT_GOLD},
        {BuildingKind::Cottage, 9, 4, COST_UNAFFORDABLE_COLOR},
        {BuildingKind::Campfire, 10, 3, COLOR_TEXT_GOLD},  // costs 4, 2
    };
    for (const Case& k : cases) {
        HudCanvas c = hud_canvas_blank(100, 100);
        draw_build_card(c, 0, 0, k.kind, k.wood, k.stone, 255, {});
        const uint32_t other = k.colour == COLOR_TEXT_GOLD ? COST_UNAFFORDABLE_COLOR : COLOR_TEXT_GOLD;
        // Rows 70 to 76 of the card hold the cost text; only one of the two colours may appear.
        EXPECT_GT(count_colour(c, 6, 70, 80, 7, k.colour), 0) << static_cast<int>(k.kind);
        EXPECT_EQ(count_colour(c, 6, 70, 80, 7, other), 0) << static_cast<int>(k.kind);
        ASSERT_EQ(c.regions.size(), 1u);
        EXPECT_EQ(c.regions[0].action, GameAction::make(GameActionKind::SelectBuilding, static_cast<uint8_t>(k.kind)));
    }
}

TEST(HudCards, IconBlitStoresBlendsAndSkips) {
    BuildingIcon icon{BuildingKind::Well, std::vector<uint8_t>(ICON_BYTES, 0)};
    // Byte b of the pixel is bits 8b to 8b + 7 of rgba, so the lowest byte is stored first.
    const auto set = [&](int x, int y, uint32_t rgba) {
        for (int b = 0; b < 4; ++b) icon.rgba[(static_cast<size_t>(y) * ICON_WIDTH + x) * 4 + b] = static_cast<uint8_t>(rgba >> (8 * b));
    };
    set(10, 20, 0xff0000ffu);
    set(11, 20, 0x80ff0000u);
    set(12, 20, 0x00ffffffu);  // alpha 0: nothing, even with colour bytes
    HudCanvas c = hud_canvas_blank(100, 100);
    // Icon row 20 is read at canvas row 24, so the icon starts 4 rows into the card.
    draw_build_card(c, -6, 0, BuildingKind::Well, 0, 0, 255, {icon});  // icon starts at x 0
    const uint32_t area = stacked({COLOR_BUTTON, CARD_ICON_AREA_COLOR});
    // Alpha 0xff is stored as is, alpha 0x80 is blended over the card's icon area, and alpha 0
    // leaves the area alone.
    EXPECT_EQ(pixel(c, 10, 24), 0xff0000ffu);
    EXPECT_EQ(pixel(c, 11, 24), stacked({COLOR_BUTTON, CARD_ICON_AREA_COLOR, 0x80ff0000u}));
    EXPECT_EQ(pixel(c, 12, 24), area);
    // An icon of another kind is not drawn; a card whose kind has no icon keeps its area.
    HudCanvas d = hud_canvas_blank(100, 100);
    draw_build_card(d, -6, 0, BuildingKind::Cottage, 0, 0, 255, {icon});
    EXPECT_EQ(pixel(d, 10, 24), area);
}

TEST(HudPanels, BuildTabSelectedCardDeselects) {
    GameState g;
    HudCanvas c = hud_canvas_blank(W, H);
    build_hud(c, g, 0, 0, HudTab::Build, static_cast<uint8_t>(BuildingKind::Manor), 255, false, {}, {}, {}, {});
    // The selected card, the eighth at 8 + 90 x 7 = 638, is filled active and edged in gold at its
    // left column.
    EXPECT_EQ(pixel(c, 638 + 3, H - 94 + 60), stacked({COLOR_PANEL, COLOR_BUTTON_ACTIVE}));
    EXPECT_EQ(pixel(c, 638, H - 94 + 60), stacked({COLOR_PANEL, COLOR_BUTTON_ACTIVE, COLOR_BORDER_GOLD}));
    // Clicking the selected card clears the selection; the card before it, at 548, still selects
    // Road.
    EXPECT_EQ(hud_click_action(c, 638 + 44, H - 94 + 80), GameAction::make(GameActionKind::ClearSelection));
    EXPECT_EQ(hud_click_action(c, 548 + 44, H - 94 + 80),
              GameAction::make(GameActionKind::SelectBuilding, static_cast<uint8_t>(BuildingKind::Road)));
}

TEST(HudPanels, EconomyAndMilitaryLayout) {
    GameState g;
    HudCanvas c = hud_canvas_blank(W, H);
    build_hud(c, g, 0, 0, HudTab::Economy, 255, 255, false, {}, {}, {}, {});
    auto cards = regions_of(c, GameActionKind::SelectBuilding);
    ASSERT_EQ(cards.size(), 7u);
    EXPECT_EQ(cards[1].action.arg, static_cast<uint8_t>(BuildingKind::Windmill));
    // Economy cards are 90 apart from x 8, so the second sits at 98.
    EXPECT_EQ(cards[1].x, 98);
    EXPECT_EQ(cards[6].action.arg, static_cast<uint8_t>(BuildingKind::Apothecary));

    build_hud(c, g, 0, 0, HudTab::Military, 255, 255, false, {}, {}, {}, {});
    cards = regions_of(c, GameActionKind::SelectBuilding);
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(cards[1].action.arg, static_cast<uint8_t>(BuildingKind::Watchtower));
    EXPECT_EQ(cards[1].x, 100);  // military cards stand 92 apart
    // The fourth job button, 90 apart from x 200, assigns Captain; x 600 and 700 on the same row
    // hit the catapult and formation buttons.
    EXPECT_EQ(hud_click_action(c, 200 + 90 * 3 + 40, H - 50),
              GameAction::make(GameActionKind::AssignJob, static_cast<uint8_t>(Job::Captain)));
    EXPECT_EQ(hud_click_action(c, 600, H - 50), GameAction::make(GameActionKind::BuildCatapult));
    EXPECT_EQ(hud_click_action(c, 700, H - 50), GameAction::make(GameActionKind::CycleFormation));
}

TEST(HudPanels, TerraformSelectedToolDeselects) {
    GameState g;
    HudCanvas c = hud_canvas_blank(W, H);
    build_hud(c, g, 0, 0, HudTab::Terraform, 255, 2, false, {}, {}, {}, {});
    const auto tools = regions_of(c, GameActionKind::SelectTool);
    // Tool 2 is selected, so its button registers ClearSelection and the SelectTool args skip from
    // 1 to 3.
    ASSERT_EQ(tools.size(), 3u);
    EXPECT_EQ(tools[0].action.arg, 0);
    EXPECT_EQ(tools[1].action.arg, 1);
    EXPECT_EQ(tools[2].action.arg, 3);
    EXPECT_EQ(hud_click_action(c, 12 + 134 * 2 + 60, H - 20), GameAction::make(GameActionKind::ClearSelection));
    // Tool buttons are 134 apart from x 12; only the selected one is filled active.
    EXPECT_EQ(pixel(c, 12 + 134 * 2 + 3, H - 85), stacked({COLOR_PANEL, COLOR_BUTTON_ACTIVE}));
    EXPECT_EQ(pixel(c, 12 + 134 * 1 + 3, H - 85), stacked({COLOR_PANEL, COLOR_BUTTON}));
}

TEST(HudPanels, DiplomacyCards) {
    GameState g;
    g.kingdoms = {{11, "Ash", "Ann", "T", Relation::Neutral, 0, 1, 0.0f},
                  {22, "Bay", "Bo", "T", Relation::War, -5, 9, 0.0f},
                  {33, "Cove", "Cy", "T", Relation::Alliance, 5, 2, 0.0f},
                  {44, "Dell", "Di", "T", Relation::Vassal, 5, 2, 0.0f}};  // past the bar: still registered
    HudCanvas c = hud_canvas_blank(W, H);
    build_hud(c, g, 0, 0, HudTab::Diplomacy, 255, 255, false, {}, {}, {}, {});
    const auto buttons = regions_of(c, GameActionKind::Diplomacy);
    // Four kingdoms with five buttons each give 20 regions, including the fourth card's.
    ASSERT_EQ(buttons.size(), 20u);
    // Cards are 336 apart from x 10 and buttons 62 apart from 8 px into a card; each button's
    // value is its kingdom's id.
    EXPECT_EQ(buttons[19].x, 10 + 336 * 3 + 8 + 62 * 4);
    EXPECT_EQ(buttons[19].action.value, 44u);
    // TRADE on the second card.
    const GameAction trade = hud_click_action(c, 10 + 336 + 8 + 62 + 20, H - 40);
    EXPECT_EQ(trade, GameAction::diplomacy(static_cast<uint8_t>(DiplomacyAction::Trade), 22));
    // The status line takes the relation's colour.
    EXPECT_GT(count_colour(c, 346 + 8, H - 72, 300, 7, 0xff5252f6u), 0);
    EXPECT_EQ(count_colour(c, 10 + 8, H - 72, 300, 7, 0xff5252f6u), 0);
    EXPECT_GT(count_colour(c, 10 + 8, H - 72, 300, 7, 0xffd4c4bau), 0);
}

TEST(HudPanels, MpSaveButtonsAndCredits) {
    EXPECT_EQ(HUD_CREDITS_LINE.size(), 63u);
    EXPECT_TRUE(HUD_CREDITS_LINE.ends_with("\xC2\xA9"));

    GameState g;
    HudCanvas c = hud_canvas_blank(W, H);
    build_hud(c, g, 0, 0, HudTab::MpSave, 255, 255, false, {}, {}, {}, {});
    // Save, load and rename sit on one row from x 20; this tab registers no host or join button.
    EXPECT_EQ(hud_click_action(c, 20, H - 30), GameAction::make(GameActionKind::SaveGame));
    EXPECT_EQ(hud_click_action(c, 160, H - 30), GameAction::make(GameActionKind::LoadGame));
    EXPECT_EQ(hud_click_action(c, 300, H - 30), GameAction::make(GameActionKind::OpenRename));
    for (const ClickRegion& r : c.regions) {
        EXPECT_FALSE(r.action.is(GameActionKind::HostSession));
        EXPECT_FALSE(r.action.is(GameActionKind::JoinSession));
    }
    // 62 cells of credits at scale 1 end by x 16 + 62 * 6; the copyright sign is the last one.
    EXPECT_GT(count_colour(c, 16 + 61 * 6, H - 14, 5, 7, COLOR_TEXT_GOLD), 0);
    EXPECT_EQ(count_colour(c, 16 + 62 * 6, H - 14, 6, 7, COLOR_TEXT_GOLD), 0);
}
