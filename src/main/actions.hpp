#pragma once
// Carrying out the interface's GameActions on the application state, the status line, and the
// sink through which game rules reach the network and the status line of a running game.

#include <string>
#include <string_view>

#include "hud/game_action.hpp"
#include "main/app_state.hpp"
#include "sim/effects.hpp"

namespace thornmere {

// How long a status text stays on screen.
inline constexpr float STATUS_MESSAGE_SECONDS = 2.8f;

// Replaces the status text and restarts its countdown. Never fails: a text of at most
// STATUS_SPARE_BYTES finds room held for it, so it shows even when memory has run out; a text
// that finds no room clears the status line, so an earlier text never stands for this outcome.
void set_status_message(AppState& app, std::string_view text) noexcept;
// Takes the status text off the line. Its buffer is kept as the spare when that is the larger,
// so the next text (perhaps that memory ran out) still finds room without allocating.
void clear_status_message(AppState& app) noexcept;

// Runs the one arm of the action's kind. A kind byte outside 0..16 does nothing. The rules'
// commands and status texts go through AppEffects of `app`.
void apply_action(AppState& app, const GameAction& action);
// The same with the effects going to `effects`.
void apply_action(AppState& app, const GameAction& action, EffectSink& effects);

// The save file F5 writes and F9 reads: `app.save_path`, or "savegame.json" beside the
// executable when that is empty.
std::filesystem::path app_save_path(const AppState& app);

// The effects of the rules run by the shell: commands go to the shared multiplayer record
// (numbered, and posted while connected), status texts to this AppState.
class AppEffects final : public EffectSink {
public:
    explicit AppEffects(AppState& app) : app_(app) {}
    void send_net_command(const std::string& text) override;
    void set_status_message(const std::string& text) override;

private:
    AppState& app_;
};

}  // namespace thornmere
