#pragma once
// The HUD frame: build_hud repaints the whole canvas from the game state and the
// interface state it is handed, and registers the click regions of the frame.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hud/hud_canvas.hpp"
#include "sim/game_state.hpp"

namespace thornmere {

// The tab shown in the bottom bar. Any other byte value shows the Build panel and
// highlights no tab.
enum class HudTab : uint8_t {
    Build = 0,
    Economy = 1,
    Military = 2,
    Terraform = 3,
    Diplomacy = 4,
    MpSave = 5,
};
inline constexpr uint8_t HUD_TAB_COUNT = 6;

// Byte meaning "nothing selected" for the selected building kind and terraform tool.
inline constexpr uint8_t HUD_NO_SELECTION = 255;

// The drag-selection rectangle: press point (x0, y0) and cursor (x1, y1), window pixels.
struct DragRect {
    uint8_t active = 0;
    float x0 = 0.0f;
    float y0 = 0.0f;
    float x1 = 0.0f;
    float y1 = 0.0f;
};

// Repaints every pixel and replaces the click regions and the minimap rectangle.
// The game state is only read. Texts are borrowed for the call.
void build_hud(HudCanvas& canvas, const GameState& game, float camera_x, float camera_z, HudTab tab,
               uint8_t selected_building, uint8_t selected_tool, bool tilt_on, const DragRect& drag,
               std::optional<std::string_view> status, std::optional<std::string_view> rename,
               std::optional<std::string_view> chat);

// ---- Word tables and derived figures of the frame ("" for out-of-range values) ----

const char* hud_tab_label(uint8_t tab);                  // "BUILD" ... "MP / SAVE"
const char* job_display_name(Job job);                   // Woodcutter shows as "Lumberjack"
const char* activity_label(VillagerStateTag tag);        // "Idle" ... "Fighting!"
const char* settlement_tier_name(size_t villagers);      // "Camp" ... "Kingdom"

// Mean mood rounded half away from zero; 100 without villagers.
int32_t hud_average_mood(const std::vector<Villager>& villagers);

struct HudClock {
    uint32_t hours = 0;
    uint32_t minutes = 0;
};
// floor(time) and the truncated minutes of its fraction; negative or NaN gives 0.
HudClock hud_clock(float time_of_day);

// The three text lines of the top bar.
std::string hud_settlement_line(const GameState& game);  // "{name} [{tier}]"
std::string hud_resources_line(const GameState& game);   // "W:.. S:.. F:.. G:.. POP:../.. ..%"
std::string hud_date_line(const GameState& game);        // "D4 Summer 09:30"

// Length of a need bar's value part (0 to 202 pixels) for a need value of 0 to 100.
int32_t need_bar_length(float value);

}  // namespace thornmere
