#include "main/window.hpp"

#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <SDL_syswm.h>

namespace thornmere {

WindowAttributes window_attributes(bool demo) {
    return WindowAttributes{demo ? "Thornmere (Quorvane)" : "Thornmere", WINDOW_WIDTH, WINDOW_HEIGHT};
}

namespace {

// Without a display SDL would fall back to its invisible drivers and "open" a window nobody
// sees. Unless the player names a driver, only drivers that show something are tried.
void prefer_visible_video_drivers() {
    const char* chosen = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (chosen && *chosen) return;
    std::string list;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const std::string name = SDL_GetVideoDriver(i);
        if (name == "offscreen" || name == "dummy" || name == "evdev") continue;
        list += (list.empty() ? "" : ",") + name;
    }
    if (!list.empty()) SDL_SetHint(SDL_HINT_VIDEODRIVER, list.c_str());
}

}  // namespace

std::shared_ptr<GameWindow> GameWindow::create(const WindowAttributes& a, std::string& error) {
    prefer_visible_video_drivers();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = SDL_GetError();
        return nullptr;
    }
    // The pixel format is fixed when the window is made. No depth or stencil: the renderer
    // draws into its own targets and only copies the finished picture here.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    const auto w = static_cast<int>(a.width);
    const auto h = static_cast<int>(a.height);
    SDL_Window* window = SDL_CreateWindow(a.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w, h,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) {
        error = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    // The size is asked for in physical pixels; on a scaling display the window's own units
    // are larger, so shrink it until the drawable has the asked-for pixels.
    int dw = 0, dh = 0, ww = 0, wh = 0;
    SDL_GL_GetDrawableSize(window, &dw, &dh);
    SDL_GetWindowSize(window, &ww, &wh);
    if (dw > 0 && dh > 0 && (dw != ww || dh != wh)) {
        SDL_SetWindowSize(window, static_cast<int>(static_cast<int64_t>(w) * ww / dw),
                          static_cast<int>(static_cast<int64_t>(h) * wh / dh));
    }
    return std::shared_ptr<GameWindow>(new GameWindow(window));
}

GameWindow::~GameWindow() {
    SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

uint32_t GameWindow::id() const { return SDL_GetWindowID(window_); }

std::string GameWindow::title() const { return SDL_GetWindowTitle(window_); }

std::pair<uint32_t, uint32_t> GameWindow::inner_size() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    return {static_cast<uint32_t>(w > 0 ? w : 0), static_cast<uint32_t>(h > 0 ? h : 0)};
}

std::pair<float, float> GameWindow::pixels_per_point() const {
    int dw = 0, dh = 0, ww = 0, wh = 0;
    SDL_GL_GetDrawableSize(window_, &dw, &dh);
    SDL_GetWindowSize(window_, &ww, &wh);
    const float sx = ww > 0 && dw > 0 ? static_cast<float>(dw) / static_cast<float>(ww) : 1.0f;
    const float sy = wh > 0 && dh > 0 ? static_cast<float>(dh) / static_cast<float>(wh) : 1.0f;
    return {sx, sy};
}

std::shared_ptr<WindowSurface> WindowSurface::create(std::shared_ptr<GameWindow> window, std::string& error) {
    if (!window || !window->sdl()) {
        error = "no window";
        return nullptr;
    }
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window->sdl(), &info)) {
        error = SDL_GetError();
        return nullptr;
    }
    return std::shared_ptr<WindowSurface>(new WindowSurface(std::move(window)));
}

WindowSurface::~WindowSurface() {
    if (!context_) return;
    SDL_GL_MakeCurrent(window_->sdl(), context_);
    release_present_target(target_);
    SDL_GL_MakeCurrent(window_->sdl(), nullptr);
    SDL_GL_DeleteContext(context_);
}

bool WindowSurface::make_current() const {
    return context_ && SDL_GL_MakeCurrent(window_->sdl(), context_) == 0;
}

std::optional<GLuint> WindowSurface::acquire() const {
    if (!context_ || !target_.fbo) return std::nullopt;
    return target_.fbo;
}

void WindowSurface::present() const {
    // The window may have changed size while the frame was drawn (a window manager's drag does
    // so between any two frames). The GL driver draws into the window's size as the window
    // system has it now, while SDL learns of a change only from the events it has read: they
    // are read here, so the copy below fills exactly what the driver shows, scaling a frame
    // drawn for the old size. The Resized event that follows brings the targets to the new one.
    SDL_PumpEvents();
    const auto [width, height] = window_->inner_size();
    // A software GL driver on X takes the window's new size only when its framebuffer is bound
    // (or given a viewport); the direct-state copy below does neither.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    blit_to_window(target_, width, height);
    SDL_GL_SwapWindow(window_->sdl());
}

void WindowSurface::configure(const SurfaceConfig& config) {
    if (!make_current()) return;
    resize_present_target(target_, config.format, config.width, config.height);
    // Vertical sync where the driver offers it; otherwise whatever interval it accepts.
    if (SDL_GL_SetSwapInterval(1) != 0 && SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(0);
    swap_interval_ = SDL_GL_GetSwapInterval();
}

void configure_surface(WindowSurface& surface, const SurfaceConfig& config) { surface.configure(config); }

std::optional<SurfaceFormat> choose_surface_format(std::span<const SurfaceFormat> formats) {
    for (SurfaceFormat f : formats) {
        if (f == SurfaceFormat::Rgba8UnormSrgb || f == SurfaceFormat::Bgra8UnormSrgb) return f;
    }
    if (formats.empty()) return std::nullopt;
    return formats.front();
}

SurfaceCapabilities surface_capabilities(const WindowSurface& surface) {
    SurfaceCapabilities caps;
    if (!surface.make_current()) return caps;
    caps.formats = window_target_formats();
    // The frame's target is copied into the window: the copy is always opaque and is shown
    // with the driver's buffer swap.
    caps.present_modes = {PresentMode::AutoVsync};
    caps.alpha_modes = {AlphaMode::Opaque};
    return caps;
}

}  // namespace thornmere
