/*
 * Finds the X display and window behind an SDL window through SDL's window-manager info, then
 * sends Xlib requests straight to that server. Each public function first resolves the window with
 * x_window and, when it is not on X11, does nothing or returns false, zero or no value. Every
 * request that changes something is followed by XSync, so the server has handled it before the
 * function returns. stay_connected keeps one extra connection open in a function-local static
 * until the process exits.
 */
#include "x11_window.hpp"

#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/XKBlib.h>
#include <X11/keysym.h>

namespace thornmere::testing_x11 {

namespace {

// A null display marks an SDL window that is not on an X server; window is then 0.
struct XWindow {
    Display* display = nullptr;
    Window window = 0;
};

// SDL_GetWindowWMInfo needs info.version filled first, which SDL_VERSION does; a failed call or a
// non-X11 subsystem yields an empty XWindow.
XWindow x_window(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return {};
    return {info.info.x11.display, info.info.x11.window};
}

}  // namespace

void stay_connected() {
    // Built on the first call only, so later calls do nothing; XOpenDisplay may return null, and
    // the destructor then closes nothing.
    static const struct Connection {
        Display* display = XOpenDisplay(nullptr);
        ~Connection() {
            if (display) XCloseDisplay(display);
        }
    } connection;
}

bool is_x11_window(SDL_Window* window) { return x_window(window).display != nullptr; }

std::pair<uint32_t, uint32_t> screen_size(SDL_Window* window) {
    const XWindow x = x_window(window);
    if (!x.display) return {0, 0};
    const int screen = DefaultScreen(x.display);
    return {static_cast<uint32_t>(DisplayWidth(x.display, screen)),
            static_cast<uint32_t>(DisplayHeight(x.display, screen))};
}

void move_resize(SDL_Window* window, uint32_t width, uint32_t height, int left, int top) {
    const XWindow x = x_window(window);
    if (!x.display) return;
    XMoveResizeWindow(x.display, x.window, left, top, width, height);
    XSync(x.display, False);
}

void warp_pointer(SDL_Window* window, int left, int top) {
    const XWindow x = x_window(window);
    if (!x.display) return;
    // With no source window and the root as destination, (left, top) are absolute screen
    // coordinates.
    XWarpPointer(x.display, None, DefaultRootWindow(x.display), 0, 0, 0, 0, left, top);
    XSync(x.display, False);
}

bool set_num_lock(SDL_Window* window, bool on) {
    const XWindow x = x_window(window);
    if (!x.display) return false;
    // If no modifier is bound to Num_Lock the mask is 0, the lock request changes nothing and the
    // function returns false.
    const unsigned int mask = XkbKeysymToModifiers(x.display, XK_Num_Lock);
    XkbStateRec state;
    // The state is read before the lock request, so the return value reflects NumLock as it was.
    XkbGetState(x.display, XkbUseCoreKbd, &state);
    XkbLockModifiers(x.display, XkbUseCoreKbd, mask, on ? mask : 0);
    XSync(x.display, False);
    return (state.locked_mods & mask) != 0;
}

void focus(SDL_Window* window) {
    const XWindow x = x_window(window);
    if (!x.display) return;
    XSetInputFocus(x.display, x.window, RevertToParent, CurrentTime);
    XSync(x.display, False);
}

std::optional<std::vector<uint8_t>> window_pixels(SDL_Window* window, uint32_t width, uint32_t height) {
    const XWindow x = x_window(window);
    if (!x.display) return std::nullopt;
    // Syncing first makes the server handle pending requests before the image is read back.
    XSync(x.display, False);
    XImage* image = XGetImage(x.display, x.window, 0, 0, width, height, AllPlanes, ZPixmap);
    if (!image) return std::nullopt;
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    // A TrueColor visual: each channel sits under its own mask.
    auto channel = [](unsigned long pixel, unsigned long mask) -> uint8_t {
        if (!mask) return 0;
        int shift = 0;
        while (!((mask >> shift) & 1ul)) ++shift;
        // Example: a 16-bit red mask 0xF800 gives shift 11 and max 31; red bits of 16 become 16 *
        // 255 / 31 = 131.
        const unsigned long max = mask >> shift;
        return static_cast<uint8_t>(((pixel & mask) >> shift) * 255ul / max);
    };
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t xx = 0; xx < width; ++xx) {
            const unsigned long p = XGetPixel(image, static_cast<int>(xx), static_cast<int>(y));
            // Row-major, four bytes per pixel: with width 10, pixel (3, 2) starts at (2 * 10 + 3)
            // * 4 = 92.
            uint8_t* out = &rgba[(static_cast<size_t>(y) * width + xx) * 4];
            out[0] = channel(p, image->red_mask);
            out[1] = channel(p, image->green_mask);
            out[2] = channel(p, image->blue_mask);
            out[3] = 255;
        }
    }
    XDestroyImage(image);
    return rgba;
}

}  // namespace thornmere::testing_x11
