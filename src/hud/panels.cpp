/*
 * Draws the bottom bar's tab panels into the HUD canvas and registers a clickable region with a
 * GameAction for each card and button it draws. draw_tab_panel picks one drawer per tab. The
 * build, economy and military tabs lay out build cards through draw_cards, and draw_build_card
 * draws each card, blits its icon with alpha and prices it against current wood and stone.
 * Positions are measured up from the canvas bottom in 64-bit arithmetic and passed back through
 * at(). The label and colour lookups map enum bytes to fixed tables and fall back when a byte is
 * out of range.
 */
#include "hud/panels.hpp"

#include <cinttypes>
#include <cstdio>
#include <string>

#include "hud/draw_helpers.hpp"
#include "voxel_grid/numeric.hpp"

namespace thornmere {

// Kept as a string_view so its bytes, including the two-byte sign at the end, reach draw_text
// unchanged.
const std::string_view HUD_CREDITS_LINE =
    "THORNMERE - PUBLISHED BY THORNMERE GAMES, MADE BY ITS STUDIO \xC2\xA9";

namespace {

// Cards of the default build tab, left to right; at spacing 90 the ninth card sits at x = 8 + 90*8
// = 728 and ends at 816.
constexpr BuildingKind BUILD_TAB_KINDS[] = {
    BuildingKind::Campfire,   BuildingKind::Cottage, BuildingKind::Storage,
    BuildingKind::Well,       BuildingKind::Woodcutter, BuildingKind::Farm,
    BuildingKind::Road,       BuildingKind::Manor,   BuildingKind::Outpost,
};
// At spacing 90 the seven economy cards end at 8 + 90*6 + 88 = 636, which is why the production
// text starts at x = 646.
constexpr BuildingKind ECONOMY_TAB_KINDS[] = {
    BuildingKind::Sawmill, BuildingKind::Windmill, BuildingKind::Bakery,    BuildingKind::Weaver,
    BuildingKind::Smithy,  BuildingKind::Market,   BuildingKind::Apothecary,
};
// Drawn at spacing 92, at x = 8 and 100, so the second card ends at 188, left of the first draft
// panel at 200.
constexpr BuildingKind MILITARY_TAB_KINDS[] = {BuildingKind::Wall, BuildingKind::Watchtower};

// Draft panel j assigns DRAFT_JOBS[j]; the job's byte becomes the AssignJob argument.
constexpr Job DRAFT_JOBS[4] = {Job::Guard, Job::Archer, Job::Knight, Job::Captain};
// Caption b labels the button whose index b is sent through GameAction::diplomacy, so this order
// decides which action each caption triggers.
constexpr const char* DIPLOMACY_CAPTIONS[5] = {"GIFT", "TRADE", "ALLY", "VASSAL", "WAR"};

using hud_detail::add_region;
using hud_detail::at;
using hud_detail::draw_border;

// Copies an ICON_WIDTH x ICON_HEIGHT RGBA icon onto the canvas with its top-left corner at (left,
// top), clipping each pixel to the canvas.
void blit_icon(HudCanvas& c, int32_t left, int32_t top, const BuildingIcon& icon) {
    // An icon with fewer than ICON_BYTES of data draws nothing, so the loop never reads past the
    // buffer.
    if (icon.rgba.size() < ICON_BYTES) return;
    for (int32_t r = 0; r < ICON_HEIGHT; ++r) {
        // Coordinates are summed in 64 bits so that a large top or left cannot overflow before
        // clipping; off-canvas pixels are skipped one at a time, so a partly visible icon is cut,
        // not dropped.
        const int64_t py = static_cast<int64_t>(top) + r;
        if (py < 0 || py >= c.height) continue;
        for (int32_t k = 0; k < ICON_WIDTH; ++k) {
            const int64_t px = static_cast<int64_t>(left) + k;
            if (px < 0 || px >= c.width) continue;
            // Four bytes per pixel, row-major: pixel (k, r) starts at byte (r*ICON_WIDTH + k)*4.
            const uint8_t* s = icon.rgba.data() + (static_cast<size_t>(r) * ICON_WIDTH + static_cast<size_t>(k)) * 4;
            const uint8_t a = s[3];
            if (a == 0) continue;
            // Packs the bytes with red in the low byte and alpha in the high byte.
            const uint32_t colour = static_cast<uint32_t>(s[0]) | static_cast<uint32_t>(s[1]) << 8 |
                                    static_cast<uint32_t>(s[2]) << 16 | static_cast<uint32_t>(a) << 24;
            const size_t index = pixel_index(c, static_cast<int32_t>(px), static_cast<int32_t>(py));
            // Opaque pixels overwrite, partial alpha is blended, and alpha 0 was already skipped.
            if (a == 255) {
                put_pixel(c, index, colour);
            } else {
                blend_pixel(c, index, colour);
            }
        }
    }
}

// One row of cards 94 pixels above the canvas bottom, card j at x = 8 + spacing*j; N, the array
// length, fixes the count at compile time.
template <size_t N>
void draw_cards(HudCanvas& c, const GameState& game, const BuildingKind (&kinds)[N], int32_t spacing,
                uint8_t selected_building) {
    const int32_t y = at(static_cast<int64_t>(c.height) - 94);
    for (size_t j = 0; j < N; ++j) {
        draw_build_card(c, 8 + spacing * static_cast<int32_t>(j), y, kinds[j], game.resources.wood,
                        game.resources.stone, selected_building, c.icons);
    }
}

// Formats into a 256-byte stack buffer, so output longer than 255 bytes is cut there before it
// becomes a std::string.
std::string fmt(const char* format, auto... args) {
    char buf[256];
    std::snprintf(buf, sizeof buf, format, args...);
    return buf;
}

void draw_economy(HudCanvas& c, const GameState& game, uint8_t selected_building) {
    draw_cards(c, game, ECONOMY_TAB_KINDS, 90, selected_building);
    const int64_t H = c.height;
    const Resources& r = game.resources;
    draw_text(c, 646, at(H - 88), 1, COLOR_TEXT_GOLD, "PRODUCTION CHAINS:");
    draw_text(c, 646, at(H - 72), 1, COLOR_TEXT_WHITE,
              fmt("PLANKS:%" PRId32 " TOOLS:%" PRId32 " CLOTHES:%" PRId32, r.planks, r.tools, r.clothes));
    draw_text(c, 646, at(H - 56), 1, COLOR_TEXT_WHITE,
              fmt("WHEAT:%" PRId32 " -> FLOUR:%" PRId32 " -> BREAD", r.wheat, r.flour));
    draw_text(c, 646, at(H - 40), 1, COLOR_TEXT_WHITE,
              fmt("CARTS:%zu TERRITORIES:%" PRId32 " GOLD:%" PRId32, game.trade_carts.size(), game.territory,
                  r.gold));
    draw_text(c, 646, at(H - 24), 1, COLOR_TEXT_MUTED, fmt("WEATHER: %s", weather_name(game.weather)));
}

void draw_military(HudCanvas& c, const GameState& game, uint8_t selected_building) {
    draw_cards(c, game, MILITARY_TAB_KINDS, 92, selected_building);
    const int64_t H = c.height;
    // Four draft panels 90 apart, at x = 200, 290, 380 and 470; the last ends at 554, before the
    // siege panel at 566.
    for (int j = 0; j < 4; ++j) {
        const int32_t x = 200 + 90 * j;
        draw_panel(c, x, at(H - 90), 84, 78, COLOR_BUTTON, COLOR_BORDER_GOLD);
        draw_text(c, x + 6, at(H - 82), 1, COLOR_TEXT_GOLD, "DRAFT:");
        draw_text(c, x + 6, at(H - 62), 1, COLOR_TEXT_WHITE, job_display_name(DRAFT_JOBS[j]));
        draw_text(c, x + 6, at(H - 38), 1, COLOR_TEXT_MUTED, "SELECTED");
        add_region(c, GameAction::make(GameActionKind::AssignJob, static_cast<uint8_t>(DRAFT_JOBS[j])), x,
                   at(H - 90), 84, 78);
    }

    draw_panel(c, 566, at(H - 90), 114, 78, COLOR_BUTTON, COLOR_BORDER_GOLD);
    draw_text(c, 574, at(H - 84), 1, COLOR_TEXT_GOLD, "SIEGE ENGINE:");
    draw_text(c, 574, at(H - 66), 1, COLOR_TEXT_WHITE, "CATAPULT");
    // The price text is fixed here and is not read from the rules.
    draw_text(c, 574, at(H - 48), 1, COLOR_TEXT_MUTED, "20W 12S 20G");
    draw_text(c, 574, at(H - 32), 1, COLOR_TEXT_GOLD, fmt("OWNED: %zu", game.catapults.size()));
    add_region(c, GameAction::make(GameActionKind::BuildCatapult), 566, at(H - 90), 114, 78);

    // Always drawn with the active fill; its region cycles the formation, and the current name is
    // drawn at scale 2.
    draw_panel(c, 686, at(H - 90), 118, 78, COLOR_BUTTON_ACTIVE, COLOR_BORDER_GOLD);
    draw_text(c, 694, at(H - 82), 1, COLOR_TEXT_GOLD, "FORMATION:");
    draw_text(c, 694, at(H - 60), 2, COLOR_TEXT_WHITE, formation_name(game.formation));
    draw_text(c, 694, at(H - 32), 1, COLOR_TEXT_MUTED, "[F] CYCLE");
    add_region(c, GameAction::make(GameActionKind::CycleFormation), 686, at(H - 90), 118, 78);
}

void draw_terraform(HudCanvas& c, uint8_t selected_tool) {
    const int64_t H = c.height;
    // Tool buttons at x = 12 + 134*j (12, 146, 280, 414); clicking the selected tool clears the
    // selection instead, so each button toggles.
    for (uint8_t j = 0; j < 4; ++j) {
        const int32_t x = 12 + 134 * j;
        const bool selected = selected_tool == j;
        fill_rect(c, x, at(H - 88), 126, 74, selected ? COLOR_BUTTON_ACTIVE : COLOR_BUTTON);
        draw_border(c, x, at(H - 88), 126, 74, COLOR_BORDER_GOLD);
        draw_text(c, x + 8, at(H - 74), 2, COLOR_TEXT_WHITE, terraform_tool_label(j));
        draw_text(c, x + 8, at(H - 42), 1, COLOR_TEXT_MUTED, "CLICK TERRAIN");
        add_region(c,
                   selected ? GameAction::make(GameActionKind::ClearSelection)
                            : GameAction::make(GameActionKind::SelectTool, j),
                   x, at(H - 88), 126, 74);
    }
    // Help text starts at 558, right of the last button's edge at 540.
    draw_text(c, 558, at(H - 66), 1, COLOR_TEXT_WHITE, "SCULPT HILLS, MOATS & MINE TUNNELS!");
    draw_text(c, 558, at(H - 46), 1, COLOR_TEXT_MUTED, "DIG CAVE EXPOSES IRON ORE VEINS.");
}

void draw_diplomacy(HudCanvas& c, const GameState& game) {
    const int64_t H = c.height;
    // One panel per kingdom, 336 apart from x = 10; with three kingdoms the last one ends at 10 +
    // 672 + 328 = 1010.
    for (size_t i = 0; i < game.kingdoms.size(); ++i) {
        const Kingdom& k = game.kingdoms[i];
        const int32_t x = at(10 + 336 * static_cast<int64_t>(i));
        draw_panel(c, x, at(H - 94), 328, 88, COLOR_BUTTON, COLOR_BORDER_GOLD);
        draw_text(c, at(static_cast<int64_t>(x) + 8), at(H - 88), 1, COLOR_TEXT_GOLD,
                  k.name + " (" + k.ruler + ")");
        draw_text(c, at(static_cast<int64_t>(x) + 8), at(H - 72), 1, relation_color(k.relation),
                  fmt("%s | TRUST:%" PRId32 " | PWR:%" PRId32, relation_label(k.relation), k.trust,
                      k.military_power));
        // Five buttons 62 apart inside the panel; each region carries the button index and the
        // kingdom's id.
        for (uint8_t b = 0; b < 5; ++b) {
            const int32_t bx = at(static_cast<int64_t>(x) + 8 + 62 * b);
            draw_panel(c, bx, at(H - 48), 58, 30, COLOR_PANEL, COLOR_BORDER_SLATE);
            draw_text(c, at(static_cast<int64_t>(bx) + 6), at(H - 37), 1, COLOR_TEXT_WHITE, DIPLOMACY_CAPTIONS[b]);
            add_region(c, GameAction::diplomacy(b, k.id), bx, at(H - 48), 58, 30);
        }
    }
}

// Three buttons 136 apart, at x = 16, 152 and 288, each sending its action with no argument, with
// the credits line along the bottom.
void draw_mp_save(HudCanvas& c) {
    const int64_t H = c.height;
    draw_text(c, 16, at(H - 84), 2, COLOR_TEXT_GOLD, "ONLINE CO-OP: COMING WITH A LATER UPDATE");
    struct Button {
        int32_t x;
        const char* caption;
        GameActionKind kind;
    };
    static constexpr Button BUTTONS[3] = {{16, "SAVE (F5)", GameActionKind::SaveGame},
                                          {152, "LOAD (F9)", GameActionKind::LoadGame},
                                          {288, "RENAME [N]", GameActionKind::OpenRename}};
    for (const Button& b : BUTTONS) {
        draw_panel(c, b.x, at(H - 60), 128, 40, COLOR_BUTTON, COLOR_BORDER_GOLD);
        draw_text(c, b.x + 10, at(H - 44), 1, COLOR_TEXT_WHITE, b.caption);
        add_region(c, GameAction::make(b.kind), b.x, at(H - 60), 128, 40);
    }
    draw_text(c, 16, at(H - 14), 1, COLOR_TEXT_GOLD, HUD_CREDITS_LINE);
}

}  // namespace

// Indexed by the kind's byte; a byte of BUILDING_KIND_COUNT or more gets an empty label.
const char* building_hotkey_label(BuildingKind kind) {
    static constexpr const char* LABELS[BUILDING_KIND_COUNT] = {"1", "2", "3", "4", "5", "6", "7", "8", "9",
                                                                "0", "R", "M", "W", "B", "V", "K", "H", "O"};
    const auto i = static_cast<uint8_t>(kind);
    return i < BUILDING_KIND_COUNT ? LABELS[i] : "";
}

// Indexed by the enum's byte in Line..Flank order; any other byte gives an empty text, as in the
// two lookups below.
const char* formation_name(Formation formation) {
    static constexpr const char* NAMES[5] = {"Line", "Block", "Wedge", "Shieldwall", "Flank"};
    const auto i = static_cast<uint8_t>(formation);
    return i < 5 ? NAMES[i] : "";
}

const char* terraform_tool_label(uint8_t tool) {
    static constexpr const char* LABELS[4] = {"Raise Hill", "Dig Moat", "Flatten", "Dig Cave"};
    return tool < 4 ? LABELS[tool] : "";
}

const char* relation_label(Relation relation) {
    static constexpr const char* LABELS[6] = {"Neutral", "Trade Pact", "Non-Aggression",
                                              "Alliance", "Vassal",     "At War!"};
    const auto i = static_cast<uint8_t>(relation);
    return i < 6 ? LABELS[i] : "";
}

// An unknown relation byte falls back to the first (Neutral) colour instead of an empty value.
uint32_t relation_color(Relation relation) {
    static constexpr uint32_t COLORS[6] = {0xffd4c4bau, 0xff5cd4f6u, 0xffeece78u,
                                           0xff80e05cu, 0xfff684bau, 0xff5252f6u};
    const auto i = static_cast<uint8_t>(relation);
    return i < 6 ? COLORS[i] : COLORS[0];
}

void draw_build_card(HudCanvas& c, int32_t x, int32_t y, BuildingKind kind, int32_t wood, int32_t stone,
                     uint8_t selected_building, const std::vector<BuildingIcon>& icons) {
    // The kind counts as selected when its byte equals selected_building; while nothing is
    // selected that byte is 255, so no card matches.
    const bool selected = selected_building == static_cast<uint8_t>(kind);
    draw_panel(c, x, y, 88, 88, selected ? COLOR_BUTTON_ACTIVE : COLOR_BUTTON,
               selected ? COLOR_BORDER_GOLD : COLOR_BORDER_SLATE);
    // Adds the offset in 64 bits and passes it back through at(), so a card near the int32 limit
    // does not overflow.
    const auto off = [](int32_t base, int32_t d) { return at(static_cast<int64_t>(base) + d); };
    fill_rect(c, off(x, 4), off(y, 4), 80, 46, CARD_ICON_AREA_COLOR);
    // Uses the first icon of the matching kind; if there is none, the icon area keeps its plain
    // fill.
    for (const BuildingIcon& icon : icons) {
        if (icon.kind == kind) {
            blit_icon(c, off(x, 6), off(y, 4), icon);
            break;
        }
    }
    draw_text(c, off(x, 74), off(y, 6), 1, COLOR_TEXT_GOLD, building_hotkey_label(kind));
    // The name and cost are drawn only when building_kind_from_u8 accepts the kind's byte;
    // otherwise the card shows just its frame, icon area and hotkey.
    const auto kind_info = building_kind_from_u8(static_cast<uint8_t>(kind));
    if (kind_info) {
        draw_text(c, off(x, 6), off(y, 54), 1, COLOR_TEXT_WHITE, building_display_name(kind));
        const BuildingCost cost = building_cost(kind);
        // Both resources must cover the cost: with a cost of 20W 12S, holding 30 wood and 10 stone
        // shows the cost in the unaffordable colour.
        const bool affordable = wood >= cost.wood && stone >= cost.stone;
        draw_text(c, off(x, 6), off(y, 70), 1, affordable ? COLOR_TEXT_GOLD : COST_UNAFFORDABLE_COLOR,
                  fmt("%" PRId32 "W %" PRId32 "S", cost.wood, cost.stone));
    }
    // The whole 88 x 88 card is the region, so clicking the selected card deselects it.
    add_region(c,
               selected ? GameAction::make(GameActionKind::ClearSelection)
                        : GameAction::make(GameActionKind::SelectBuilding, static_cast<uint8_t>(kind)),
               x, y, 88, 88);
}

void draw_tab_panel(HudCanvas& c, const GameState& game, HudTab tab, uint8_t selected_building,
                    uint8_t selected_tool) {
    // The Build tab, and any tab value not listed here, falls to the default arm, which draws the
    // build cards.
    switch (tab) {
        case HudTab::Economy: draw_economy(c, game, selected_building); break;
        case HudTab::Military: draw_military(c, game, selected_building); break;
        case HudTab::Terraform: draw_terraform(c, selected_tool); break;
        case HudTab::Diplomacy: draw_diplomacy(c, game); break;
        case HudTab::MpSave: draw_mp_save(c); break;
        default: draw_cards(c, game, BUILD_TAB_KINDS, 90, selected_building); break;
    }
}

}  // namespace thornmere
