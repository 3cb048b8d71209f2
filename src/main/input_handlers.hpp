#pragma once
// The handlers behind handle_window_event, one per kind of input, and the world edits and
// selections that clicks turn into. Declared here so tests can drive each one directly.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "main/app_state.hpp"
#include "main/window_event.hpp"
#include "sim/effects.hpp"
#include "sim/records.hpp"

namespace thornmere {

// Longest chat and rename texts, in characters.
inline constexpr size_t CHAT_LINE_LIMIT = 48;
inline constexpr size_t RENAME_LINE_LIMIT = 18;

// Right-button movement beyond this many pixels orbits the camera instead of ordering.
inline constexpr float ORBIT_DRAG_THRESHOLD = 6.0f;
// Left-button movement beyond this many pixels selects by box instead of by click.
inline constexpr float BOX_SELECT_THRESHOLD = 10.0f;
// A click selects the nearest villager when its squared ground distance is below this.
inline constexpr float CLICK_SELECT_RADIUS_SQ = 24.0f;

// handle_window_event with the effects of commands, chat and placements going to `effects`
// (the public entry passes AppEffects of the same AppState).
void handle_window_event(AppState& app, EventLoopControl& loop, const WindowEvent& event, EffectSink& effects);

void handle_resize(AppState& app, uint32_t width, uint32_t height);
// The window-size targets and the HUD canvas for a new inner size (both sides > 0).
void resize_size_targets(Renderer& renderer, HudCanvas& hud, uint32_t width, uint32_t height);

void handle_keyboard(AppState& app, const KeyboardInputEvent& key, EffectSink& effects);

enum class TextLine : uint8_t { Chat, Rename };
// Edits the open line `which`; the caller has checked that it is open.
void edit_text_line(AppState& app, TextLine which, const KeyboardInputEvent& key, EffectSink& effects);

// What a bound key does when pressed with no text line open.
enum class KeyEffect : uint8_t { None, SelectBuilding, Action, OpenChat, TogglePause, ClearSelection };
struct KeyBinding {
    KeyCode key = KeyCode::Unknown;
    KeyEffect effect = KeyEffect::None;
    uint8_t arg = 0;  // the BuildingKind or GameActionKind
};
// The binding of a physical key, or None.
KeyBinding key_binding(KeyCode key);
void apply_key_binding(AppState& app, KeyCode key, EffectSink& effects);

void handle_cursor_moved(AppState& app, double x, double y);
void handle_mouse_wheel(AppState& app, const MouseWheelEvent& wheel);
void handle_mouse_input(AppState& app, MouseButton button, bool pressed, EffectSink& effects);

// The ground point under the cursor, with the HUD canvas as the viewport (the canvas follows
// the window size exactly); none on the sky or off the map.
std::optional<Vec3> pick_under_cursor(const AppState& app);

void apply_terraform_click(AppState& app, EffectSink& effects);
void place_selected_building(AppState& app, EffectSink& effects);
// Selects the villagers whose heads show inside the box spanned by `drag_start` and the cursor.
void box_select_villagers(AppState& app, std::pair<float, float> drag_start);
void click_select_villager(AppState& app);

// The nearest villager to (x, z) by squared ground distance; the first of equally near ones.
const Villager* nearest_villager(std::span<const Villager> villagers, float x, float z);

}  // namespace thornmere
