/*
 * Runs one frame of the windowed game. advance_frame measures the clamped time step, moves the
 * camera from held keys, counts down the status message, ticks the simulation and exchanges state
 * with a multiplayer session. It then gathers the placement preview and the drag rectangle.
 * run_frame draws the HUD and the scene when both a surface and a renderer exist, and always asks
 * the window for another redraw.
 */
#include "main/frame.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "main/actions.hpp"
#include "main/placement_preview.hpp"
#include "main/window.hpp"
#include "multiplayer/sync.hpp"
#include "sim/tick.hpp"

namespace thornmere {

namespace {

constexpr float kMinDt = 0.001f;
constexpr float kMaxDt = 0.1f;
constexpr float kPanSpeed = 0.72f;  // target units per second per unit of zoom distance
constexpr float kTurnSpeed = 1.5f;  // radians per second
constexpr float kPanMin = 8.0f;
constexpr float kPanMax = 376.0f;

bool held(const AppState& app, KeyCode a, KeyCode b) { return app.held_keys.count(a) || app.held_keys.count(b); }

std::optional<std::string_view> view_of(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return std::string_view(*text);
}

}  // namespace

// Whole seconds and the nanosecond remainder are converted separately, so the float keeps
// sub-millisecond precision. A clock that stands still or steps back gives 0, which is raised to
// kMinDt, and a 2.5 s stall gives kMaxDt, 0.1.
float frame_dt(AppClock::time_point last, AppClock::time_point now) {
    float elapsed = 0.0f;
    if (now > last) {
        const auto d = now - last;
        const auto whole = std::chrono::duration_cast<std::chrono::seconds>(d);
        const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(d - whole);
        elapsed = static_cast<float>(whole.count()) + static_cast<float>(nanos.count()) / 1e9f;
    }
    return std::min(kMaxDt, std::max(kMinDt, elapsed));
}

void pan_camera_from_keys(AppState& app, float dt) {
    // While a rename or chat line is open, held keys neither pan nor turn the camera.
    if (app.rename_line || app.chat_line) return;
    const float strafe = (held(app, KeyCode::KeyD, KeyCode::ArrowRight) ? 1.0f : 0.0f) -
                         (held(app, KeyCode::KeyA, KeyCode::ArrowLeft) ? 1.0f : 0.0f);
    const float forward = (held(app, KeyCode::KeyW, KeyCode::ArrowUp) ? 1.0f : 0.0f) -
                          (held(app, KeyCode::KeyS, KeyCode::ArrowDown) ? 1.0f : 0.0f);
    OrbitCamera& cam = app.camera;
    if (strafe != 0.0f || forward != 0.0f) {
        // The step grows with zoom distance: at distance 20 and dt 0.1, s = 20 * 0.72 * 0.1 = 1.44
        // units. The strafe and forward axes are rotated by yaw, and the target is clamped to
        // 8..376 on x and z.
        const float s = cam.distance * kPanSpeed * dt;
        const float c = std::cos(cam.yaw);
        const float n = std::sin(cam.yaw);
        const float x = cam.target.x + strafe * s * c - forward * s * n;
        const float z = cam.target.z - strafe * s * n - forward * s * c;
        cam.target.x = std::clamp(x, kPanMin, kPanMax);
        cam.target.z = std::clamp(z, kPanMin, kPanMax);
    }
    if (app.held_keys.count(KeyCode::KeyQ)) cam.yaw -= kTurnSpeed * dt;
    if (app.held_keys.count(KeyCode::KeyE)) cam.yaw += kTurnSpeed * dt;
}

void tick_status_message(AppState& app, float dt) {
    if (!app.status_message) return;
    app.status_timer -= dt;
    if (app.status_timer <= 0.0f) clear_status_message(app);
}

FrameInputs advance_frame(AppState& app, AppClock::time_point now) {
    FrameInputs in;
    in.dt = frame_dt(app.last_frame, now);
    app.last_frame = now;
    pan_camera_from_keys(app, in.dt);
    tick_status_message(app, in.dt);
    sim_tick(app.game, in.dt);
    // Both take the shared record's lock themselves, each for a short copy.
    if (app.mp) {
        publish_session_snapshot(*app.mp, app.game);
        drain_network_log(*app.mp, app.game);
    }
    in.preview = compute_placement_preview(app);
    if (app.drag_start) {
        in.drag = DragRect{1, app.drag_start->first, app.drag_start->second, app.cursor.first, app.cursor.second};
    }
    return in;
}

bool draw_and_upload_hud(AppState& app, const FrameInputs& in) {
    Renderer& r = *app.renderer;
    build_hud(app.hud, app.game, app.camera.target.x, app.camera.target.z, static_cast<HudTab>(app.hud_tab),
              app.selected_building, app.selected_tool, r.tilt_strength > 0.5f, in.drag, view_of(app.status_message),
              view_of(app.rename_line), view_of(app.chat_line));
    // Counted in 64 bits: a wrapped 32-bit product could match and read past the canvas.
    const uint64_t target_bytes = static_cast<uint64_t>(r.width) * 4u * r.height;
    // A canvas of any size other than 4 bytes per pixel of the renderer's width and height is not
    // uploaded; 1280 x 720 needs 3,686,400 bytes.
    if (app.hud.pixels.size() != target_bytes) return false;
    return upload_hud_canvas(r, app.hud.pixels.data(), r.width, r.height);
}

bool render_and_present(AppState& app, const FrameInputs& in) {
    const std::optional<GLuint> target = app.surface->acquire();
    // With no target to draw into, the frame is skipped and nothing is presented.
    if (!target) return false;
    render_frame(*app.renderer, *target, app.camera, app.game, in.preview ? &*in.preview : nullptr, in.dt);
    app.surface->present();
    return true;
}

void run_frame(AppState& app) { run_frame(app, AppClock::now()); }

void run_frame(AppState& app, AppClock::time_point now) {
    const FrameInputs in = advance_frame(app, now);
    if (app.surface && app.renderer) {
        draw_and_upload_hud(app, in);
        render_and_present(app, in);
    }
    // Asking for the next redraw every frame keeps frames coming, and the event loop handles
    // waiting events before it delivers that redraw.
    if (app.window) app.window->request_redraw();
}

}  // namespace thornmere
