#include "main/event_loop.hpp"

#include <array>
#include <cmath>
#include <utility>

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include "main/input.hpp"
#include "main/window.hpp"

namespace thornmere {

namespace {

// Physical keys by position, named as on a US layout: the one place where SDL's scancodes
// meet the game's key codes.
constexpr std::pair<SDL_Scancode, KeyCode> kScancodes[] = {
    {SDL_SCANCODE_0, KeyCode::Digit0}, {SDL_SCANCODE_1, KeyCode::Digit1}, {SDL_SCANCODE_2, KeyCode::Digit2},
    {SDL_SCANCODE_3, KeyCode::Digit3}, {SDL_SCANCODE_4, KeyCode::Digit4}, {SDL_SCANCODE_5, KeyCode::Digit5},
    {SDL_SCANCODE_6, KeyCode::Digit6}, {SDL_SCANCODE_7, KeyCode::Digit7}, {SDL_SCANCODE_8, KeyCode::Digit8},
    {SDL_SCANCODE_9, KeyCode::Digit9},
    {SDL_SCANCODE_A, KeyCode::KeyA}, {SDL_SCANCODE_B, KeyCode::KeyB}, {SDL_SCANCODE_C, KeyCode::KeyC},
    {SDL_SCANCODE_D, KeyCode::KeyD}, {SDL_SCANCODE_E, KeyCode::KeyE}, {SDL_SCANCODE_F, KeyCode::KeyF},
    {SDL_SCANCODE_G, KeyCode::KeyG}, {SDL_SCANCODE_H, KeyCode::KeyH}, {SDL_SCANCODE_I, KeyCode::KeyI},
    {SDL_SCANCODE_J, KeyCode::KeyJ}, {SDL_SCANCODE_K, KeyCode::KeyK}, {SDL_SCANCODE_L, KeyCode::KeyL},
    {SDL_SCANCODE_M, KeyCode::KeyM}, {SDL_SCANCODE_N, KeyCode::KeyN}, {SDL_SCANCODE_O, KeyCode::KeyO},
    {SDL_SCANCODE_P, KeyCode::KeyP}, {SDL_SCANCODE_Q, KeyCode::KeyQ}, {SDL_SCANCODE_R, KeyCode::KeyR},
    {SDL_SCANCODE_S, KeyCode::KeyS}, {SDL_SCANCODE_T, KeyCode::KeyT}, {SDL_SCANCODE_U, KeyCode::KeyU},
    {SDL_SCANCODE_V, KeyCode::KeyV}, {SDL_SCANCODE_W, KeyCode::KeyW}, {SDL_SCANCODE_X, KeyCode::KeyX},
    {SDL_SCANCODE_Y, KeyCode::KeyY}, {SDL_SCANCODE_Z, KeyCode::KeyZ},
    {SDL_SCANCODE_RETURN, KeyCode::Enter}, {SDL_SCANCODE_SPACE, KeyCode::Space},
    {SDL_SCANCODE_ESCAPE, KeyCode::Escape}, {SDL_SCANCODE_BACKSPACE, KeyCode::Backspace},
    {SDL_SCANCODE_F5, KeyCode::F5}, {SDL_SCANCODE_F9, KeyCode::F9},
    {SDL_SCANCODE_UP, KeyCode::ArrowUp}, {SDL_SCANCODE_DOWN, KeyCode::ArrowDown},
    {SDL_SCANCODE_LEFT, KeyCode::ArrowLeft}, {SDL_SCANCODE_RIGHT, KeyCode::ArrowRight},
};

// Logical keys that are named rather than typed. The space bar is not among them: its logical
// key is the text " ", which comes as text like every other character.
constexpr std::pair<SDL_Keycode, NamedKey> kNamedKeys[] = {
    {SDLK_RETURN, NamedKey::Enter},     {SDLK_KP_ENTER, NamedKey::Enter}, {SDLK_BACKSPACE, NamedKey::Backspace},
    {SDLK_ESCAPE, NamedKey::Escape},    {SDLK_F5, NamedKey::F5},          {SDLK_F9, NamedKey::F9},
    {SDLK_UP, NamedKey::ArrowUp},       {SDLK_DOWN, NamedKey::ArrowDown}, {SDLK_LEFT, NamedKey::ArrowLeft},
    {SDLK_RIGHT, NamedKey::ArrowRight},
};

MouseButton mouse_button(uint8_t button) {
    switch (button) {
        case SDL_BUTTON_LEFT: return MouseButton::Left;
        case SDL_BUTTON_RIGHT: return MouseButton::Right;
        case SDL_BUTTON_MIDDLE: return MouseButton::Middle;
        default: return MouseButton::Other;
    }
}

// The keypad's keys by SDL's symbols (Enter is listed among the named keys above).
bool is_keypad_key(SDL_Keycode sym) {
    const auto in = [sym](SDL_Keycode first, SDL_Keycode last) { return sym >= first && sym <= last; };
    return in(SDLK_KP_DIVIDE, SDLK_KP_PERIOD) || in(SDLK_KP_00, SDLK_KP_HEXADECIMAL) || sym == SDLK_KP_EQUALS ||
           sym == SDLK_KP_COMMA || sym == SDLK_KP_EQUALSAS400;
}

bool is_whole(float v) { return std::trunc(v) == v; }  // false for NaN, no integer conversion

// A wheel that moves in whole steps reports lines; a smooth-scrolling device reports its
// precise values as a pixel delta.
MouseWheelEvent wheel_event(const SDL_MouseWheelEvent& w) {
    float dx = w.preciseX;
    float dy = w.preciseY;
    if (w.direction == SDL_MOUSEWHEEL_FLIPPED) {
        dx = -dx;
        dy = -dy;
    }
    return MouseWheelEvent{is_whole(dx) && is_whole(dy), dx, dy};
}

// The first text event in SDL's queue, when it comes before every key press still queued (and,
// with `at_head`, before everything else), taken out of the queue.
std::optional<std::string> take_queued_text(bool at_head) {
    SDL_Event queued[64];
    const int n = SDL_PeepEvents(queued, at_head ? 1 : 64, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
    for (int i = 0; i < n && queued[i].type != SDL_KEYDOWN; ++i) {
        if (queued[i].type != SDL_TEXTINPUT) continue;
        SDL_Event text;
        SDL_PeepEvents(&text, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT);
        return std::string(text.text.text);
    }
    return std::nullopt;
}

bool line_open(const AppState& app) { return app.chat_line || app.rename_line; }

// A window that moves under a still pointer (a maximise, a window manager placing it) gets no
// motion event, and SDL's global pointer state is refreshed only by device motion, not when
// another program warps the pointer. So the pointer's place on the screen is followed through
// the window's own events, in their order: the last motion over the window plus where the
// window's corner was at that moment. All in window units.
class PointerOnScreen {
public:
    void window_at(int x, int y) { corner_ = {x, y}; }
    void moved_over_window(int x, int y) { pointer_ = std::pair{x + corner_.first, y + corner_.second}; }
    // The pointer's spot over the window at its corner now; none before it has moved over it.
    std::optional<std::pair<int, int>> over_window() const {
        if (!pointer_) return std::nullopt;
        return std::pair{pointer_->first - corner_.first, pointer_->second - corner_.second};
    }

private:
    std::pair<int, int> corner_{0, 0};
    std::optional<std::pair<int, int>> pointer_;
};

}  // namespace

KeyCode key_code_from_scancode(int scancode) {
    for (const auto& [sc, code] : kScancodes) {
        if (sc == scancode) return code;
    }
    return KeyCode::Unknown;
}

NamedKey named_key_from_keysym(int keysym) {
    for (const auto& [sym, named] : kNamedKeys) {
        if (sym == keysym) return named;
    }
    // Character keys carry their code point, and the keypad's keys type their digits and signs
    // while NumLock is on; everything else (modifiers, other function keys, tab, delete) is a
    // named key the game does not use, and types nothing.
    const bool character = (keysym & SDLK_SCANCODE_MASK) == 0 && keysym >= 32 && keysym != SDLK_DELETE;
    return character || is_keypad_key(keysym) ? NamedKey::None : NamedKey::Other;
}

std::optional<WindowEvent> translate_sdl_event(const SDL_Event& e, const GameWindow* window) {
    switch (e.type) {
        case SDL_QUIT:  // also what SIGINT and SIGTERM become
            return CloseRequestedEvent{};
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) return CloseRequestedEvent{};
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED && window) {
                // The event's own numbers are window units; the game works in pixels.
                const auto [w, h] = window->inner_size();
                return ResizedEvent{w, h};
            }
            return std::nullopt;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            return KeyboardInputEvent{key_code_from_scancode(e.key.keysym.scancode),
                                      named_key_from_keysym(e.key.keysym.sym), std::string(), e.type == SDL_KEYDOWN,
                                      e.key.repeat != 0};
        case SDL_TEXTINPUT:
            return KeyboardInputEvent{KeyCode::Unknown, NamedKey::None, std::string(e.text.text), true, false};
        case SDL_MOUSEMOTION: {
            const auto [sx, sy] = window ? window->pixels_per_point() : std::pair{1.0f, 1.0f};
            return CursorMovedEvent{static_cast<double>(e.motion.x) * sx, static_cast<double>(e.motion.y) * sy};
        }
        case SDL_MOUSEWHEEL:
            return wheel_event(e.wheel);
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            return MouseInputEvent{mouse_button(e.button.button), e.type == SDL_MOUSEBUTTONDOWN};
        default:
            return std::nullopt;
    }
}

void app_event_closure(AppState& app, EventLoopControl& loop, const AppEvent& event) {
    if (std::holds_alternative<ResumedEvent>(event)) {
        on_resumed(app, loop);
    } else {
        handle_window_event(app, loop, std::get<WindowEvent>(event));
    }
}

std::unique_ptr<EventLoop> EventLoop::create(std::string& error) {
    SDL_SetMainReady();
    // Only the event part here: the window, and with it the display, is opened on resume.
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) {
        error = SDL_GetError();
        return nullptr;
    }
    return std::unique_ptr<EventLoop>(new EventLoop());
}

EventLoop::~EventLoop() { SDL_QuitSubSystem(SDL_INIT_EVENTS); }

int EventLoop::run(AppState& app, const AppEventHandler& handler) {
    EventLoopControl control;
    // Text input stays on for the whole run, so every key press is followed by its text at the
    // moment SDL reads it from the system, whatever the game makes of the press later. Turning
    // it on only once a line is open would lose the keys typed in the meantime.
    auto deliver_app_event = [&](const AppEvent& event) {
        handler(app, control, event);
        // Opening the window starts SDL's video part, which sets text input its own way.
        if (!SDL_IsTextInputActive()) SDL_StartTextInput();
    };
    auto deliver = [&](WindowEvent&& event) {
        deliver_app_event(AppEvent(std::in_place_type<WindowEvent>, std::move(event)));
    };

    // SDL queues a press's text straight behind the press, and the two are joined into one key
    // event. An input method may commit the text on a later system event, though, after the
    // game has handled the press: the last press still owed its text is remembered with where
    // it went, until the next press.
    struct OwedText {
        bool owed = false;
        bool line_took_press = false;
    } owed;
    auto deliver_text = [&](std::string text) {
        // The press went to the game keys, and may have opened the line that is open now: its
        // text never belonged in a line.
        const bool drop = owed.owed && !owed.line_took_press;
        owed = {};
        if (!drop) deliver(KeyboardInputEvent{KeyCode::Unknown, NamedKey::None, std::move(text), true, false});
    };
    auto deliver_press = [&](KeyboardInputEvent press) {
        if (press.named == NamedKey::None) {
            if (std::optional<std::string> text = take_queued_text(true)) press.text = std::move(*text);
            owed = {press.text.empty(), line_open(app)};
        } else {
            // A key that types nothing: text queued behind it was typed before it, so it is
            // handed on first (Enter must not commit a line without its last character).
            while (std::optional<std::string> text = take_queued_text(false)) deliver_text(std::move(*text));
            owed = {};
        }
        deliver(std::move(press));
    };

    SDL_StartTextInput();
    deliver_app_event(ResumedEvent{});
    PointerOnScreen pointer;
    if (app.window) {
        int x = 0, y = 0;
        SDL_GetWindowPosition(app.window->sdl(), &x, &y);
        pointer.window_at(x, y);
    }
    SDL_Event e;
    while (!control.exit_requested) {
        // Everything already waiting is handled first, then the redraw that was asked for;
        // only with nothing to do does the loop sleep until the next event.
        if (!SDL_PollEvent(&e)) {
            if (app.window && app.window->take_redraw_request()) {
                deliver(RedrawRequestedEvent{});
                continue;
            }
            if (!SDL_WaitEvent(&e)) {
                error_ = SDL_GetError();
                return 1;
            }
        }
        const bool window_moved = e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_MOVED;
        if (window_moved) pointer.window_at(e.window.data1, e.window.data2);
        if (e.type == SDL_MOUSEMOTION) pointer.moved_over_window(e.motion.x, e.motion.y);
        if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_EXPOSED && app.window) {
            app.window->request_redraw();
        }
        if (std::optional<WindowEvent> event = translate_sdl_event(e, app.window.get())) {
            if (e.type == SDL_KEYDOWN) {
                deliver_press(std::get<KeyboardInputEvent>(std::move(*event)));
            } else if (e.type == SDL_TEXTINPUT) {
                deliver_text(std::move(std::get<KeyboardInputEvent>(*event).text));
            } else {
                deliver(std::move(*event));
            }
        }
        // The cursor follows a window that moved under the pointer, so the next click and the
        // ghost use the spot under it.
        const std::optional<std::pair<int, int>> spot = pointer.over_window();
        if (window_moved && spot && app.window && !control.exit_requested) {
            const auto [sx, sy] = app.window->pixels_per_point();
            deliver(CursorMovedEvent{static_cast<double>(spot->first) * sx, static_cast<double>(spot->second) * sy});
        }
    }
    return 0;
}

}  // namespace thornmere
