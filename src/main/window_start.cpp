// Opening the window and the GPU on the first resume of the event loop.
#include <algorithm>
#include <cstdio>

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include "main/gl_driver.hpp"
#include "main/window.hpp"
#include "renderer/fatal.hpp"

namespace thornmere {

// Answered at once: the adapter is usable when the window was made with the OpenGL flag and SDL
// can resolve a GL entry point from the library it loaded for that window.
ReadyFuture<WindowAdapterResult> request_window_adapter(const WindowSurface& surface) {
    SDL_Window* window = surface.window()->sdl();
    if ((SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL) == 0) {
        return {WindowAdapterResult{false, "the window was not made for OpenGL"}};
    }
    // The window's GL library is loaded with it; without its entry points nothing can draw.
    if (!SDL_GL_GetProcAddress("glGetString")) return {WindowAdapterResult{false, SDL_GetError()}};
    return {WindowAdapterResult{true, {}}};
}

// The 4.5 core attributes are set again here because SDL reads them when the context is made, not
// when the window was made. Each failure deletes a context already made, so no context outlives a
// failed request.
ReadyFuture<WindowDeviceResult> request_window_device(const WindowSurface& surface) {
    SDL_Window* window = surface.window()->sdl();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) return {WindowDeviceResult{nullptr, SDL_GetError()}};
    if (SDL_GL_MakeCurrent(window, context) != 0) {
        std::string text = SDL_GetError();
        SDL_GL_DeleteContext(context);
        return {WindowDeviceResult{nullptr, std::move(text)}};
    }
    int profile = 0;
    SDL_GL_GetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, &profile);
    // The version arrives as major times ten plus minor: a 3.3 context gives 33 and fails with
    // "the context is 3.3 core", while 4.5 or 4.6 passes when the profile is also core.
    const int version = epoxy_gl_version();
    if (version < 45 || profile != SDL_GL_CONTEXT_PROFILE_CORE) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "OpenGL 4.5 core is not available (the context is %d.%d%s)", version / 10,
                      version % 10, profile == SDL_GL_CONTEXT_PROFILE_CORE ? " core" : "");
        // The context is released from the thread before it is deleted, leaving no deleted context
        // current.
        SDL_GL_MakeCurrent(window, nullptr);
        SDL_GL_DeleteContext(context);
        return {WindowDeviceResult{nullptr, buf}};
    }
    return {WindowDeviceResult{context, {}}};
}

// The demo flag picks the title; the size is always the default.
void on_resumed(AppState& app, EventLoopControl& loop) { on_resumed(app, loop, window_attributes(app.demo)); }

void on_resumed(AppState& app, EventLoopControl&, const WindowAttributes& attributes) {
    // The window and the GPU are opened once per run.
    if (app.window) return;

    std::string error;
    std::shared_ptr<GameWindow> window = GameWindow::create(attributes, error);
    if (!window) fatal("create window", error);
    // Read after GameWindow::create has fitted the window, so these are the drawable's physical
    // pixels.
    const auto [inner_w, inner_h] = window->inner_size();

    std::shared_ptr<WindowSurface> surface = WindowSurface::create(window, error);
    if (!surface) fatal("create surface", error);

    WindowAdapterResult adapter = block_on(request_window_adapter(*surface));
    if (!adapter.ok) fatal("GPU adapter", adapter.error);
    WindowDeviceResult device = block_on(request_window_device(*surface));
    if (!device.context) fatal("GPU device", device.error);
    // The context must be attached before surface_capabilities, which makes it current; without
    // one the capabilities come back empty and start-up ends with "supports no texture format".
    surface->attach_context(device.context);
    keep_gl_driver_loaded();

    const SurfaceCapabilities caps = surface_capabilities(*surface);
    const std::optional<SurfaceFormat> format = choose_surface_format(caps.formats);
    if (!format) fatal("create surface", "the surface supports no texture format");
    if (caps.alpha_modes.empty()) fatal("create surface", "the surface supports no alpha mode");

    SurfaceConfig config;
    config.format = *format;
    // A drawable of zero size, as in a minimized window, still gets a 16 x 16 target.
    config.width = std::max(inner_w, 16u);
    config.height = std::max(inner_h, 16u);
    config.present_mode = PresentMode::AutoVsync;
    config.desired_maximum_frame_latency = 2;
    config.alpha_mode = caps.alpha_modes.front();
    configure_surface(*surface, config);

    // The HUD canvas is resized only when its size differs from the target's.
    if (app.hud.width != static_cast<int32_t>(config.width) || app.hud.height != static_cast<int32_t>(config.height)) {
        hud_canvas_resize(app.hud, config.width, config.height);
    }

    std::unique_ptr<Renderer> renderer = renderer_new(config.format, config.width, config.height);

    app.renderer = std::move(renderer);
    app.surface = std::move(surface);
    app.surface_config = config;
    app.window = std::move(window);
    // The first frame's elapsed time is measured from the end of start-up, not from the start of
    // the run.
    app.last_frame = AppClock::now();
}

}  // namespace thornmere
