/*
 * Builds a windowed game's state record: a fresh game (with optional demo settlement), a 1280 x
 * 720 HUD canvas, the multiplayer record, clock and default camera; the destructor releases the GL
 * owners in order.
 */
#include "main/app_state.hpp"

#include "sim/new_game.hpp"

namespace thornmere {

AppState::~AppState() {
    renderer.reset();
    surface.reset();
    window.reset();
}

OrbitCamera default_orbit_camera() {
    OrbitCamera c;
    c.target = Vec3{192.0f, 16.0f, 192.0f};
    c.yaw = 0.785398f;
    c.pitch = 0.78f;
    c.distance = 132.0f;
    c.fov_y = 32.0f;
    return c;
}

AppState new_app_state(bool demo) {
    AppState app;
    app.game = new_game();
    if (demo) setup_demo_settlement(app.game);
    app.hud = hud_canvas_new(1280, 720);
    app.mp = new_multiplayer_handle();
    app.last_frame = AppClock::now();
    app.camera = default_orbit_camera();
    app.demo = demo;
    return app;
}

}  // namespace thornmere
