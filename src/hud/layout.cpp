/*
 * Paints the HUD frame from read-only game state. build_hud zeroes the canvas and its click
 * regions, then draws each part in a fixed order, so later parts paint over earlier ones. The
 * order is the top bar, message log, selected villager's panel, tab row, bottom bar, tab panel,
 * minimap, and then the optional rename dialog, status banner and drag box. Each helper registers
 * a GameAction for every button it paints, so regions are rebuilt with the pixels each frame. The
 * remaining functions turn game values into the words and figures the panels show.
 */
#include "hud/layout.hpp"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "hud/minimap.hpp"
#include "hud/panels.hpp"
#include "hud/draw_helpers.hpp"
#include "voxel_grid/numeric.hpp"

namespace thornmere {

namespace {

// Colours are 0xAABBGGRR, with the top byte as alpha.
constexpr uint32_t LOG_PANEL_FILL = 0xbc241812u;
constexpr uint32_t LOG_NETWORK_LINE = 0xffffe282u;
constexpr uint32_t CHAT_BOX_FILL = 0xf224160eu;
constexpr uint32_t CHAT_BUTTON_FILL = 0xc8342218u;
constexpr uint32_t NEED_BAR_BACK = 0xdc3e3028u;
// Indexed like the needs array in draw_villager_panel: food, water, energy, warmth, mood.
constexpr uint32_t NEED_BAR_COLORS[5] = {0xff309ce8u, 0xffeeac34u, 0xff70d45cu, 0xff3666f2u, 0xff52d4f6u};
constexpr const char* NEED_LABELS[5] = {"FOOD", "WATER", "ENERGY", "WARMTH", "MOOD"};
constexpr uint32_t RENAME_FIELD = 0xff20140eu;
constexpr uint32_t STATUS_FILL = 0xe88a5228u;
constexpr uint32_t DRAG_FILL = 0x2d70d240u;
constexpr uint32_t DRAG_BORDER = 0xdc86f258u;

// Button grid order, three per row. It need not follow the Job byte values that job_display_name
// indexes: Healer is the seventh button, but its name is last in that table.
constexpr Job JOB_BUTTON_ORDER[11] = {Job::Free,    Job::Woodcutter, Job::Forager, Job::Miner,
                                      Job::Builder, Job::Farmer,     Job::Healer,  Job::Guard,
                                      Job::Archer,  Job::Knight,     Job::Captain};

// Parallel arrays; the II button sets speed 0.
constexpr const char* SPEED_CAPTIONS[4] = {"II", "1X", "2X", "3X"};
constexpr float SPEED_VALUES[4] = {0.0f, 1.0f, 2.0f, 3.0f};

using hud_detail::add_region;
using hud_detail::at;
using hud_detail::draw_border;

bool starts_with(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

void draw_top_bar(HudCanvas& c, const GameState& game, bool tilt_on) {
    const int32_t W = c.width;
    draw_panel(c, 0, 0, W, 44, COLOR_PANEL, COLOR_BORDER_GOLD);
    draw_text(c, 12, 15, 2, COLOR_TEXT_GOLD, hud_settlement_line(game));
    add_region(c, GameAction::make(GameActionKind::OpenRename), 8, 6, 260, 32);
    draw_text(c, 286, 16, 2, COLOR_TEXT_WHITE, hud_resources_line(game));
    draw_text(c, at(static_cast<int64_t>(W) - 432), 16, 2, COLOR_TEXT_MUTED, hud_date_line(game));

    for (int i = 0; i < 4; ++i) {
        // Four 34-px buttons at a 38-px pitch, starting 210 px from the right edge.
        const int32_t x = at(static_cast<int64_t>(W) - 210 + 38 * i);
        // A button lights when game_speed is within 0.1 of its value: 2.05 lights 2X, and 1.5
        // lights none.
        const bool active = std::fabs(game.game_speed - SPEED_VALUES[i]) < 0.1f;
        fill_rect(c, x, 8, 34, 28, active ? COLOR_BUTTON_ACTIVE : COLOR_BUTTON);
        draw_border(c, x, 8, 34, 28, COLOR_BORDER_SLATE);
        draw_text(c, x + 6, 15, 2, COLOR_TEXT_WHITE, SPEED_CAPTIONS[i]);
        add_region(c, GameAction::speed(SPEED_VALUES[i]), x, 8, 34, 28);
    }

    const int32_t tx = at(static_cast<int64_t>(W) - 54);
    fill_rect(c, tx, 8, 44, 28, tilt_on ? COLOR_BUTTON_ACTIVE : COLOR_BUTTON);
    draw_border(c, tx, 8, 44, 28, COLOR_BORDER_GOLD);
    draw_text(c, at(static_cast<int64_t>(W) - 46), 15, 2, COLOR_TEXT_WHITE, "TS");
    add_region(c, GameAction::make(GameActionKind::ToggleTiltShift), tx, 8, 44, 28);
}

void draw_message_log(HudCanvas& c, const GameState& game, std::optional<std::string_view> chat) {
    const size_t n = game.log.size();
    // Hidden only when chat is closed and the log is empty.
    if (!chat && n == 0) return;
    // m counts at least one row, so an empty log with chat open still gets a 32-px panel (16 * 1 +
    // 16).
    const int64_t m = static_cast<int64_t>(std::max<size_t>(n, 1));
    draw_panel(c, 12, 52, 486, at(16 * m + 16), LOG_PANEL_FILL, COLOR_BORDER_SLATE);
    for (size_t i = 0; i < n; ++i) {
        const std::string& line = game.log[i];
        const bool network = starts_with(line, "[CHAT]") || starts_with(line, "[MP]");
        draw_text(c, 20, at(59 + 16 * static_cast<int64_t>(i)), 1,
                  network ? LOG_NETWORK_LINE : COLOR_TEXT_WHITE, line);
    }
    // The chat box sits 4 px below the log panel: with 3 lines the panel is 64 tall and ends at
    // 116, and the box starts at 120.
    const int32_t box_y = at(16 * m + 72);
    if (chat) {
        draw_panel(c, 12, box_y, 486, 28, CHAT_BOX_FILL, COLOR_BORDER_GOLD);
        draw_text(c, 20, at(16 * m + 81), 1, COLOR_TEXT_GOLD, "CHAT>");
        std::string typed(*chat);
        typed += '_';
        draw_text(c, 58, at(16 * m + 81), 1, COLOR_TEXT_WHITE, typed);
    } else {
        // With chat closed, a small button replaces the box and is the only chat region; the open
        // box registers none.
        draw_panel(c, 12, box_y, 134, 22, CHAT_BUTTON_FILL, COLOR_BORDER_SLATE);
        draw_text(c, 20, at(16 * m + 79), 1, COLOR_TEXT_MUTED, "[ENTER] CHAT");
        add_region(c, GameAction::make(GameActionKind::OpenChat), 12, box_y, 134, 22);
    }
}

void draw_villager_panel(HudCanvas& c, const GameState& game) {
    if (game.selection.empty()) return;
    // Only the first selected villager is shown, and nothing is drawn when that id matches no
    // villager.
    const uint32_t first = game.selection.front();
    const Villager* v = nullptr;
    for (const Villager& cand : game.villagers) {
        if (cand.id == first) {
            v = &cand;
            break;
        }
    }
    if (v == nullptr) return;

    const int64_t H = c.height;
    draw_panel(c, 12, at(H - 388), 286, 254, COLOR_PANEL, COLOR_BORDER_GOLD);
    char buf[256];
    std::string title = v->name + " " + v->family_name + " (G";
    std::snprintf(buf, sizeof buf, "%" PRIu32 ")", v->generation);
    title += buf;
    draw_text(c, 22, at(H - 380), 2, COLOR_TEXT_GOLD, title);

    std::snprintf(buf, sizeof buf, "%" PRIu32 "Y ", v->age);
    std::string info = buf;
    // A null personality adds nothing, leaving the age and separators.
    info += v->personality != nullptr ? v->personality : "";
    info += " | ";
    info += job_display_name(v->job);
    info += " | ";
    info += activity_label(v->state.tag);
    draw_text(c, 22, at(H - 360), 1, COLOR_TEXT_WHITE, info);

    const float needs[5] = {v->food, v->water, v->energy, v->warmth, v->mood};
    for (int k = 0; k < 5; ++k) {
        // Five rows at a 16-px pitch. The value bar sits 1 px inside its 204 x 10 back and is at
        // most 202 px long.
        const int32_t y = at(H - 344 + 16 * k);
        draw_text(c, 22, at(static_cast<int64_t>(y) + 2), 1, COLOR_TEXT_MUTED, NEED_LABELS[k]);
        fill_rect(c, 80, y, 204, 10, NEED_BAR_BACK);
        fill_rect(c, 81, at(static_cast<int64_t>(y) + 1), need_bar_length(needs[k]), 8, NEED_BAR_COLORS[k]);
    }

    draw_text(c, 22, at(H - 258), 1, COLOR_TEXT_GOLD, "ASSIGN JOB (CIVIL & MILITARY):");
    for (int k = 0; k < 11; ++k) {
        const Job job = JOB_BUTTON_ORDER[k];
        // Columns are 90 px apart and rows 25 px apart, so the 11 buttons fill four rows, the last
        // holding two.
        const int32_t x = 22 + 90 * (k % 3);
        const int32_t y = at(H - 244 + 25 * (k / 3));
        fill_rect(c, x, y, 86, 21, job == v->job ? COLOR_BUTTON_ACTIVE : COLOR_BUTTON);
        draw_border(c, x, y, 86, 21, COLOR_BORDER_SLATE);
        draw_text(c, x + 5, at(static_cast<int64_t>(y) + 7), 1, COLOR_TEXT_WHITE, job_display_name(job));
        add_region(c, GameAction::make(GameActionKind::AssignJob, static_cast<uint8_t>(job)), x, y, 86, 21);
    }
}

void draw_tab_row(HudCanvas& c, HudTab tab) {
    const int64_t H = c.height;
    const int32_t y = at(H - 126);
    // A tab byte outside 0..5 equals no i, so no tab lights.
    for (uint8_t i = 0; i < HUD_TAB_COUNT; ++i) {
        const int32_t x = 8 + 110 * i;
        const bool active = static_cast<uint8_t>(tab) == i;
        draw_panel(c, x, y, 106, 26, active ? COLOR_BUTTON_ACTIVE : COLOR_PANEL,
                   active ? COLOR_BORDER_GOLD : COLOR_BORDER_SLATE);
        draw_text(c, x + 8, at(H - 117), 1, active ? COLOR_TEXT_GOLD : COLOR_TEXT_WHITE, hud_tab_label(i));
        add_region(c, GameAction::make(GameActionKind::SelectTab, i), x, y, 106, 26);
    }
}

void draw_rename_dialog(HudCanvas& c, std::string_view text) {
    // X and Y centre a 420 x 96 box, but the panel is drawn 40 px higher, spanning Y - 40 to Y +
    // 56. The field and text are placed from Y. No click region is added.
    const int32_t X = at((static_cast<int64_t>(c.width) - 420) / 2);
    const int32_t Y = at((static_cast<int64_t>(c.height) - 96) / 2);
    draw_panel(c, X, at(static_cast<int64_t>(Y) - 40), 420, 96, COLOR_PANEL, COLOR_BORDER_GOLD);
    draw_text(c, at(static_cast<int64_t>(X) + 16), at(static_cast<int64_t>(Y) - 26), 2, COLOR_TEXT_GOLD,
              "RENAME SETTLEMENT:");
    const int32_t fx = at(static_cast<int64_t>(X) + 16);
    const int32_t fy = at(static_cast<int64_t>(Y) + 2);
    fill_rect(c, fx, fy, 388, 34, RENAME_FIELD);  // opaque: fill_rect stores it unblended
    draw_border(c, fx, fy, 388, 34, COLOR_BORDER_SLATE);
    std::string typed(text);
    typed += '_';
    draw_text(c, at(static_cast<int64_t>(X) + 24), at(static_cast<int64_t>(Y) + 12), 2, COLOR_TEXT_WHITE, typed);
}

void draw_status(HudCanvas& c, std::string_view text) {
    const int64_t W = c.width;
    // Allows 12 px per character plus 24, capped at W - 40: 10 characters give 144 px, starting at
    // x 568 on a 1280-px canvas.
    const int64_t w = std::min<int64_t>(12 * static_cast<int64_t>(text.size()) + 24, W - 40);
    const int32_t x = at((W - w) / 2);
    draw_panel(c, x, 56, at(w), 32, STATUS_FILL, COLOR_BORDER_GOLD);
    draw_text(c, at(static_cast<int64_t>(x) + 12), 65, 2, COLOR_TEXT_WHITE, text);
}

void draw_drag(HudCanvas& c, const DragRect& d) {
    if (!d.active) return;
    const int32_t w = sat_f32_to_i32(std::fabs(d.x0 - d.x1));
    const int32_t h = sat_f32_to_i32(std::fabs(d.y0 - d.y1));
    // Movement under 5 px on either axis draws nothing, so a plain click shows no box. Taking the
    // minimum corner lets a drag go in any direction.
    if (w < 5 || h < 5) return;
    const int32_t x = sat_f32_to_i32(std::min(d.x0, d.x1));
    const int32_t y = sat_f32_to_i32(std::min(d.y0, d.y1));
    fill_rect(c, x, y, w, h, DRAG_FILL);
    draw_border(c, x, y, w, h, DRAG_BORDER);
}

}  // namespace

const char* hud_tab_label(uint8_t tab) {
    static constexpr const char* LABELS[HUD_TAB_COUNT] = {"BUILD",     "ECONOMY",   "MILITARY",
                                                          "TERRAFORM", "DIPLOMACY", "MP / SAVE"};
    return tab < HUD_TAB_COUNT ? LABELS[tab] : "";
}

const char* job_display_name(Job job) {
    static constexpr const char* NAMES[11] = {"Free",    "Lumberjack", "Forager", "Miner",
                                              "Builder", "Farmer",     "Guard",   "Archer",
                                              "Knight",  "Captain",    "Healer"};
    const auto i = static_cast<uint8_t>(job);
    return i < 11 ? NAMES[i] : "";
}

const char* activity_label(VillagerStateTag tag) {
    static constexpr const char* LABELS[9] = {"Idle",     "Moving",  "Gathering", "Hauling",  "Building",
                                              "Water",    "Resting", "Guarding",  "Fighting!"};
    const auto i = static_cast<uint32_t>(tag);
    return i < 9 ? LABELS[i] : "";
}

const char* settlement_tier_name(size_t n) {
    // Bounds are exclusive: 2 villagers make a Camp, 3 a Hamlet, 149 a City and 500 a Kingdom.
    if (n < 3) return "Camp";
    if (n < 10) return "Hamlet";
    if (n < 20) return "Village";
    if (n < 50) return "Township";
    if (n < 150) return "City";
    if (n < 500) return "Duchy";
    return "Kingdom";
}

int32_t hud_average_mood(const std::vector<Villager>& villagers) {
    if (villagers.empty()) return 100;
    float sum = 0.0f;
    for (const Villager& v : villagers) sum += v.mood;
    // Moods 50 and 51 average 50.5, which std::round shows as 51.
    return sat_f32_to_i32(std::round(sum / static_cast<float>(villagers.size())));
}

HudClock hud_clock(float t) {
    HudClock clock;
    // t 9.5 gives 9:30 and 9.999 gives 9:59, since minutes are truncated. Hours are not wrapped:
    // 25.0 gives 25:00.
    clock.hours = sat_f32_to_u32(std::floor(t));
    clock.minutes = sat_f32_to_u32((t - std::trunc(t)) * 60.0f);
    return clock;
}

int32_t need_bar_length(float value) {
    // A value of 50 gives 101 px; values past 100 stop at 202 and negatives at 0.
    return sat_f32_to_i32(std::clamp(value / 100.0f, 0.0f, 1.0f) * 202.0f);
}

std::string hud_settlement_line(const GameState& game) {
    std::string s = game.settlement_name;
    s += " [";
    s += settlement_tier_name(game.villagers.size());
    s += ']';
    return s;
}

std::string hud_resources_line(const GameState& game) {
    const Resources& r = game.resources;
    char buf[160];
    // snprintf cuts a line longer than the buffer; %% prints the percent sign after the mean mood.
    std::snprintf(buf, sizeof buf, "W:%" PRId32 " S:%" PRId32 " F:%" PRId32 " G:%" PRId32 " POP:%zu/%" PRId32
                  " %" PRId32 "%%",
                  r.wood, r.stone, r.food, r.gold, game.villagers.size(), housing_capacity(game),
                  hud_average_mood(game.villagers));
    return buf;
}

std::string hud_date_line(const GameState& game) {
    const HudClock clock = hud_clock(game.time_of_day);
    char buf[96];
    // Hours and minutes are zero-padded to two digits: day 4 at 9.5 reads "D4 <season> 09:30".
    std::snprintf(buf, sizeof buf, "D%" PRIu32 " %s %02" PRIu32 ":%02" PRIu32, game.day,
                  season_name(game.season), clock.hours, clock.minutes);
    return buf;
}

void build_hud(HudCanvas& canvas, const GameState& game, float camera_x, float camera_z, HudTab tab,
               uint8_t selected_building, uint8_t selected_tool, bool tilt_on, const DragRect& drag,
               std::optional<std::string_view> status, std::optional<std::string_view> rename,
               std::optional<std::string_view> chat) {
    // Zero bytes leave every pixel fully transparent, and clearing the regions leaves only this
    // frame's buttons clickable.
    if (!canvas.pixels.empty()) std::memset(canvas.pixels.data(), 0, canvas.pixels.size());
    canvas.regions.clear();

    draw_top_bar(canvas, game, tilt_on);
    draw_message_log(canvas, game, chat);
    draw_villager_panel(canvas, game);
    draw_tab_row(canvas, tab);
    const int64_t W = canvas.width;
    const int64_t H = canvas.height;
    // The bottom bar stops 184 px short of the right edge, leaving room for the minimap frame that
    // starts at W - 182.
    draw_panel(canvas, 0, at(H - 100), at(W - 184), 100, COLOR_PANEL, COLOR_BORDER_GOLD);
    draw_tab_panel(canvas, game, tab, selected_building, selected_tool);
    draw_minimap(canvas, game, camera_x, camera_z);
    // Drawn last so they cover the panels beneath.
    if (rename) draw_rename_dialog(canvas, *rename);
    if (status) draw_status(canvas, *status);
    draw_drag(canvas, drag);
}

}  // namespace thornmere
