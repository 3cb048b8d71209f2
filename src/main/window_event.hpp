#pragma once
// The window events the game reacts to, in the windowing layer's neutral form: the event
// loop translates the platform's events into these, and the input handlers read only these.

#include <cstdint>
#include <string>
#include <variant>

namespace thornmere {

// Physical key positions (US layout names) that the game knows. Anything else is Unknown.
enum class KeyCode : uint8_t {
    Digit0, Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9,
    KeyA, KeyB, KeyC, KeyD, KeyE, KeyF, KeyG, KeyH, KeyI, KeyJ, KeyK, KeyL, KeyM,
    KeyN, KeyO, KeyP, KeyQ, KeyR, KeyS, KeyT, KeyU, KeyV, KeyW, KeyX, KeyY, KeyZ,
    Enter, Space, Escape, Backspace, F5, F9, ArrowUp, ArrowDown, ArrowLeft, ArrowRight,
    Unknown = 255,
};

// Named logical keys; character keys arrive as text instead (NamedKey::None plus `text`).
enum class NamedKey : uint8_t { None, Enter, Backspace, Escape, Space, F5, F9, ArrowUp, ArrowDown, ArrowLeft, ArrowRight, Other };

struct ResizedEvent { uint32_t width = 0; uint32_t height = 0; };
struct CloseRequestedEvent {};
struct KeyboardInputEvent {
    KeyCode physical = KeyCode::Unknown;
    NamedKey named = NamedKey::None;  // the logical key when it is a named key
    std::string text;                 // the logical key when it is a character text
    bool pressed = true;
    bool repeat = false;              // never read: repeats count as presses
};
struct CursorMovedEvent { double x = 0.0; double y = 0.0; };
struct MouseWheelEvent {
    bool lines = true;  // true: line delta; false: pixel delta
    float dx = 0.0f;
    float dy = 0.0f;
};
enum class MouseButton : uint8_t { Left, Right, Middle, Other };
struct MouseInputEvent { MouseButton button = MouseButton::Left; bool pressed = true; };
struct RedrawRequestedEvent {};
struct OtherWindowEvent {};

using WindowEvent = std::variant<ResizedEvent, CloseRequestedEvent, KeyboardInputEvent, CursorMovedEvent,
                                 MouseWheelEvent, MouseInputEvent, RedrawRequestedEvent, OtherWindowEvent>;

// What a handler may ask of the event loop.
struct EventLoopControl {
    bool exit_requested = false;
};

}  // namespace thornmere
