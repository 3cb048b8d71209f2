#pragma once
// The bottom bar's tab panels and the build card.

#include <cstdint>
#include <string_view>
#include <vector>

#include "hud/hud_canvas.hpp"
#include "hud/layout.hpp"
#include "sim/game_state.hpp"

namespace thornmere {

inline constexpr uint32_t CARD_ICON_AREA_COLOR = 0xd2342216u;
inline constexpr uint32_t COST_UNAFFORDABLE_COLOR = 0xff6464f0u;

// The credits line of the MP / SAVE panel (63 bytes, ending with the copyright sign).
extern const std::string_view HUD_CREDITS_LINE;

const char* building_hotkey_label(BuildingKind kind);  // "1" ... "O"
const char* formation_name(Formation formation);        // "Line" ... "Flank"
const char* terraform_tool_label(uint8_t tool);         // "Raise Hill" ... "Dig Cave"
const char* relation_label(Relation relation);          // "Neutral" ... "At War!"
uint32_t relation_color(Relation relation);

// One 88 x 88 card at (x, y) with its icon, hotkey, name and cost; registers its region:
// ClearSelection when the kind is the selected one, else SelectBuilding.
void draw_build_card(HudCanvas& canvas, int32_t x, int32_t y, BuildingKind kind, int32_t wood,
                     int32_t stone, uint8_t selected_building, const std::vector<BuildingIcon>& icons);

// The panel of the given tab inside the bottom bar, with its regions.
void draw_tab_panel(HudCanvas& canvas, const GameState& game, HudTab tab, uint8_t selected_building,
                    uint8_t selected_tool);

}  // namespace thornmere
