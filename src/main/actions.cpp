#include "main/actions.hpp"

#include <algorithm>
#include <new>
#include <optional>
#include <string_view>
#include <utility>

#include "multiplayer/command_post.hpp"
#include "multiplayer/session.hpp"
#include "save_game/save_file.hpp"
#include "sim/diplomacy.hpp"

namespace thornmere {

namespace {

constexpr uint8_t NONE = 255;

Formation next_formation(Formation f) {
    switch (f) {
        case Formation::Line: return Formation::Block;
        case Formation::Block: return Formation::Wedge;
        case Formation::Wedge: return Formation::Shieldwall;
        case Formation::Shieldwall: return Formation::Flank;
        case Formation::Flank: return Formation::Line;
    }
    return Formation::Line;
}

// Working out where the save slot lies allocates too. Running out of memory there is a failed
// save or load like any other: the game and the slot stay as they are and the game runs on.
std::optional<std::filesystem::path> slot_path(const AppState& app, EffectSink& effects,
                                               const std::string& out_of_memory) {
    try {
        return app_save_path(app);
    } catch (const std::bad_alloc&) {
    }
    try {
        effects.set_status_message(out_of_memory);  // a sink of the shell's never throws; others may
    } catch (const std::bad_alloc&) {
    }
    return std::nullopt;
}

}  // namespace

void set_status_message(AppState& app, std::string_view text) noexcept {
    std::optional<std::string>& shown = app.status_message;
    if (!shown) shown.emplace();  // an empty text holds no memory
    // Writing into a buffer that has room allocates nothing: the one of the text shown, else
    // the spare, which takes the old buffer in exchange.
    if (shown->capacity() < text.size()) std::swap(*shown, app.status_spare);
    try {
        shown->assign(text);
    } catch (const std::bad_alloc&) {
        clear_status_message(app);
    }
    app.status_timer = STATUS_MESSAGE_SECONDS;
    try {
        if (app.status_spare.capacity() < STATUS_SPARE_BYTES) app.status_spare.reserve(STATUS_SPARE_BYTES);
    } catch (const std::bad_alloc&) {
        // The next text then has only the buffer it finds.
    }
}

void clear_status_message(AppState& app) noexcept {
    if (app.status_message && app.status_message->capacity() > app.status_spare.capacity())
        std::swap(*app.status_message, app.status_spare);
    app.status_message.reset();
}

void AppEffects::send_net_command(const std::string& text) {
    // A hand-built AppState may have no multiplayer record; a game built by new_app_state always has one.
    if (app_.mp) thornmere::send_net_command(*app_.mp, text);
}

void AppEffects::set_status_message(const std::string& text) { thornmere::set_status_message(app_, text); }

std::filesystem::path app_save_path(const AppState& app) {
    return app.save_path.empty() ? save_file_path() : app.save_path;
}

void apply_action(AppState& app, const GameAction& action) {
    AppEffects effects(app);
    apply_action(app, action, effects);
}

void apply_action(AppState& app, const GameAction& action, EffectSink& effects) {
    if (action.is_none() || action.kind > static_cast<uint8_t>(GameActionKind::OpenChat)) return;
    switch (static_cast<GameActionKind>(action.kind)) {
        case GameActionKind::SelectTab:
            app.hud_tab = action.arg;
            app.selected_building = NONE;
            app.selected_tool = NONE;
            break;
        case GameActionKind::SelectBuilding:
            app.selected_building = action.arg;
            app.selected_tool = NONE;
            break;
        case GameActionKind::SelectTool:
            app.selected_tool = action.arg;
            app.selected_building = NONE;
            break;
        case GameActionKind::ClearSelection:
            app.selected_building = NONE;
            app.selected_tool = NONE;
            break;
        case GameActionKind::SetSpeed:
            app.game.game_speed = action.value_f32();
            break;
        case GameActionKind::AssignJob:
            // Job bytes come only from the HUD's job buttons; an unknown byte assigns nothing.
            if (action.arg < JOB_COUNT) assign_job(app.game, static_cast<Job>(action.arg));
            break;
        case GameActionKind::CycleFormation:
            app.game.formation = next_formation(app.game.formation);
            break;
        case GameActionKind::ToggleTiltShift:
            if (app.renderer) app.renderer->tilt_strength = app.renderer->tilt_strength > 0.5f ? 0.0f : 5.5f;
            break;
        case GameActionKind::MinimapJump:
            app.camera.target.x = std::clamp(action.point_x(), 12.0f, 372.0f);
            app.camera.target.z = std::clamp(action.point_z, 12.0f, 372.0f);
            break;
        case GameActionKind::Diplomacy:
            apply_diplomacy(app.game, effects, static_cast<DiplomacyAction>(action.arg), action.value);
            break;
        case GameActionKind::BuildCatapult:
            build_catapult(app.game, effects);
            break;
        case GameActionKind::HostSession:
            host_session(app.mp, effects);
            break;
        case GameActionKind::JoinSession:
            join_session(app.mp, effects);
            break;
        case GameActionKind::SaveGame:
            if (const auto path = slot_path(app, effects, SAVE_OUT_OF_MEMORY)) save_game(app.game, effects, *path);
            break;
        case GameActionKind::LoadGame:
            if (const auto path = slot_path(app, effects, LOAD_OUT_OF_MEMORY)) load_game(app.game, effects, *path);
            break;
        case GameActionKind::OpenRename:
            app.chat_line.reset();
            app.rename_line = app.game.settlement_name;
            break;
        case GameActionKind::OpenChat:
            app.rename_line.reset();
            app.chat_line = std::string();
            break;
    }
}

}  // namespace thornmere
