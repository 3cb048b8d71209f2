#pragma once
// The game window on SDL2, its GL 4.5 core context with the frame's presentation target, and
// the one-time opening of both when the event loop first resumes.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "main/app_state.hpp"
#include "main/block_on.hpp"
#include "renderer/present.hpp"

struct SDL_Window;

namespace thornmere {

inline constexpr uint32_t WINDOW_WIDTH = 1366;
inline constexpr uint32_t WINDOW_HEIGHT = 800;

struct WindowAttributes {
    std::string title;
    uint32_t width = WINDOW_WIDTH;   // inner size in physical pixels
    uint32_t height = WINDOW_HEIGHT;
};

// "Thornmere", or "Thornmere (Quorvane)" for the demo settlement, at 1366 x 800.
WindowAttributes window_attributes(bool demo);

// One top-level window. Opening the first one starts SDL's video part; the last one to close
// stops it again.
class GameWindow {
public:
    // The window, or nullptr with SDL's reason in `error`.
    static std::shared_ptr<GameWindow> create(const WindowAttributes& attributes, std::string& error);
    GameWindow(const GameWindow&) = delete;
    GameWindow& operator=(const GameWindow&) = delete;
    ~GameWindow();

    SDL_Window* sdl() const { return window_; }
    uint32_t id() const;
    std::string title() const;
    // The client area in physical pixels (the GL drawable).
    std::pair<uint32_t, uint32_t> inner_size() const;
    // Physical pixels per window coordinate, per axis (1 unless the display scales).
    std::pair<float, float> pixels_per_point() const;

    // The event loop answers a request with one RedrawRequested once the events that are
    // already waiting have been handled; several requests before that make one redraw.
    void request_redraw() { redraw_requested_ = true; }
    bool redraw_requested() const { return redraw_requested_; }
    bool take_redraw_request() { return std::exchange(redraw_requested_, false); }

private:
    explicit GameWindow(SDL_Window* window) : window_(window) {}
    SDL_Window* window_;
    // A window that has just been opened is drawn once without being asked.
    bool redraw_requested_ = true;
};

// The window's presentation surface: the GL context of the window and the off-screen target
// each frame is drawn into before it is copied to the window. Keeps its own reference to the
// window, so the window outlives the context.
class WindowSurface {
public:
    // Fails (nullptr, reason in `error`) when the window gives no native handle.
    static std::shared_ptr<WindowSurface> create(std::shared_ptr<GameWindow> window, std::string& error);
    WindowSurface(const WindowSurface&) = delete;
    WindowSurface& operator=(const WindowSurface&) = delete;
    // Frees the target while the context is current, then the context.
    ~WindowSurface();

    const std::shared_ptr<GameWindow>& window() const { return window_; }
    void* gl_context() const { return context_; }
    bool has_context() const { return context_ != nullptr; }
    // Takes ownership of a context made for this surface's window.
    void attach_context(void* context) { context_ = context; }
    bool make_current() const;

    const PresentTarget& target() const { return target_; }
    // The swap interval the driver accepted at the last configuration.
    int swap_interval() const { return swap_interval_; }

    // The framebuffer this frame draws into; none before the first configuration.
    std::optional<GLuint> acquire() const;
    // Copies the target to the window and shows it.
    void present() const;

    void configure(const SurfaceConfig& config);

private:
    explicit WindowSurface(std::shared_ptr<GameWindow> window) : window_(std::move(window)) {}
    std::shared_ptr<GameWindow> window_;
    void* context_ = nullptr;
    PresentTarget target_;
    int swap_interval_ = 0;
};

// The first of Rgba8UnormSrgb and Bgra8UnormSrgb in the list; else the list's first entry;
// none for an empty list.
std::optional<SurfaceFormat> choose_surface_format(std::span<const SurfaceFormat> formats);

// What the surface offers with the current context.
struct SurfaceCapabilities {
    std::vector<SurfaceFormat> formats;
    std::vector<PresentMode> present_modes;
    std::vector<AlphaMode> alpha_modes;
};
SurfaceCapabilities surface_capabilities(const WindowSurface& surface);

// The GPU requests of the window start-up, answered at once. The adapter is the GL library
// behind the window; the device is a current GL 4.5 core context on it.
struct WindowAdapterResult {
    bool ok = false;
    std::string error;
};
struct WindowDeviceResult {
    void* context = nullptr;
    std::string error;
};
ReadyFuture<WindowAdapterResult> request_window_adapter(const WindowSurface& surface);
ReadyFuture<WindowDeviceResult> request_window_device(const WindowSurface& surface);

// Opens the window and the GPU on the first resume; later resumes change nothing. Every
// failure is fatal with "create window", "create surface", "GPU adapter" or "GPU device".
void on_resumed(AppState& app, EventLoopControl& loop);
// The same with the window's attributes given (tests open other sizes).
void on_resumed(AppState& app, EventLoopControl& loop, const WindowAttributes& attributes);

}  // namespace thornmere
