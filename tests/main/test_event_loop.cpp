// The SDL event loop: real SDL events pushed into the real loop come out as the game's window
// events, redraws follow the frame's requests, and each key press carries the text it typed.
#include <gtest/gtest.h>

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <cstring>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "input_fixture.hpp"
#include "main/event_loop.hpp"
#include "main/input.hpp"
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
// system sent while it opened, so only the pushed events follow. A window that cannot open
// ends the test, as the game's start-up does.
void open_bare_window(AppState& app) {
    std::string error;
    app.window = GameWindow::create(window_attributes(false), error);
    if (!app.window) throw std::runtime_error("create window: " + error);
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
            // A French layout: the key in the A position types "q", and says so in its text.
            push(key(SDL_KEYDOWN, SDL_SCANCODE_A, SDLK_q));
            push(text("q"));
            // Text after a release (an input method composing) is a key of its own.
            push(key(SDL_KEYUP, SDL_SCANCODE_A, SDLK_q));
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
            // The window's corner moves by (30, 20) under the pointer left at (100, 50): no
            // motion comes, and the cursor is then at (70, 30) over the window.
            int x = 0, y = 0;
            SDL_GetWindowPosition(w.sdl(), &x, &y);
            push(window_event(w, SDL_WINDOWEVENT_MOVED, x + 30, y + 20));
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
        key_text(KeyCode::KeyA, NamedKey::None, "q", true),
        key_text(KeyCode::KeyA, NamedKey::None, "", false),
        key_text(KeyCode::Unknown, NamedKey::None, "\xC3\xA9t\xC3\xA9", true),
        "cursor 100 50",
        "wheel lines 0 2",
        "wheel pixels 0 0.25",
        "wheel lines -0 -1",
        "button 1 down",
        "button 2 up",
        "button 3 down",
        "resized 1366x800",
        "cursor 70 30",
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

// Keys typed straight after the key that opens a line, already queued when that key is
// handled, as SDL queues them on X: each press followed by its text. The opening key's text
// goes with it and never reaches the line; every later key reaches the line exactly once; a
// text with no press before it (an input method) is typed as well.
TEST(EventLoop, KeysQueuedBehindTheKeyThatOpensALineKeepTheirText) {
    REQUIRE_DISPLAY();
    struct Case {
        SDL_Scancode opener;
        SDL_Keycode opener_sym;
        const char* opener_text;  // what SDL makes of the opening press
        bool chat;
        const char* expected;  // appended to the line's opening text
    };
    const Case cases[] = {
        {SDL_SCANCODE_N, SDLK_n, "n", false, "xy z"},
        {SDL_SCANCODE_RETURN, SDLK_RETURN, nullptr, true, "xy z"},
    };
    for (const Case& c : cases) {
        std::string error;
        auto loop = EventLoop::create(error);
        ASSERT_TRUE(loop) << error;
        AppState app = testing_input::flat_app();
        const std::string name = app.game.settlement_name;
        bool text_input_always_on = true;
        loop->run(app, [&](AppState& a, EventLoopControl& control, const AppEvent& ev) {
            if (std::holds_alternative<ResumedEvent>(ev)) {
                open_bare_window(a);
                a.window->take_redraw_request();
                push(key(SDL_KEYDOWN, c.opener, c.opener_sym));
                if (c.opener_text) push(text(c.opener_text));
                push(key(SDL_KEYDOWN, SDL_SCANCODE_X, SDLK_x));
                push(text("x"));
                push(key(SDL_KEYUP, c.opener, c.opener_sym));
                push(key(SDL_KEYUP, SDL_SCANCODE_X, SDLK_x));
                push(key(SDL_KEYDOWN, SDL_SCANCODE_Y, SDLK_y));
                push(text("y"));
                push(key(SDL_KEYDOWN, SDL_SCANCODE_SPACE, SDLK_SPACE));
                push(text(" "));
                push(key(SDL_KEYUP, SDL_SCANCODE_Y, SDLK_y));
                push(text("z"));
                SDL_Event quit{};
                quit.type = SDL_QUIT;
                push(quit);
                return;
            }
            text_input_always_on = text_input_always_on && SDL_IsTextInputActive();
            const WindowEvent& event = std::get<WindowEvent>(ev);
            handle_window_event(a, control, event);
        });
        EXPECT_TRUE(text_input_always_on);
        if (c.chat) {
            EXPECT_EQ(app.chat_line, std::optional<std::string>(c.expected));
        } else {
            EXPECT_EQ(app.rename_line, std::optional<std::string>(name + c.expected));
        }
        // Only the opening key reached the game keys; the rest went to the line alone.
        EXPECT_EQ(app.held_keys, (std::set<KeyCode>{key_code_from_scancode(c.opener)}));
    }
}

SDL_Event down(SDL_Scancode scancode, SDL_Keycode sym) { return key(SDL_KEYDOWN, scancode, sym); }

// Runs the real loop over a bare window with `app`, pushing each pass of SDL events only once
// the loop has handled everything before it, so each pass reaches the game in a later batch
// than the one before, as text committed by an input method on a later system event does.
void run_passes(AppState& app, const std::vector<std::vector<SDL_Event>>& passes) {
    std::string error;
    auto loop = EventLoop::create(error);
    ASSERT_TRUE(loop) << error;
    size_t next = 0;
    auto push_next_pass = [&](AppState& a) {
        if (next == passes.size()) {
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            push(quit);
            return;
        }
        for (const SDL_Event& e : passes[next]) push(e);
        ++next;
        a.window->request_redraw();  // answered once this pass has been handled
    };
    const int code = loop->run(app, [&](AppState& a, EventLoopControl& control, const AppEvent& ev) {
        if (std::holds_alternative<ResumedEvent>(ev)) {
            open_bare_window(a);
            a.window->take_redraw_request();
            push_next_pass(a);
            return;
        }
        const WindowEvent& event = std::get<WindowEvent>(ev);
        if (std::holds_alternative<RedrawRequestedEvent>(event)) {
            push_next_pass(a);
            return;
        }
        handle_window_event(a, control, event);
    });
    EXPECT_EQ(code, 0) << loop->error();
    EXPECT_EQ(next, passes.size());
}

struct LineCase {
    const char* name;
    std::vector<std::vector<SDL_Event>> passes;
    std::optional<std::string> chat_line;  // left open
    std::string settlement_name;
    std::string last_log;  // "" when nothing was logged
};

void expect_lines(const LineCase& c) {
    SCOPED_TRACE(c.name);
    AppState app = testing_input::flat_app();
    run_passes(app, c.passes);
    EXPECT_EQ(app.chat_line, c.chat_line);
    EXPECT_FALSE(app.rename_line);
    EXPECT_EQ(app.game.settlement_name, c.settlement_name);
    EXPECT_EQ(app.game.log.empty() ? std::string() : app.game.log.back(), c.last_log);
}

const SDL_Event kReturn = down(SDL_SCANCODE_RETURN, SDLK_RETURN);
const SDL_Event kN = down(SDL_SCANCODE_N, SDLK_n);
const SDL_Event kX = down(SDL_SCANCODE_X, SDLK_x);
const SDL_Event kC = down(SDL_SCANCODE_C, SDLK_c);
const SDL_Event kA = down(SDL_SCANCODE_A, SDLK_a);

// With NumLock on the keypad's keys type their digits and signs, which reach the lines like
// any typed text; the keypad's Enter commits. Without NumLock they type nothing.
TEST(EventLoop, KeypadTextReachesTheLines) {
    REQUIRE_DISPLAY();
    const SDL_Event kp1 = down(SDL_SCANCODE_KP_1, SDLK_KP_1);
    const SDL_Event kp2 = down(SDL_SCANCODE_KP_2, SDLK_KP_2);
    const SDL_Event kp_plus = down(SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS);
    const SDL_Event kp_enter = down(SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER);
    const LineCase cases[] = {
        {"rename",
         {{kN, text("n"), kA, text("a"), kp1, text("1"), kp2, text("2"), kp_plus, text("+"),
           down(SDL_SCANCODE_B, SDLK_b), text("b"), kReturn}},
         std::nullopt, "Thornmere Campa12b", "Settlement renamed to Thornmere Campa12b!"},
        {"chat, committed by the keypad's Enter",
         {{kReturn, kp1, text("1"), kp_plus, text("+"), kp2, text("2"), kp_enter}},
         std::nullopt, "Thornmere Camp", "[CHAT] LordPlayer: 1+2"},
        {"NumLock off, then a digit whose text comes in the next batch",
         {{kReturn, kp1, kp2, down(SDL_SCANCODE_KP_7, SDLK_KP_7)}, {text("7"), kp_enter}},
         std::nullopt, "Thornmere Camp", "[CHAT] LordPlayer: 7"},
    };
    for (const LineCase& c : cases) expect_lines(c);
}

// Text that comes after its key press, in the same batch behind other keys or in a later
// batch, goes where its press went: the key that opened a line never types into it, a key
// typed into a line does, and no text is taken for a key that types nothing.
TEST(EventLoop, LateTextGoesWhereItsPressWent) {
    REQUIRE_DISPLAY();
    const LineCase cases[] = {
        {"N's text in the next batch", {{kN}, {text("n"), kX, text("x"), kReturn}}, std::nullopt,
         "Thornmere Campx", "Settlement renamed to Thornmere Campx!"},
        {"N's text behind Backspace", {{kN, down(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE), text("n"), kReturn}},
         std::nullopt, "Thornmere Cam", "Settlement renamed to Thornmere Cam!"},
        {"a typed key's text behind Enter", {{kReturn, kA, text("a"), kC, kReturn, text("c")}}, std::nullopt,
         "Thornmere Camp", "[CHAT] LordPlayer: ac"},
        {"a typed key's text in the next batch", {{kReturn, kC}, {text("c"), kReturn}}, std::nullopt,
         "Thornmere Camp", "[CHAT] LordPlayer: c"},
        {"text behind arrows and F-keys is typed, not taken by them",
         {{kReturn, kA, down(SDL_SCANCODE_LEFT, SDLK_LEFT), text("a"), down(SDL_SCANCODE_F5, SDLK_F5), text("b")}},
         std::string("ab"), "Thornmere Camp", ""},
        {"a hotkey's text behind the Enter that opens the chat",
         {{down(SDL_SCANCODE_K, SDLK_k), kReturn, text("k"), kX, text("x")}}, std::string("x"), "Thornmere Camp",
         ""},
    };
    for (const LineCase& c : cases) expect_lines(c);
}

}  // namespace
}  // namespace thornmere
