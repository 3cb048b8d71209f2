// The game played through the real SDL loop under a display: the Cottage key, a click on open
// ground, F5 and F9 arrive as SDL events and end as a construction site, a numbered command,
// a save file and a restored game.
#include <gtest/gtest.h>

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "input_fixture.hpp"
#include "main/event_loop.hpp"
#include "main/placement_preview.hpp"
#include "main/window.hpp"
#include "window_fixture.hpp"
#include "x11_window.hpp"
#include "slot_files.hpp"

extern char** environ;

namespace thornmere {
namespace {

namespace fs = std::filesystem;

void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }

void push_key(SDL_Scancode scancode, SDL_Keycode sym) {
    for (Uint32 type : {Uint32{SDL_KEYDOWN}, Uint32{SDL_KEYUP}}) {
        SDL_Event e{};
        e.type = type;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = scancode;
        e.key.keysym.sym = sym;
        push(e);
    }
}

void push_left_click(int x, int y) {
    SDL_Event m{};
    m.type = SDL_MOUSEMOTION;
    m.motion.x = x;
    m.motion.y = y;
    push(m);
    for (Uint32 type : {Uint32{SDL_MOUSEBUTTONDOWN}, Uint32{SDL_MOUSEBUTTONUP}}) {
        SDL_Event b{};
        b.type = type;
        b.button.button = SDL_BUTTON_LEFT;
        b.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        b.button.x = x;
        b.button.y = y;
        push(b);
    }
}

bool pressed(const WindowEvent& e, KeyCode code) {
    const auto* k = std::get_if<KeyboardInputEvent>(&e);
    return k && k->pressed && k->physical == code;
}

TEST(InputWindowPlay, BuildSaveChangeLoadThroughTheRealLoop) {
    REQUIRE_DISPLAY();
    std::string error;
    auto loop = EventLoop::create(error);
    ASSERT_TRUE(loop) << error;

    AppState app = new_app_state(false);
    const slot_files::ScratchDir dir("thornmere-input-window-play");
    app.save_path = dir.path / "savegame.json";

    enum class Stage { Start, Building, Loading, Done } stage = Stage::Start;
    int frames = 0;
    std::optional<PlacementPreview> green;
    size_t buildings_before = 0;
    std::optional<Building> site;
    std::string saved_name;
    bool saved_file_seen = false;

    const int code = loop->run(app, [&](AppState& a, EventLoopControl& control, const AppEvent& ev) {
        app_event_closure(a, control, ev);
        if (std::holds_alternative<ResumedEvent>(ev)) return;
        const WindowEvent& e = std::get<WindowEvent>(ev);
        if (std::holds_alternative<RedrawRequestedEvent>(e)) ++frames;
        if (frames > 2000) control.exit_requested = true;  // never hang the suite

        if (stage == Stage::Start && frames == 2) {
            // The HUD has been drawn: find open ground off the HUD where the Cottage ghost is green.
            a.selected_building = static_cast<uint8_t>(BuildingKind::Cottage);
            const auto cursor = a.cursor;
            for (int y = 200; y < a.hud.height - 140 && !green; y += 23) {
                for (int x = 100; x < a.hud.width - 100 && !green; x += 37) {
                    a.cursor = {static_cast<float>(x), static_cast<float>(y)};
                    const auto p = compute_placement_preview(a);
                    if (p && p->valid) green = p;
                }
            }
            const auto spot = a.cursor;
            a.cursor = cursor;
            a.selected_building = 255;
            if (!green) {
                control.exit_requested = true;
                return;
            }
            buildings_before = a.game.buildings.size();
            push_key(SDL_SCANCODE_2, SDLK_2);
            push_left_click(static_cast<int>(spot.first), static_cast<int>(spot.second));
            push_key(SDL_SCANCODE_F5, SDLK_F5);
            stage = Stage::Building;
        } else if (stage == Stage::Building && pressed(e, KeyCode::F5)) {
            if (a.game.buildings.size() == buildings_before + 1) site = a.game.buildings.back();
            saved_file_seen = fs::exists(a.save_path) && a.status_message == "World saved to savegame.json!";
            saved_name = a.game.settlement_name;
            a.game.settlement_name = "Elsewhere";
            a.game.buildings.clear();
            push_key(SDL_SCANCODE_F9, SDLK_F9);
            stage = Stage::Loading;
        } else if (stage == Stage::Loading && pressed(e, KeyCode::F9)) {
            stage = Stage::Done;
            control.exit_requested = true;
        }
    });
    EXPECT_EQ(code, 0) << loop->error();
    ASSERT_TRUE(green) << "no open ground for a Cottage in view";
    ASSERT_EQ(stage, Stage::Done);

    ASSERT_TRUE(site);
    EXPECT_EQ(site->kind, BuildingKind::Cottage);
    EXPECT_EQ(site->x, green->x);
    EXPECT_EQ(site->z, green->z);
    EXPECT_FALSE(site->complete);
    {
        MpLock lock(*app.mp);
        EXPECT_EQ(lock.state().next_msg_id, 2u);  // "build:Cottage:{x},{z}" took number 1
        EXPECT_TRUE(lock.state().seen_msg_ids.contains(1));
    }
    EXPECT_TRUE(saved_file_seen);
    EXPECT_EQ(app.status_message, "World loaded from savegame.json!");
    EXPECT_EQ(app.game.settlement_name, saved_name);
    ASSERT_EQ(app.game.buildings.size(), buildings_before + 1);
    EXPECT_EQ(app.game.buildings.back().kind, BuildingKind::Cottage);
    EXPECT_EQ(app.game.buildings.back().x, site->x);
    EXPECT_EQ(app.game.buildings.back().z, site->z);
}

// Types `keys` through the X server with xdotool, 5 ms apart, into the game running in the
// real loop, until the typist has finished and `done` holds (or a minute has passed). No
// window manager runs here, so the window is given the focus by the test itself; `numlock`
// is the keyboard's NumLock while typing, restored afterwards.
void type_into_game(AppState& app, std::vector<std::string> keys, const std::function<bool(const AppState&)>& done,
                    bool numlock = false) {
    std::string error;
    auto loop = EventLoop::create(error);
    ASSERT_TRUE(loop) << error;
    pid_t typist = 0;
    bool typist_done = false;
    int typist_status = -1;
    std::optional<bool> numlock_before;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);

    const int code = loop->run(app, [&](AppState& a, EventLoopControl& control, const AppEvent& ev) {
        app_event_closure(a, control, ev);
        if (std::holds_alternative<ResumedEvent>(ev)) {
            SDL_Window* window = a.window->sdl();
            if (!testing_x11::is_x11_window(window)) {
                control.exit_requested = true;
                return;
            }
            testing_x11::focus(window);
            numlock_before = testing_x11::set_num_lock(window, numlock);
            std::vector<std::string> args = {"xdotool", "key", "--delay", "5"};
            args.insert(args.end(), keys.begin(), keys.end());
            std::vector<char*> argv;
            for (std::string& arg : args) argv.push_back(arg.data());
            argv.push_back(nullptr);
            if (posix_spawnp(&typist, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
                control.exit_requested = true;
            }
            return;
        }
        if (!typist_done && waitpid(typist, &typist_status, WNOHANG) == typist) typist_done = true;
        if ((typist_done && done(a)) || std::chrono::steady_clock::now() > deadline) control.exit_requested = true;
    });
    if (typist && !typist_done) waitpid(typist, &typist_status, 0);
    if (numlock_before && app.window) testing_x11::set_num_lock(app.window->sdl(), *numlock_before);
    EXPECT_EQ(code, 0) << loop->error();
    ASSERT_NE(typist, 0) << "xdotool could not be started";
    EXPECT_TRUE(WIFEXITED(typist_status) && WEXITSTATUS(typist_status) == 0);
}

// Real key presses typed while the game draws full frames: the keys after N are already
// queued when N opens the rename line, and each must still reach it once.
TEST(InputWindowPlay, KeysTypedStraightAfterNReachTheRenameLine) {
    REQUIRE_DISPLAY();
    AppState app = new_app_state(false);
    const std::string name = app.game.settlement_name;
    type_into_game(app, {"n", "x", "y", "Return"},
                   [&](const AppState& a) { return !a.rename_line && a.game.settlement_name != name; });
    EXPECT_EQ(app.game.settlement_name, name + "xy");
    EXPECT_FALSE(app.rename_line);
}

// With NumLock on, the keypad's digits and signs are typed into the rename and chat lines like
// the main keys' characters (the rename line admits no "+"); the keypad's Enter commits.
TEST(InputWindowPlay, KeypadKeysTypeIntoTheLinesWithNumLockOn) {
    REQUIRE_DISPLAY();
    AppState app = new_app_state(false);
    const std::string name = app.game.settlement_name;
    const auto chatted = [](const AppState& a) {
        return !a.chat_line && !a.game.log.empty() && a.game.log.back().starts_with("[CHAT]");
    };
    type_into_game(app,
                   {"n", "a", "KP_1", "KP_2", "KP_Add", "b", "Return", "Return", "KP_1", "KP_Add", "KP_2", "KP_Enter"},
                   chatted, true);
    EXPECT_EQ(app.game.settlement_name, name + "a12b");
    ASSERT_FALSE(app.game.log.empty());
    EXPECT_EQ(app.game.log.back(), "[CHAT] LordPlayer: 1+2");
}

// A window manager that maximises the window moves its corner under a pointer that stays
// still, and no motion event follows: the ghost and the next click must still use the spot
// now under the pointer, not the old window-relative one.
TEST(InputWindowPlay, AClickAfterTheWindowMovedUnderAStillPointerBuildsUnderThePointer) {
    REQUIRE_DISPLAY();
    std::string error;
    auto loop = EventLoop::create(error);
    ASSERT_TRUE(loop) << error;
    AppState app = testing_input::flat_app();
    app.game.resources.wood = 500;
    app.game.resources.stone = 500;
    const std::pair<float, float> pointer{700.0f, 400.0f};  // on the screen
    const int left = 40, top = 30;                            // the window's corner before the move
    const int moved_left = 130, moved_top = 90;               // and after it
    const std::pair<float, float> before{pointer.first - left, pointer.second - top};
    const std::pair<float, float> under_pointer{pointer.first - moved_left, pointer.second - moved_top};

    enum class Stage { Pointing, Moving, Clicking, Done } stage = Stage::Pointing;
    int frames = 0;
    std::pair<float, float> cursor_after_move;
    std::optional<PlacementPreview> ghost, stale_ghost;
    const auto preview_at = [](AppState& a, std::pair<float, float> at) {
        const auto cursor = std::exchange(a.cursor, at);
        const auto p = compute_placement_preview(a);
        a.cursor = cursor;
        return p;
    };

    const int code = loop->run(app, [&](AppState& a, EventLoopControl& control, const AppEvent& ev) {
        app_event_closure(a, control, ev);
        if (std::holds_alternative<ResumedEvent>(ev)) {
            SDL_Window* window = a.window->sdl();
            if (!testing_x11::is_x11_window(window)) {
                control.exit_requested = true;
                return;
            }
            testing_x11::move_resize(window, 1366, 800, left, top);
            // Twice, so the pointer moves over the window even if it was left at the spot.
            testing_x11::warp_pointer(window, 10, 10);
            testing_x11::warp_pointer(window, static_cast<int>(pointer.first), static_cast<int>(pointer.second));
            return;
        }
        const WindowEvent& e = std::get<WindowEvent>(ev);
        const bool redraw = std::holds_alternative<RedrawRequestedEvent>(e);
        if (redraw && ++frames > 1500) control.exit_requested = true;  // never hang the suite
        if (stage == Stage::Pointing && redraw && a.cursor == before) {
            a.selected_building = static_cast<uint8_t>(BuildingKind::Cottage);
            testing_x11::move_resize(a.window->sdl(), 1200, 700, moved_left, moved_top);
            stage = Stage::Moving;
        } else if (stage == Stage::Moving && redraw && a.hud.width == 1200 && a.hud.height == 700) {
            cursor_after_move = a.cursor;
            ghost = preview_at(a, under_pointer);
            stale_ghost = preview_at(a, before);
            for (Uint32 type : {Uint32{SDL_MOUSEBUTTONDOWN}, Uint32{SDL_MOUSEBUTTONUP}}) {
                SDL_Event b{};
                b.type = type;
                b.button.button = SDL_BUTTON_LEFT;
                b.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
                push(b);
            }
            stage = Stage::Clicking;
        } else if (stage == Stage::Clicking && std::holds_alternative<MouseInputEvent>(e)) {
            stage = Stage::Done;
            control.exit_requested = true;
        }
    });
    EXPECT_EQ(code, 0) << loop->error();
    ASSERT_EQ(stage, Stage::Done);
    EXPECT_EQ(cursor_after_move, under_pointer);
    ASSERT_TRUE(ghost);
    ASSERT_TRUE(stale_ghost);
    ASSERT_NE(std::pair(ghost->x, ghost->z), std::pair(stale_ghost->x, stale_ghost->z));
    ASSERT_EQ(app.game.buildings.size(), 1u);
    EXPECT_EQ(app.game.buildings[0].x, ghost->x);
    EXPECT_EQ(app.game.buildings[0].z, ghost->z);
}

}  // namespace
}  // namespace thornmere
