// The game window: opening it with the GPU on the first resume, the frame drawn into it (the
// same pixels as a screenshot of the same state), and closing it.
#include <gtest/gtest.h>

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <spawn.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "main/app_main.hpp"
#include "main/event_loop.hpp"
#include "main/frame.hpp"
#include "main/window.hpp"
#include "renderer/png_writer.hpp"
#include "renderer/screenshot.hpp"
#include "save_game/save_file.hpp"
#include "window_fixture.hpp"
#include "x11_window.hpp"

extern char** environ;

namespace thornmere {
namespace {

using std::chrono::milliseconds;

// The first resume of a run.
void resume(AppState& app, std::optional<WindowAttributes> attributes = std::nullopt) {
    EventLoopControl loop;
    if (attributes) {
        on_resumed(app, loop, *attributes);
    } else {
        on_resumed(app, loop);
    }
}

TEST(ChooseSurfaceFormat, FirstSrgbEntryElseTheFirst) {
    using F = SurfaceFormat;
    struct Case {
        std::vector<F> formats;
        std::optional<F> chosen;
    };
    const Case cases[] = {
        {{F::Bgra8UnormSrgb, F::Rgba8UnormSrgb}, F::Bgra8UnormSrgb},
        {{F::Rgba8UnormSrgb, F::Bgra8UnormSrgb}, F::Rgba8UnormSrgb},
        {{F::Rgba8Unorm, F::Bgra8Unorm}, F::Rgba8Unorm},
        {{F::Bgra8Unorm, F::Rgba8Unorm, F::Bgra8UnormSrgb}, F::Bgra8UnormSrgb},
        {{F::Bgra8Unorm}, F::Bgra8Unorm},
        {{}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(choose_surface_format(c.formats), c.chosen);
}

TEST(WindowStart, OpensTheTitledWindowAndTheGpuOnce) {
    REQUIRE_DISPLAY();
    for (bool demo : {false, true}) {
        AppState app = new_app_state(demo);
        const AppClock::time_point built = app.last_frame;
        resume(app);
        ASSERT_TRUE(app.window && app.surface && app.surface_config && app.renderer);
        EXPECT_EQ(app.window->title(), demo ? "Thornmere (Quorvane)" : "Thornmere");
        EXPECT_EQ(app.window->inner_size(), (std::pair<uint32_t, uint32_t>{1366, 800}));
        const SurfaceConfig& c = *app.surface_config;
        EXPECT_EQ(c.format, SurfaceFormat::Rgba8UnormSrgb);
        EXPECT_EQ(c.width, 1366u);
        EXPECT_EQ(c.height, 800u);
        EXPECT_EQ(c.present_mode, PresentMode::AutoVsync);
        EXPECT_EQ(c.desired_maximum_frame_latency, 2u);
        EXPECT_EQ(c.alpha_mode, AlphaMode::Opaque);
        EXPECT_EQ(app.renderer->width, 1366u);
        EXPECT_EQ(app.renderer->height, 800u);
        EXPECT_EQ(app.renderer->surface_format, SurfaceFormat::Rgba8UnormSrgb);
        EXPECT_EQ(app.surface->target().width, 1366u);
        EXPECT_EQ(app.surface->target().height, 800u);
        EXPECT_EQ(app.hud.width, 1366);
        EXPECT_EQ(app.hud.height, 800);
        EXPECT_EQ(app.hud.pixels.size(), 1366u * 800u * 4u);
        EXPECT_GE(app.last_frame, built);
        EXPECT_EQ(app.surface->window(), app.window);
        // Resume asks for no redraw of its own: the new window's first redraw is the loop's.
        EXPECT_TRUE(app.window->redraw_requested());

        // A second resume creates nothing.
        GameWindow* window = app.window.get();
        WindowSurface* surface = app.surface.get();
        Renderer* renderer = app.renderer.get();
        resume(app);
        EXPECT_EQ(app.window.get(), window);
        EXPECT_EQ(app.surface.get(), surface);
        EXPECT_EQ(app.renderer.get(), renderer);
    }
}

TEST(WindowStart, ANarrowClientAreaConfiguresAtLeastSixteenPixels) {
    REQUIRE_DISPLAY();
    AppState app = new_app_state(false);
    resume(app, WindowAttributes{"Thornmere", 10, 600});
    ASSERT_TRUE(app.renderer);
    EXPECT_EQ(app.window->inner_size(), (std::pair<uint32_t, uint32_t>{10, 600}));
    EXPECT_EQ(app.surface_config->width, 16u);
    EXPECT_EQ(app.surface_config->height, 600u);
    EXPECT_EQ(app.renderer->width, 16u);
    EXPECT_EQ(app.renderer->height, 600u);
    EXPECT_EQ(app.hud.width, 16);
    EXPECT_EQ(app.hud.height, 600);
    EXPECT_EQ(app.hud.pixels.size(), 16u * 600u * 4u);
}

TEST(WindowStart, ACanvasAlreadyAtTheWindowSizeKeepsItsPixels) {
    REQUIRE_DISPLAY();
    AppState app = new_app_state(false);
    hud_canvas_resize(app.hud, 1366, 800);
    app.hud.pixels[5] = 77;
    app.hud.pixels.back() = 99;
    resume(app);
    EXPECT_EQ(app.hud.pixels[5], 77);
    EXPECT_EQ(app.hud.pixels.back(), 99);
}

std::vector<uint8_t> hud_texture(const Renderer& r) {
    std::vector<uint8_t> px(static_cast<size_t>(r.width) * r.height * 4);
    glGetTextureImage(r.hud_rgba, 0, GL_RGBA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(px.size()), px.data());
    return px;
}

bool all_zero(const std::vector<uint8_t>& v) {
    return std::all_of(v.begin(), v.end(), [](uint8_t b) { return b == 0; });
}

// The canvas follows the window exactly while the renderer keeps at least 16 pixels: the HUD
// texture is left alone until the sizes agree again.
TEST(WindowFrame, ATenPixelWideCanvasIsNotUploaded) {
    REQUIRE_DISPLAY();
    AppState app = new_app_state(false);
    resume(app, WindowAttributes{"Thornmere", 10, 600});
    ASSERT_TRUE(app.renderer);
    run_frame(app, app.last_frame + milliseconds(16));
    EXPECT_FALSE(all_zero(hud_texture(*app.renderer)));  // 16 x 600 canvas: uploaded

    const uint8_t clear[4] = {0, 0, 0, 0};
    glClearTexImage(app.renderer->hud_rgba, 0, GL_RGBA, GL_UNSIGNED_BYTE, clear);
    hud_canvas_resize(app.hud, 10, 600);  // what the resize handler does for a 10-pixel window
    run_frame(app, app.last_frame + milliseconds(16));
    EXPECT_TRUE(all_zero(hud_texture(*app.renderer)));
    EXPECT_TRUE(app.window->redraw_requested());
}

TEST(WindowFrame, PausedGameStillAdvancesTheRenderersClock) {
    REQUIRE_DISPLAY();
    AppState app = new_app_state(false);
    resume(app);
    app.game.game_speed = 0.0f;
    const float day_time = app.game.time_of_day;
    AppClock::time_point now = app.last_frame;
    for (int i = 0; i < 3; ++i) {
        app.window->take_redraw_request();
        now += milliseconds(50);
        run_frame(app, now);
        EXPECT_TRUE(app.window->redraw_requested());  // each frame asks for the next
    }
    EXPECT_NEAR(app.renderer->time, 0.15f, 1e-6f);
    EXPECT_EQ(app.game.time_of_day, day_time);
}

// One frame of the demo settlement in the window equals the screenshot path's picture of the
// same state, rendered headless: same passes, same sRGB target, one unchanged copy.
TEST(WindowFrame, WindowShowsTheScreenshotsPixels) {
    REQUIRE_DISPLAY();
    AppState app = new_app_state(true);
    resume(app);
    ASSERT_TRUE(app.renderer);
    app.camera = screenshot_camera(true);
    app.hud_tab = 1;
    app.status_message = "World saved to savegame.json!";
    app.status_timer = 2.8f;
    run_frame(app, app.last_frame + milliseconds(16));
    // The window's framebuffer as presented. (The X server's copy of the window says the
    // same, but other windowed tests running beside this one on the display may cover it.)
    const std::vector<uint8_t> shown = testing_window::read_back_buffer(1366, 800);
    const std::vector<uint8_t> canvas = app.hud.pixels;
    const float renderer_time = app.renderer->time;
    ASSERT_FLOAT_EQ(renderer_time, 0.016f);

    // The headless context cannot be current beside the window's: hand the thread over.
    SDL_GL_MakeCurrent(app.window->sdl(), nullptr);
    std::vector<uint8_t> shot;
    {
        GpuResult gpu = open_headless_gpu();
        if (!gpu.device) {
            app.surface->make_current();
            if (testing_gpu::in_ci()) FAIL() << gpu.step << ": " << gpu.error;
            GTEST_SKIP() << "no headless GL: " << gpu.error;
        }
        auto r = renderer_new(SurfaceFormat::Rgba8UnormSrgb, 1366, 800);
        ASSERT_TRUE(upload_hud_canvas(*r, canvas.data(), 1366, 800));
        std::fill(app.game.grid.chunk_dirty.begin(), app.game.grid.chunk_dirty.end(), 1);
        shot = render_to_pixels(*r, app.camera, app.game);  // the same 0.016 s animation step
        EXPECT_FLOAT_EQ(r->time, renderer_time);
    }
    ASSERT_TRUE(app.surface->make_current()) << SDL_GetError();

    ASSERT_EQ(shot.size(), shown.size());
    size_t differing = 0;
    int worst = 0;
    for (size_t i = 0; i < shot.size(); i += 4) {
        bool same = true;
        for (size_t k = 0; k < 3; ++k) {
            const int d = std::abs(int(shot[i + k]) - int(shown[i + k]));
            worst = std::max(worst, d);
            same = same && d == 0;
        }
        differing += same ? 0 : 1;
    }
    EXPECT_EQ(differing, 0u) << "largest channel difference " << worst;
    if (std::getenv("WINDOW_TEST_DUMP")) {
        write_png_file("/tmp/window_shown.png", shown.data(), 1366, 800);
        write_png_file("/tmp/window_shot.png", shot.data(), 1366, 800);
    }
}

// Resized the way a window manager does it, by the X server, while the real loop runs: after
// each resize the window, as the server holds it, shows exactly the frame rendered at the new
// size (compared with a fresh renderer of that size in the same context), so the whole
// interface is there and clicks land on what is drawn; and it keeps following.
TEST(WindowFrame, ResizedByTheWindowSystemShowsTheFrameAtTheNewSize) {
    REQUIRE_DISPLAY();
    std::string error;
    auto loop = EventLoop::create(error);
    ASSERT_TRUE(loop) << error;
    AppState app = new_app_state(true);
    struct Size {
        uint32_t w, h;
    };
    // Shorter, taller, narrower, both smaller, very small, the floor, very large and back.
    const std::vector<Size> all = {{1366, 600}, {1366, 900}, {900, 800}, {640, 400}, {100, 100},
                                   {16, 16},    {1600, 1000}, {1366, 800}};
    std::vector<Size> sizes;
    size_t next = 0;
    int frames = 0;
    std::vector<std::string> failures;

    const int code = loop->run(app, [&](AppState& a, EventLoopControl& control, const AppEvent& ev) {
        if (std::holds_alternative<ResumedEvent>(ev)) {
            app_event_closure(a, control, ev);
            SDL_Window* window = a.window->sdl();
            if (!testing_x11::is_x11_window(window)) {
                failures.push_back("not an X window");
                control.exit_requested = true;
                return;
            }
            const auto [sw, sh] = testing_x11::screen_size(window);
            for (const Size& s : all) {
                if (s.w <= sw && s.h <= sh) sizes.push_back(s);  // the server reads back on-screen pixels only
            }
            a.camera = screenshot_camera(true);
            a.game.game_speed = 0.0f;  // one state for the window's frame and the reference
            return;
        }
        const WindowEvent& e = std::get<WindowEvent>(ev);
        if (!std::holds_alternative<RedrawRequestedEvent>(e)) {
            app_event_closure(a, control, ev);
            return;
        }
        // The frame with a fixed step, so the reference renders the same animation time.
        a.renderer->time = 0.0f;
        run_frame(a, a.last_frame + milliseconds(16));
        if (++frames > 600) {
            failures.push_back("the window never reached the asked size");
            control.exit_requested = true;
            return;
        }
        if (next > 0) {
            const Size want = sizes[next - 1];
            const auto [iw, ih] = a.window->inner_size();
            // Wait until the resize has been handled and this frame was drawn at that size.
            if (iw != want.w || ih != want.h || a.hud.width != static_cast<int32_t>(want.w) ||
                a.hud.height != static_cast<int32_t>(want.h))
                return;
            const std::optional<std::vector<uint8_t>> shown =
                testing_x11::window_pixels(a.window->sdl(), want.w, want.h);
            auto reference = renderer_new(a.renderer->surface_format, want.w, want.h);
            upload_hud_canvas(*reference, a.hud.pixels.data(), want.w, want.h);
            std::fill(a.game.grid.chunk_dirty.begin(), a.game.grid.chunk_dirty.end(), 1);
            const std::vector<uint8_t> frame = render_to_pixels(*reference, a.camera, a.game);
            reference.reset();
            a.surface->make_current();
            char label[64];
            std::snprintf(label, sizeof label, "%ux%u: ", want.w, want.h);
            if (!shown) {
                failures.push_back(std::string(label) + "the X server gave no image");
            } else {
                size_t differing = 0;
                size_t first = 0;
                for (size_t i = 0; i < frame.size(); i += 4) {
                    const bool same = std::equal(&frame[i], &frame[i] + 3, &(*shown)[i]);
                    if (!same && differing++ == 0) first = i / 4;
                }
                if (differing) {
                    failures.push_back(std::string(label) + std::to_string(differing) + " pixels differ, first at row " +
                                       std::to_string(first / want.w) + " column " + std::to_string(first % want.w));
                }
            }
        }
        if (next == sizes.size()) {
            control.exit_requested = true;
            return;
        }
        testing_x11::move_resize(a.window->sdl(), sizes[next].w, sizes[next].h);
        ++next;
    });
    EXPECT_EQ(code, 0) << loop->error();
    EXPECT_EQ(next, sizes.size());
    EXPECT_GE(sizes.size(), 7u) << "the screen is too small for the sizes";
    for (const std::string& f : failures) ADD_FAILURE() << f;
}

// A window manager's drag changes the window's size between any two frames, so a frame can be
// presented into a window whose new size the game has not heard of yet. Here every frame of
// the drag is presented right after such a change: each must still fill the window, with the
// top bar's gold rule on row 0 from the first column to the last and its right edge on the
// window's last column, no black band and no shift; and so after one large jump each way.
TEST(WindowFrame, EveryFramePresentedDuringADragFillsTheWindow) {
    REQUIRE_DISPLAY();
    std::string error;
    auto loop = EventLoop::create(error);
    ASSERT_TRUE(loop) << error;
    AppState app = new_app_state(false);
    struct Size {
        uint32_t w, h;
    };
    std::vector<Size> drag;
    size_t next = 0;
    bool shown_first = false;
    std::vector<std::string> failures;
    // Rows of the top bar whose right edge is checked. Away from the corners by 4 pixels: a
    // frame scaled by up to 3/2 either way keeps them on the bar's edge.
    constexpr uint32_t kBarRows = 28;

    const int code = loop->run(app, [&](AppState& a, EventLoopControl& control, const AppEvent& ev) {
        if (std::holds_alternative<ResumedEvent>(ev)) {
            app_event_closure(a, control, ev);
            SDL_Window* window = a.window->sdl();
            if (!testing_x11::is_x11_window(window)) {
                failures.push_back("not an X window");
                control.exit_requested = true;
                return;
            }
            // The server reads back on-screen pixels only.
            const auto [sw, sh] = testing_x11::screen_size(window);
            if (sw < WINDOW_WIDTH || sh < WINDOW_HEIGHT) {
                failures.push_back("the screen is smaller than the window");
                control.exit_requested = true;
                return;
            }
            // The corner dragged in by 30 steps and out again, then one large jump each way.
            const auto step = [](uint32_t i) { return Size{WINDOW_WIDTH - 9 * i, WINDOW_HEIGHT - 6 * i}; };
            for (uint32_t i = 1; i <= 30; ++i) drag.push_back(step(i));
            for (uint32_t i = 30; i-- > 0;) drag.push_back(step(i));
            drag.push_back({WINDOW_WIDTH * 2 / 3, WINDOW_HEIGHT * 2 / 3});
            drag.push_back({WINDOW_WIDTH, WINDOW_HEIGHT});
            return;
        }
        // The drag starts once the window has shown its first frame.
        const bool redraw = std::holds_alternative<RedrawRequestedEvent>(std::get<WindowEvent>(ev));
        if (!redraw || !shown_first) {
            shown_first = shown_first || redraw;
            app_event_closure(a, control, ev);
            return;
        }
        if (next == drag.size()) {
            control.exit_requested = true;
            return;
        }
        const Size size = drag[next++];
        // The window system resizes the window just before the frame; the game hears of it
        // only from the events that follow.
        testing_x11::move_resize(a.window->sdl(), size.w, size.h);
        app_event_closure(a, control, ev);

        // The top bar's gold border as this frame's canvas holds it (away from the corners, where
        // two borders overlap): nearly opaque, so the scene behind moves the shown colour by a
        // step or two, while a band or a shift shows black or the bar's dark fill.
        const auto canvas_pixel = [&](int32_t x, int32_t y) {
            return &a.hud.pixels[(static_cast<size_t>(y) * a.hud.width + x) * 4];
        };
        const uint8_t* rule = canvas_pixel(a.hud.width / 2, 0);
        const uint8_t* edge = canvas_pixel(a.hud.width - 1, 20);
        const std::optional<std::vector<uint8_t>> shown = testing_x11::window_pixels(a.window->sdl(), size.w, kBarRows);
        char label[64];
        std::snprintf(label, sizeof label, "frame %zu at %ux%u: ", next, size.w, size.h);
        if (!shown) {
            failures.push_back(std::string(label) + "no image from the server");
            return;
        }
        const auto shows = [&](uint32_t x, uint32_t y, const uint8_t* want) {
            const uint8_t* p = &(*shown)[(static_cast<size_t>(y) * size.w + x) * 4];
            for (int k = 0; k < 3; ++k)
                if (std::abs(int(p[k]) - int(want[k])) > 8) return false;
            return true;
        };
        size_t off = 0;
        for (uint32_t x = 4; x + 4 < size.w; ++x) off += shows(x, 0, rule) ? 0 : 1;
        for (uint32_t y = 4; y < kBarRows; ++y) off += shows(size.w - 1, y, edge) ? 0 : 1;
        if (off) failures.push_back(std::string(label) + std::to_string(off) + " pixels of the rule are not gold");
    });
    EXPECT_EQ(code, 0) << loop->error();
    EXPECT_EQ(next, drag.size());
    for (const std::string& f : failures) ADD_FAILURE() << f;
}

// The real top-level windowed path with the real handler: a quit waiting in the queue closes
// the game at once; the loop returns 0 and nothing is saved.
TEST(WindowShutdown, PushedQuitEndsTheGameWithStatusZeroAndNoSave) {
    REQUIRE_DISPLAY();
    const std::filesystem::path save = save_file_path();
    const bool existed = std::filesystem::exists(save);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&quit), 1);
    EXPECT_EQ(run_windowed_game(false), 0);
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
    if (!existed) {
        EXPECT_FALSE(std::filesystem::exists(save));
    }
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);  // the window and the video part are gone
}

TEST(WindowShutdown, FramesThenCloseReleaseEverythingInOrder) {
    REQUIRE_DISPLAY();
    std::string error;
    auto loop = EventLoop::create(error);
    ASSERT_TRUE(loop) << error;
    AppState app = new_app_state(false);
    int frames = 0;
    const int code = loop->run(app, [&](AppState& a, EventLoopControl& control, const AppEvent& ev) {
        app_event_closure(a, control, ev);
        if (const auto* w = std::get_if<WindowEvent>(&ev); w && std::holds_alternative<RedrawRequestedEvent>(*w)) {
            if (++frames == 3) {
                SDL_Event close{};
                close.type = SDL_QUIT;
                SDL_PushEvent(&close);
            }
        }
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(frames, 3);
    loop.reset();
    std::weak_ptr<GameWindow> window = app.window;
    { AppState gone = std::move(app); }
    EXPECT_TRUE(window.expired());
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
}

// The process environment minus the variables that start with any of `dropped`.
std::vector<std::string> environment_without(std::initializer_list<const char*> dropped) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        bool keep = true;
        for (const char* d : dropped) keep = keep && entry.rfind(d, 0) != 0;
        if (keep) env.push_back(entry);
    }
    return env;
}

// The game executable started with `env`, its standard output and error on one pipe.
struct GameProcess {
    pid_t pid = 0;
    int output = -1;
};
GameProcess start_game(std::vector<std::string> env_text) {
    int out[2];
    if (pipe(out) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> env;
    for (std::string& s : env_text) env.push_back(s.data());
    env.push_back(nullptr);
    std::string exe = THORNMERE_EXE;
    char* argv[] = {exe.data(), nullptr};
    pid_t pid = 0;
    const bool started = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, env.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (!started) {
        close(out[0]);
        return {};
    }
    return {pid, out[0]};
}

// Everything the game writes until it ends, and its wait status.
std::pair<std::string, int> finish_game(GameProcess game) {
    std::string output;
    char buf[512];
    for (ssize_t n; (n = read(game.output, buf, sizeof buf)) > 0;) output.append(buf, static_cast<size_t>(n));
    close(game.output);
    int status = 0;
    waitpid(game.pid, &status, 0);
    return {output, status};
}

// Without any display the game ends at once with SDL's reason and status 1.
TEST(WindowStart, NoDisplayIsFatalWithCreateWindow) {
    std::vector<std::string> env = environment_without({"DISPLAY=", "WAYLAND_DISPLAY="});
    // A machine with a graphics device could otherwise open the console itself.
    if (std::filesystem::exists("/dev/dri")) env.push_back("SDL_VIDEODRIVER=x11,wayland");
    if (!std::getenv("LSAN_OPTIONS")) env.push_back("LSAN_OPTIONS=suppressions=" THORNMERE_LSAN_SUPP);
    const GameProcess game = start_game(std::move(env));
    ASSERT_NE(game.pid, 0);
    const auto [output, status] = finish_game(game);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << output;
    // Our one line comes last (a display library may have complained before it).
    ASSERT_FALSE(output.empty());
    ASSERT_EQ(output.back(), '\n') << output;
    const size_t start = output.rfind('\n', output.size() - 2);
    const std::string line = output.substr(start == std::string::npos ? 0 : start + 1);
    EXPECT_EQ(line.rfind("create window: ", 0), 0u) << output;
    EXPECT_GT(line.size(), std::string("create window: \n").size()) << output;
    EXPECT_EQ(output.find("create window: "), output.rfind("create window: ")) << output;
}

bool gl_driver_loaded(pid_t pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    for (std::string line; std::getline(maps, line);) {
        if (line.find("_dri.so") != std::string::npos || line.find("libgallium") != std::string::npos) return true;
    }
    return false;
}

// The game as a player starts it (in a sanitizer build: with no suppression file of the test
// script), quit by the system once its window draws: status 0 and not a word from the
// sanitizers, although closing the window unloads the GL library.
TEST(WindowShutdown, TheGameEndedByTerminationExitsCleanly) {
    REQUIRE_DISPLAY();
    const GameProcess game = start_game(environment_without({"LSAN_OPTIONS="}));
    ASSERT_NE(game.pid, 0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool drawing = false;
    while (!(drawing = gl_driver_loaded(game.pid)) && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(milliseconds(50));
    }
    std::this_thread::sleep_for(milliseconds(1500));  // a few frames
    kill(game.pid, SIGTERM);
    const auto [output, status] = finish_game(game);
    EXPECT_TRUE(drawing) << "the GL driver never loaded";
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 0) << output;
    EXPECT_EQ(output.find("Sanitizer"), std::string::npos) << output;
    EXPECT_EQ(output.find("runtime error"), std::string::npos) << output;
}

}  // namespace
}  // namespace thornmere
