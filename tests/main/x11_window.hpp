#pragma once
// The game window as the X server sees it, for tests that act as a window manager or a
// keyboard would: resizing the real X window, giving it the keyboard focus and reading back
// what the server shows. Kept apart because the X headers' macros clash with the game's names.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

struct SDL_Window;

namespace thornmere::testing_x11 {

// Opens one connection to the display's X server, kept until the process ends. An X server
// resets when its last client leaves and drops a client that connects meanwhile; these tests
// close every window and open the next at once, and on a busy machine the new window's
// connection would land in the reset. A desktop's window manager, always connected, keeps
// that from happening to the game.
void stay_connected();

// False when the window does not live on an X server.
bool is_x11_window(SDL_Window* window);
// The screen's size in pixels.
std::pair<uint32_t, uint32_t> screen_size(SDL_Window* window);
// Moves the window's top-left corner to (x, y) on the screen and resizes it there, as a window
// manager would: with the X server's own request, not SDL's.
void move_resize(SDL_Window* window, uint32_t width, uint32_t height, int x = 0, int y = 0);
// Puts the pointer at (x, y) on the screen.
void warp_pointer(SDL_Window* window, int x, int y);
// Sets the keyboard's NumLock; returns whether it was on before.
bool set_num_lock(SDL_Window* window, bool on);
// Gives the window the keyboard focus (no window manager does it under a bare X server).
void focus(SDL_Window* window);
// The window's top-left width x height pixels as the X server holds them: tight RGBA rows, top
// row first, alpha 255; none when the server refuses (a window not wholly on screen).
std::optional<std::vector<uint8_t>> window_pixels(SDL_Window* window, uint32_t width, uint32_t height);

}  // namespace thornmere::testing_x11
