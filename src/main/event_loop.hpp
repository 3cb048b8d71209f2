#pragma once
// The windowed game's event loop on SDL2: SDL's events become the game's window events through
// one translation table and reach the application's handler one at a time, on the main thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "main/app_state.hpp"
#include "main/window_event.hpp"

union SDL_Event;

namespace thornmere {

// The loop's first turn: SDL has no resume event on the desktop.
struct ResumedEvent {};

using AppEvent = std::variant<ResumedEvent, WindowEvent>;
using AppEventHandler = std::function<void(AppState&, EventLoopControl&, const AppEvent&)>;

// The application's handler: the resume opens the window and the GPU (on_resumed); every
// window event goes to handle_window_event.
void app_event_closure(AppState& app, EventLoopControl& loop, const AppEvent& event);

// SDL scancode -> physical key, and SDL key symbol -> named logical key. Unlisted codes give
// KeyCode::Unknown and NamedKey::Other; character keys (the keypad's among them) give
// NamedKey::None, because their logical key is the character text, which SDL sends as a text
// event of its own after the press (the loop joins the two). Named keys type nothing.
KeyCode key_code_from_scancode(int scancode);
NamedKey named_key_from_keysym(int keysym);

// The game's event for one SDL event, none for events the game does not take. `window` gives
// the drawable size of Resized and the pixel scale of cursor positions; it may be null. A text
// event on its own becomes a pressed key with that text and no known key.
std::optional<WindowEvent> translate_sdl_event(const SDL_Event& event, const GameWindow* window);

class EventLoop {
public:
    // Starts SDL's event part (no display needed); nullptr with SDL's reason on failure.
    static std::unique_ptr<EventLoop> create(std::string& error);
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;
    ~EventLoop();

    // Runs until a handler asks to exit: 0 then; otherwise non-zero with error(). Each key
    // press reaches the handler with the text it typed; text that comes after its press was
    // handled goes on as a key of its own, unless the game keys took that press.
    int run(AppState& app, const AppEventHandler& handler);
    const std::string& error() const { return error_; }

private:
    EventLoop() = default;
    std::string error_;
};

}  // namespace thornmere
