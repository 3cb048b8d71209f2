// Reading back what the X server shows for a window (the windowed tests' one use of X).
#include <dlfcn.h>

#include <cstdint>
#include <vector>

#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <SDL_syswm.h>

namespace thornmere::testing_window {

std::vector<uint8_t> read_x11_window(SDL_Window* window, uint32_t width, uint32_t height) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return {};
    // Loaded at run time: the tests need the X library for this one read only.
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!x11) return {};
    using GetImage = XImage* (*)(Display*, Window, int, int, unsigned, unsigned, unsigned long, int);
    using Sync = int (*)(Display*, Bool);
    auto get_image = reinterpret_cast<GetImage>(dlsym(x11, "XGetImage"));
    auto sync = reinterpret_cast<Sync>(dlsym(x11, "XSync"));
    std::vector<uint8_t> px;
    if (get_image && sync) {
        sync(info.info.x11.display, False);
        XImage* image = get_image(info.info.x11.display, info.info.x11.window, 0, 0, width, height, ~0ul, ZPixmap);
        if (image) {
            auto shift = [](unsigned long mask) {
                int s = 0;
                while (mask && !(mask & 1)) mask >>= 1, ++s;
                return s;
            };
            const int rs = shift(image->red_mask), gs = shift(image->green_mask), bs = shift(image->blue_mask);
            px.resize(static_cast<size_t>(width) * height * 4);
            for (uint32_t y = 0; y < height; ++y) {
                for (uint32_t x = 0; x < width; ++x) {
                    const unsigned long p = image->f.get_pixel(image, static_cast<int>(x), static_cast<int>(y));
                    uint8_t* o = &px[(static_cast<size_t>(y) * width + x) * 4];
                    o[0] = static_cast<uint8_t>((p & image->red_mask) >> rs);
                    o[1] = static_cast<uint8_t>((p & image->green_mask) >> gs);
                    o[2] = static_cast<uint8_t>((p & image->blue_mask) >> bs);
                    o[3] = 255;
                }
            }
            image->f.destroy_image(image);
        }
    }
    dlclose(x11);
    return px;
}

}  // namespace thornmere::testing_window

// The window system's libraries keep allocations for the process's life (the session bus
// connection, display caches); the test script names them in its suppression file, and these
// defaults keep a bare ctest run of the windowed tests just as quiet.
extern "C" __attribute__((used, visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libdbus\nleak:libSDL2\nleak:libX11\nleak:libGLX_mesa\nleak:swrast\n";
}
