// The windowed frame: the demo settlement at 1366 x 800 in a real window beside the same frame
// rendered headless, the CPU part of a frame beside a copy of the HUD canvas, and where a
// frame's time goes pass by pass. The window needs a display (run under xvfb-run).

#include <benchmark/benchmark.h>

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <epoxy/egl.h>

#include "main/app_state.hpp"
#include "main/egl_context.hpp"
#include "main/event_loop.hpp"
#include "main/frame.hpp"
#include "main/window.hpp"
#include "main/app_main.hpp"
#include "renderer/frame_uniform.hpp"
#include "renderer/present.hpp"

namespace thornmere {
namespace {

using Clock = std::chrono::steady_clock;
const int kFrames = std::getenv("WINDOW_BENCH_FRAMES") ? std::atoi(std::getenv("WINDOW_BENCH_FRAMES")) : 300;
constexpr auto kFrameStep = std::chrono::milliseconds(16);

bool have_display() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

// Another benchmark may have left a headless context current on this thread; the window's
// context cannot be made current beside it. Put it back afterwards.
class HeadlessContextAside {
public:
    HeadlessContextAside()
        : display_(eglGetCurrentDisplay()), context_(eglGetCurrentContext()) {
        if (context_ != EGL_NO_CONTEXT) eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    ~HeadlessContextAside() {
        if (context_ != EGL_NO_CONTEXT) eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, context_);
    }

private:
    EGLDisplay display_;
    EGLContext context_;
};

// The demo settlement in its window, first frame drawn (the world meshed).
struct WindowedDemo {
    HeadlessContextAside aside;
    std::unique_ptr<EventLoop> loop;
    std::unique_ptr<AppState> owned;
    AppClock::time_point now;
    std::string error;

    bool open() {
        loop = EventLoop::create(error);
        if (!loop) return false;
        owned = std::make_unique<AppState>(new_app_state(true));
        EventLoopControl control;
        on_resumed(*owned, control);
        owned->camera = screenshot_camera(true);
        now = owned->last_frame;
        step();
        return true;
    }
    void step() {
        now += kFrameStep;
        run_frame(*owned, now);
        SDL_PumpEvents();  // keep the window's event queue short, as the loop would
        glFinish();
    }
    ~WindowedDemo() {
        owned.reset();
        loop.reset();
    }
};

void BM_WindowFrameDemo1366x800(benchmark::State& state) {
    if (!have_display()) {
        state.SkipWithError("no display (run under xvfb-run)");
        return;
    }
    WindowedDemo demo;
    if (!demo.open()) {
        state.SkipWithError(demo.error.c_str());
        return;
    }
    for (auto _ : state) demo.step();
    state.SetLabel(std::string(reinterpret_cast<const char*>(glGetString(GL_RENDERER))) + ", swap interval " +
                   std::to_string(demo.owned->surface->swap_interval()));
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WindowFrameDemo1366x800)->Unit(benchmark::kMillisecond)->Iterations(kFrames)->UseRealTime();

// The same frame without a window: the same steps and passes into an off-screen target of
// the same format, on the headless context, with nothing presented.
void BM_HeadlessFrameDemo1366x800(benchmark::State& state) {
    HeadlessContextAside aside;
    GpuResult gpu = open_headless_gpu();
    if (!gpu.device) {
        state.SkipWithError((gpu.step + ": " + gpu.error).c_str());
        return;
    }
    AppState app = new_app_state(true);
    hud_canvas_resize(app.hud, 1366, 800);
    app.renderer = renderer_new(SurfaceFormat::Rgba8UnormSrgb, 1366, 800);
    app.camera = screenshot_camera(true);
    PresentTarget target;
    resize_present_target(target, SurfaceFormat::Rgba8UnormSrgb, 1366, 800);
    AppClock::time_point now = app.last_frame;
    auto frame = [&] {
        now += kFrameStep;
        const FrameInputs in = advance_frame(app, now);
        draw_and_upload_hud(app, in);
        render_frame(*app.renderer, target.fbo, app.camera, app.game, in.preview ? &*in.preview : nullptr, in.dt);
        glFinish();
    };
    frame();
    for (auto _ : state) frame();
    state.SetLabel(reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    release_present_target(target);
    app.renderer.reset();
}
BENCHMARK(BM_HeadlessFrameDemo1366x800)->Unit(benchmark::kMillisecond)->Iterations(kFrames)->UseRealTime();

// The two paths interleaved in blocks of ten frames, so that a machine busy with other work
// weighs on both alike: milliseconds per frame of each and their ratio.
void BM_WindowOverHeadlessInterleaved(benchmark::State& state) {
    if (!have_display()) {
        state.SkipWithError("no display (run under xvfb-run)");
        return;
    }
    WindowedDemo window;
    if (!window.open()) {
        state.SkipWithError(window.error.c_str());
        return;
    }
    SDL_GL_MakeCurrent(window.owned->window->sdl(), nullptr);
    GpuResult gpu = open_headless_gpu();
    if (!gpu.device) {
        window.owned->surface->make_current();
        state.SkipWithError((gpu.step + ": " + gpu.error).c_str());
        return;
    }
    const EGLDisplay egl_display = eglGetCurrentDisplay();
    const EGLContext egl_context = eglGetCurrentContext();
    AppState headless = new_app_state(true);
    hud_canvas_resize(headless.hud, 1366, 800);
    headless.renderer = renderer_new(SurfaceFormat::Rgba8UnormSrgb, 1366, 800);
    headless.camera = screenshot_camera(true);
    PresentTarget target;
    resize_present_target(target, SurfaceFormat::Rgba8UnormSrgb, 1366, 800);
    AppClock::time_point now = headless.last_frame;
    auto headless_frame = [&] {
        now += kFrameStep;
        const FrameInputs in = advance_frame(headless, now);
        draw_and_upload_hud(headless, in);
        render_frame(*headless.renderer, target.fbo, headless.camera, headless.game,
                     in.preview ? &*in.preview : nullptr, in.dt);
        glFinish();
    };
    headless_frame();
    double window_s = 0, headless_s = 0;
    int frames = 0;
    for (auto _ : state) {
        eglMakeCurrent(egl_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (!window.owned->surface->make_current() || eglGetCurrentContext() != EGL_NO_CONTEXT) {
            state.SkipWithError("the window's context cannot be made current again");
            break;
        }
        // Only the window's context has a default framebuffer.
        if (glCheckNamedFramebufferStatus(0, GL_DRAW_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            state.SkipWithError("the window's context is not the current one");
            break;
        }
        Clock::time_point t0 = Clock::now();
        for (int i = 0; i < 10; ++i) window.step();
        Clock::time_point t1 = Clock::now();
        SDL_GL_MakeCurrent(window.owned->window->sdl(), nullptr);
        eglMakeCurrent(egl_display, EGL_NO_SURFACE, EGL_NO_SURFACE, egl_context);
        for (int i = 0; i < 10; ++i) headless_frame();
        Clock::time_point t2 = Clock::now();
        window_s += std::chrono::duration<double>(t1 - t0).count();
        headless_s += std::chrono::duration<double>(t2 - t1).count();
        frames += 10;
    }
    release_present_target(target);
    headless.renderer.reset();
    eglMakeCurrent(egl_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    window.owned->surface->make_current();
    state.counters["window_ms"] = window_s * 1000.0 / frames;
    state.counters["headless_ms"] = headless_s * 1000.0 / frames;
    state.counters["window_over_headless"] = window_s / headless_s;
}
BENCHMARK(BM_WindowOverHeadlessInterleaved)->Unit(benchmark::kMillisecond)->Iterations(kFrames / 10)->UseRealTime();

// The CPU part of a frame: everything but the GPU passes (time step, panning, simulation,
// network, preview, HUD repaint and its upload, and the renderer's own CPU work: chunk check,
// frame uniform, box lists).
void BM_FrameCpuPart1366x800(benchmark::State& state) {
    HeadlessContextAside aside;
    GpuResult gpu = open_headless_gpu();
    if (!gpu.device) {
        state.SkipWithError((gpu.step + ": " + gpu.error).c_str());
        return;
    }
    AppState app = new_app_state(true);
    hud_canvas_resize(app.hud, 1366, 800);
    app.renderer = renderer_new(SurfaceFormat::Rgba8UnormSrgb, 1366, 800);
    app.camera = screenshot_camera(true);
    Renderer& r = *app.renderer;
    update_chunk_meshes(r, app.game.grid);
    AppClock::time_point now = app.last_frame;
    for (auto _ : state) {
        now += kFrameStep;
        const FrameInputs in = advance_frame(app, now);
        draw_and_upload_hud(app, in);
        update_chunk_meshes(r, app.game.grid);
        const FrameUniform u =
            compute_frame_uniform(app.game.time_of_day, app.camera, r.width, r.height, r.tilt_strength, r.time);
        benchmark::DoNotOptimize(u);
        build_box_lists(r.box_lists, app.game, in.preview ? &*in.preview : nullptr, r.time);
        benchmark::DoNotOptimize(r.box_lists.opaque.data());
    }
    glFinish();
    app.renderer.reset();
}
BENCHMARK(BM_FrameCpuPart1366x800)->Unit(benchmark::kMillisecond)->Iterations(kFrames);

// Baseline: one copy of the frame's HUD canvas bytes.
void BM_CopyHudCanvas1366x800(benchmark::State& state) {
    std::vector<uint8_t> canvas(1366u * 800u * 4u, 7), copy(canvas.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), canvas.data(), canvas.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CopyHudCanvas1366x800)->Unit(benchmark::kMillisecond);

// ---- Where a windowed frame's time goes ----
//
// The renderer marks its passes with debug groups. Wrapping the two group calls (they are
// reached through the GL loader's function pointers) lets each pass be finished and timed
// without touching the renderer.

struct PassClock {
    Clock::time_point mark;
    double seconds[4] = {0, 0, 0, 0};  // before the first pass, shadow, scene, post + HUD
    int group = 0;
    void lap(int slot) {
        glFinish();
        const Clock::time_point t = Clock::now();
        seconds[slot] += std::chrono::duration<double>(t - mark).count();
        mark = t;
    }
};
PassClock* g_pass_clock = nullptr;
decltype(epoxy_glPushDebugGroup) g_real_push = nullptr;
decltype(epoxy_glPopDebugGroup) g_real_pop = nullptr;

void GLAPIENTRY timed_push(GLenum source, GLuint id, GLsizei length, const GLchar* message) {
    if (g_pass_clock && g_pass_clock->group == 0) g_pass_clock->lap(0);  // the renderer's CPU preparation
    g_real_push(source, id, length, message);
}
void GLAPIENTRY timed_pop() {
    g_real_pop();
    if (g_pass_clock && g_pass_clock->group < 3) g_pass_clock->lap(1 + g_pass_clock->group++);
}

void BM_WindowFramePasses1366x800(benchmark::State& state) {
    if (!have_display()) {
        state.SkipWithError("no display (run under xvfb-run)");
        return;
    }
    WindowedDemo demo;
    if (!demo.open()) {
        state.SkipWithError(demo.error.c_str());
        return;
    }
    AppState& app = *demo.owned;
    // Resolve the loader's entry points, then wrap them.
    glPushDebugGroup(GL_DEBUG_SOURCE_APPLICATION, 0, -1, "resolve");
    glPopDebugGroup();
    g_real_push = epoxy_glPushDebugGroup;
    g_real_pop = epoxy_glPopDebugGroup;
    epoxy_glPushDebugGroup = timed_push;
    epoxy_glPopDebugGroup = timed_pop;

    double update = 0, hud_build = 0, hud_upload = 0, present = 0;
    PassClock passes;
    g_pass_clock = &passes;
    for (auto _ : state) {
        demo.now += kFrameStep;
        Clock::time_point t0 = Clock::now();
        const FrameInputs in = advance_frame(app, demo.now);
        Clock::time_point t1 = Clock::now();
        build_hud(app.hud, app.game, app.camera.target.x, app.camera.target.z, static_cast<HudTab>(app.hud_tab),
                  app.selected_building, app.selected_tool, app.renderer->tilt_strength > 0.5f, in.drag,
                  std::nullopt, std::nullopt, std::nullopt);
        Clock::time_point t2 = Clock::now();
        upload_hud_canvas(*app.renderer, app.hud.pixels.data(), app.renderer->width, app.renderer->height);
        glFinish();
        Clock::time_point t3 = Clock::now();
        passes.mark = t3;
        passes.group = 0;
        const std::optional<GLuint> fbo = app.surface->acquire();
        render_frame(*app.renderer, *fbo, app.camera, app.game, in.preview ? &*in.preview : nullptr, in.dt);
        glFinish();
        Clock::time_point t4 = Clock::now();
        app.surface->present();
        glFinish();
        Clock::time_point t5 = Clock::now();
        SDL_PumpEvents();
        update += std::chrono::duration<double>(t1 - t0).count();
        hud_build += std::chrono::duration<double>(t2 - t1).count();
        hud_upload += std::chrono::duration<double>(t3 - t2).count();
        present += std::chrono::duration<double>(t5 - t4).count();
    }
    g_pass_clock = nullptr;
    epoxy_glPushDebugGroup = g_real_push;
    epoxy_glPopDebugGroup = g_real_pop;
    const double n = static_cast<double>(state.iterations()) / 1000.0;  // milliseconds per frame
    state.counters["update_ms"] = update / n;
    state.counters["hud_build_ms"] = hud_build / n;
    state.counters["hud_upload_ms"] = hud_upload / n;
    state.counters["render_prep_ms"] = passes.seconds[0] / n;
    state.counters["shadow_ms"] = passes.seconds[1] / n;
    state.counters["scene_ms"] = passes.seconds[2] / n;
    state.counters["post_hud_ms"] = passes.seconds[3] / n;
    state.counters["present_ms"] = present / n;
}
BENCHMARK(BM_WindowFramePasses1366x800)->Unit(benchmark::kMillisecond)->Iterations(60)->UseRealTime();

}  // namespace
}  // namespace thornmere
