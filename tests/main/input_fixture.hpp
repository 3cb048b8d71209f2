#pragma once
// Small application states for the input and action tests: a flat world (no terrain
// generation), a blank 1280 x 720 canvas, a fresh multiplayer record, and event builders.

#include <string>
#include <vector>

#include "hud/hud_canvas.hpp"
#include "main/actions.hpp"
#include "main/app_state.hpp"
#include "main/input_handlers.hpp"
#include "multiplayer/state.hpp"
#include "sim/sim_fixture.hpp"

namespace thornmere::testing_input {

// Grass on top at y = 20 everywhere; the camera looks down at (192, 21, 192).
inline AppState flat_app() {
    AppState app;
    app.game = testing::flat_state(20);
    app.hud = hud_canvas_blank(1280, 720);
    app.mp = new_multiplayer_handle();
    app.camera = OrbitCamera{{192.0f, 21.0f, 192.0f}, 0.0f, 0.9f, 80.0f, 32.0f};
    return app;
}

// Records every effect and passes it on to the real ones of the same AppState, so the
// status line and the command numbering change as in the game.
struct RecordingEffects final : EffectSink {
    explicit RecordingEffects(AppState& app) : real(app) {}
    void send_net_command(const std::string& text) override {
        commands.push_back(text);
        real.send_net_command(text);
    }
    void set_status_message(const std::string& text) override {
        statuses.push_back(text);
        real.set_status_message(text);
    }
    AppEffects real;
    std::vector<std::string> commands;
    std::vector<std::string> statuses;
};

inline uint64_t next_msg_id(AppState& app) {
    MpLock lock(*app.mp);
    return lock.state().next_msg_id;
}

// A key press (or release) as the event loop reports it: physical code plus named key.
inline KeyboardInputEvent key(KeyCode code, NamedKey named = NamedKey::None, bool pressed = true) {
    KeyboardInputEvent e;
    e.physical = code;
    e.named = named;
    e.pressed = pressed;
    return e;
}
inline KeyboardInputEvent release(KeyCode code, NamedKey named = NamedKey::None) { return key(code, named, false); }
// Characters typed while a text line is open arrive on their own.
inline KeyboardInputEvent text(std::string t) {
    KeyboardInputEvent e;
    e.text = std::move(t);
    return e;
}

// Drives the public handler with a recording sink.
struct Driver {
    explicit Driver(AppState& a) : app(a), effects(a) {}
    void operator()(const WindowEvent& e) { handle_window_event(app, loop, e, effects); }
    void move(float x, float y) { (*this)(CursorMovedEvent{x, y}); }
    void press(MouseButton b) { (*this)(MouseInputEvent{b, true}); }
    void release(MouseButton b) { (*this)(MouseInputEvent{b, false}); }
    void click(MouseButton b) {
        press(b);
        release(b);
    }
    AppState& app;
    EventLoopControl loop;
    RecordingEffects effects;
};

}  // namespace thornmere::testing_input
