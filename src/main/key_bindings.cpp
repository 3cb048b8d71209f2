// The hotkeys: one table from physical key positions to what a press does while no text line
// is open. Movement keys have no entry; the frame reads them from the held keys.

#include <array>

#include "hud/game_action.hpp"
#include "main/actions.hpp"
#include "main/input_handlers.hpp"
#include "voxel_grid/building_kind.hpp"

namespace thornmere {

namespace {

constexpr KeyBinding building(KeyCode key, BuildingKind kind) {
    return {key, KeyEffect::SelectBuilding, static_cast<uint8_t>(kind)};
}
constexpr KeyBinding action(KeyCode key, GameActionKind kind) {
    return {key, KeyEffect::Action, static_cast<uint8_t>(kind)};
}

// The digits are the main row's; the keypad has no bindings. No key selects the Windmill.
constexpr std::array<KeyBinding, 25> KEY_BINDINGS = {{
    building(KeyCode::Digit1, BuildingKind::Campfire),
    building(KeyCode::Digit2, BuildingKind::Cottage),
    building(KeyCode::Digit3, BuildingKind::Storage),
    building(KeyCode::Digit4, BuildingKind::Well),
    building(KeyCode::Digit5, BuildingKind::Woodcutter),
    building(KeyCode::Digit6, BuildingKind::Farm),
    building(KeyCode::Digit7, BuildingKind::Smithy),
    building(KeyCode::Digit8, BuildingKind::Wall),
    building(KeyCode::Digit9, BuildingKind::Watchtower),
    building(KeyCode::Digit0, BuildingKind::Manor),
    building(KeyCode::KeyR, BuildingKind::Road),
    building(KeyCode::KeyM, BuildingKind::Sawmill),
    building(KeyCode::KeyB, BuildingKind::Bakery),
    building(KeyCode::KeyV, BuildingKind::Weaver),
    building(KeyCode::KeyK, BuildingKind::Market),
    building(KeyCode::KeyH, BuildingKind::Apothecary),
    building(KeyCode::KeyO, BuildingKind::Outpost),
    action(KeyCode::KeyF, GameActionKind::CycleFormation),
    action(KeyCode::KeyT, GameActionKind::ToggleTiltShift),
    action(KeyCode::KeyN, GameActionKind::OpenRename),
    action(KeyCode::F5, GameActionKind::SaveGame),
    action(KeyCode::F9, GameActionKind::LoadGame),
    {KeyCode::Enter, KeyEffect::OpenChat, 0},
    {KeyCode::Space, KeyEffect::TogglePause, 0},
    {KeyCode::Escape, KeyEffect::ClearSelection, 0},
}};

}  // namespace

KeyBinding key_binding(KeyCode key) {
    if (key == KeyCode::Unknown) return {};
    for (const KeyBinding& b : KEY_BINDINGS)
        if (b.key == key) return b;
    return {key, KeyEffect::None, 0};
}

void apply_key_binding(AppState& app, KeyCode key, EffectSink& effects) {
    const KeyBinding b = key_binding(key);
    switch (b.effect) {
        case KeyEffect::None:
            break;
        case KeyEffect::SelectBuilding:
            // Only the building: a terraform tool stays selected and keeps acting on clicks.
            app.selected_building = b.arg;
            break;
        case KeyEffect::Action:
            // A key's action carries only its kind.
            apply_action(app, GameAction::make(static_cast<GameActionKind>(b.arg)), effects);
            break;
        case KeyEffect::OpenChat:
            app.chat_line = std::string();
            break;
        case KeyEffect::TogglePause:
            app.game.game_speed = app.game.game_speed > 0.0f ? 0.0f : 1.0f;
            break;
        case KeyEffect::ClearSelection:
            app.selected_building = 255;
            app.selected_tool = 255;
            break;
    }
}

}  // namespace thornmere
