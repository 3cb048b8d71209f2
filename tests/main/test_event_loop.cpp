// The SDL event loop: real SDL events pushed into the real loop come out as the game's window
// events, redraws follow the frame's requests, and text input is on exactly while a line is open.
#include <gtest/gtest.h>

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <cstring>
#include <string>
#include <vector>

#include "main/event_loop.hpp"
#include "main/window.hpp"
#include "window_fixture.hpp"

namespace thornmere {
namespace {

SDL_Event key(Uint32 type, SDL_Scancode scancode, SDL_Keycode sym, bool repeat = false) {
    SDL_Event e{};
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = scancode;
    e.key.keysym.sym = sym;
    return e;
}

SDL_Event text(const char* t) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text.text, t, sizeof e.text.text - 1);
    return e;
}

SDL_Event wheel(int y, float precise_y, Uint32 direction = SDL_MOUSEWHEEL_NORMAL) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = y;
    e.wheel.preciseY = precise_y;
    e.wheel.direction = direction;
    return e;
}

SDL_Event button(Uint32 type, Uint8 which) {
    SDL_Event e{};
    e.type = type;
    e.button.button = which;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    return e;
}

SDL_Event motion(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

SDL_Event window_event(const GameWindow& w, Uint8 what, int d1 = 0, int d2 = 0) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = w.id();
    e.window.event = what;
    e.window.data1 = d1;
    e.window.data2 = d2;
    return e;
}

void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }

// Opens a plain window on resume (no GPU needed to watch events) and drops what the window
// system sent while it opened, so only the pushed events follow.
void open_bare_window(AppState& app) {
    std::string error;
    app.window = GameWindow::create(window_attributes(false), error);
    ASSERT_TRUE(app.window) << error;
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

std::string describe(const WindowEvent& ev) {
    char buf[160];
    if (auto* k = std::get_if<KeyboardInputEvent>(&ev)) {
        std::snprintf(buf, sizeof buf, "key %d named %d text '%s' %s%s", static_cast<int>(k->physical),
                      static_cast<int>(k->named), k->text.c_str(), k->pressed ? "down" : "up",
                      k->repeat ? " repeat" : "");
    } else if (auto* c = std::get_if<CursorMovedEvent>(&ev)) {
        std::snprintf(buf, sizeof buf, "cursor %g %g", c->x, c->y);
    } else if (auto* w = std::get_if<MouseWheelEvent>(&ev)) {
        std::snprintf(buf, sizeof buf, "wheel %s %g %g", w->lines ? "lines" : "pixels", w->dx, w->dy);
    } else if (auto* b = std::get_if<MouseInputEvent>(&ev)) {
        std::snprintf(buf, sizeof buf, "button %d %s", static_cast<int>(b->button), b->pressed ? "down" : "up");
    } else if (auto* r = std::get_if<ResizedEvent>(&ev)) {
        std::snprintf(buf, sizeof buf, "resized %ux%u", r->width, r->height);
    } else if (std::holds_alternative<CloseRequestedEvent>(ev)) {
        return "close";
    } else if (std::holds_alternative<RedrawRequestedEvent>(ev)) {
        return "redraw";
    } else {
        return "other";
    }
    return buf;
}

std::string key_text(KeyCode code, NamedKey named, const std::string& t, bool down, bool repeat = false) {
    return describe(KeyboardInputEvent{code, named, t, down, repeat});
}

TEST(EventLoop, PushedSdlEventsBecomeTheGamesEventsInOrder) {
    REQUIRE_DISPLAY();
    std::string error;
    auto loop = EventLoop::create(error);
    ASSERT_TRUE(loop) << error;
    AppState app;
    std::vector<std::string> seen;
    int redraws = 0;
    bool resumed_first = false;

    const int code = loop->run(app, [&](AppState& a, EventLoopControl& control, const AppEvent& ev) {
        if (std::holds_alternative<ResumedEvent>(ev)) {
            resumed_first = seen.empty();
            open_bare_window(a);
            const GameWindow& w = *a.window;
            push(key(SDL_KEYDOWN, SDL_SCANCODE_W, SDLK_w));
            push(key(SDL_KEYUP, SDL_SCANCODE_RETURN, SDLK_RETURN));
            push(key(SDL_KEYDOWN, SDL_SCANCODE_SPACE, SDLK_SPACE, true));
            push(key(SDL_KEYDOWN, SDL_SCANCODE_7, SDLK_7));
            push(key(SDL_KEYDOWN, SDL_SCANCODE_F5, SDLK_F5));
            push(key(SDL_KEYDOWN, SDL_SCANCODE_LEFT, SDLK_LEFT));
            push(key(SDL_KEYDOWN, SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE));
            push(key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE));
            push(key(SDL_KEYDOWN, SDL_SCANCODE_F1, SDLK_F1));
            push(key(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT, SDLK_LSHIFT));
            // A French layout: the key in the A position types "q".
            push(key(SDL_KEYDOWN, SDL_SCANCODE_A, SDLK_q));
            // Text arrives only while a line is open (see the text input test).
            a.chat_line = std::string();
            SDL_StartTextInput();
            push(text("\xC3\xA9t\xC3\xA9"));
            push(motion(100, 50));
            push(wheel(2, 2.0f));
            push(wheel(0, 0.25f));
            push(wheel(1, 1.0f, SDL_MOUSEWHEEL_FLIPPED));
            push(button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT));
            push(button(SDL_MOUSEBUTTONUP, SDL_BUTTON_MIDDLE));
            push(button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1));
            // The event's numbers are window units; the game gets the drawable's pixels.
            push(window_event(w, SDL_WINDOWEVENT_SIZE_CHANGED, 5, 5));
            push(window_event(w, SDL_WINDOWEVENT_FOCUS_GAINED));
            return;
        }
        const WindowEvent& event = std::get<WindowEvent>(ev);
        seen.push_back(describe(event));
        if (std::holds_alternative<RedrawRequestedEvent>(event)) {
            ++redraws;
            if (redraws == 1) {
                // Requests made before the loop comes round again make one redraw, after the
                // events that are already waiting.
                a.window->request_redraw();
                a.window->request_redraw();
                push(key(SDL_KEYDOWN, SDL_SCANCODE_X, SDLK_x));
            } else {
                push(window_event(*a.window, SDL_WINDOWEVENT_CLOSE));
            }
        }
        if (std::holds_alternative<CloseRequestedEvent>(event)) control.exit_requested = true;
    });

    EXPECT_EQ(code, 0);
    EXPECT_TRUE(resumed_first);
    const std::vector<std::string> expected = {
        key_text(KeyCode::KeyW, NamedKey::None, "", true),
        key_text(KeyCode::Enter, NamedKey::Enter, "", false),
        key_text(KeyCode::Space, NamedKey::None, "", true, true),
        key_text(KeyCode::Digit7, NamedKey::None, "", true),
        key_text(KeyCode::F5, NamedKey::F5, "", true),
        key_text(KeyCode::ArrowLeft, NamedKey::ArrowLeft, "", true),
        key_text(KeyCode::Backspace, NamedKey::Backspace, "", true),
        key_text(KeyCode::Escape, NamedKey::Escape, "", true),
        key_text(KeyCode::Unknown, NamedKey::Other, "", true),
        key_text(KeyCode::Unknown, NamedKey::Other, "", true),
        key_text(KeyCode::KeyA, NamedKey::None, "", true),
        key_text(KeyCode::Unknown, NamedKey::None, "\xC3\xA9t\xC3\xA9", true),
        "cursor 100 50",
        "wheel lines 0 2",
        "wheel pixels 0 0.25",
        "wheel lines -0 -1",
        "button 1 down",
        "button 2 up",
        "button 3 down",
        "resized 1366x800",
        "redraw",
        key_text(KeyCode::KeyX, NamedKey::None, "", true),
        "redraw",
        "close",
    };
    EXPECT_EQ(seen, expected);
}

TEST(EventLoop, SdlQuitIsACloseRequestAndEndsTheLoopWithZero) {
    REQUIRE_DISPLAY();
    std::string error;
    auto loop = EventLoop::create(error);
    ASSERT_TRUE(loop) << error;
    AppState app;
    std::vector<std::string> seen;
    const int code = loop->run(app, [&](AppState& a, EventLoopControl& control, const AppEvent& ev) {
        if (std::holds_alternative<ResumedEvent>(ev)) {
            open_bare_window(a);
            a.window->take_redraw_request();  // no frames here: the loop must block for the quit
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            push(quit);
            return;
        }
        seen.push_back(describe(std::get<WindowEvent>(ev)));
        if (seen.back() == "close") control.exit_requested = true;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(seen, std::vector<std::string>{"close"});
}

// A key press while a line is open reaches it once, as text: SDL's text input is on exactly
// while the chat or rename line is open, and off from the start, so no text arrives then.
TEST(EventLoop, TextInputIsOnExactlyWhileALineIsOpen) {
    REQUIRE_DISPLAY();
    std::string error;
    auto loop = EventLoop::create(error);
    ASSERT_TRUE(loop) << error;
    AppState app;
    std::vector<std::pair<std::string, bool>> seen;  // event, text input on while handling it
    loop->run(app, [&](AppState& a, EventLoopControl& control, const AppEvent& ev) {
        if (std::holds_alternative<ResumedEvent>(ev)) {
            open_bare_window(a);
            a.window->take_redraw_request();
            push(text("z"));  // dropped: no line is open
            push(key(SDL_KEYDOWN, SDL_SCANCODE_A, SDLK_a));
            push(key(SDL_KEYDOWN, SDL_SCANCODE_RETURN, SDLK_RETURN));  // opens the chat line
            push(key(SDL_KEYDOWN, SDL_SCANCODE_F1, SDLK_F1));
            return;
        }
        const WindowEvent& event = std::get<WindowEvent>(ev);
        seen.emplace_back(describe(event), SDL_IsTextInputActive() == SDL_TRUE);
        if (auto* k = std::get_if<KeyboardInputEvent>(&event); k && k->pressed) {
            if (k->physical == KeyCode::Enter && !a.chat_line && !a.rename_line) {
                a.chat_line = std::string();
            } else if (k->physical == KeyCode::Enter || k->physical == KeyCode::Escape) {
                a.chat_line.reset();
                a.rename_line.reset();
            } else if (k->physical == KeyCode::KeyN && !a.chat_line) {
                a.rename_line = std::string("Camp");
            } else if (k->named == NamedKey::Other) {
                // Pushed now, with the line open: what SDL would make of the next key press.
                push(text("a"));
                push(key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE, SDLK_ESCAPE));  // closes the line
                push(key(SDL_KEYDOWN, SDL_SCANCODE_N, SDLK_n));            // opens the rename line
                push(key(SDL_KEYDOWN, SDL_SCANCODE_RETURN, SDLK_RETURN));  // commits it
                push(key(SDL_KEYDOWN, SDL_SCANCODE_B, SDLK_b));
                SDL_Event quit{};
                quit.type = SDL_QUIT;
                push(quit);
            }
        }
        if (std::holds_alternative<CloseRequestedEvent>(event)) control.exit_requested = true;
    });
    const std::vector<std::pair<std::string, bool>> expected = {
        {key_text(KeyCode::KeyA, NamedKey::None, "", true), false},
        {key_text(KeyCode::Enter, NamedKey::Enter, "", true), false},
        {key_text(KeyCode::Unknown, NamedKey::Other, "", true), true},
        {key_text(KeyCode::Unknown, NamedKey::None, "a", true), true},
        {key_text(KeyCode::Escape, NamedKey::Escape, "", true), true},
        {key_text(KeyCode::KeyN, NamedKey::None, "", true), false},
        {key_text(KeyCode::Enter, NamedKey::Enter, "", true), true},
        {key_text(KeyCode::KeyB, NamedKey::None, "", true), false},
        {"close", false},
    };
    EXPECT_EQ(seen, expected);
    EXPECT_FALSE(SDL_IsTextInputActive());
}

}  // namespace
}  // namespace thornmere
