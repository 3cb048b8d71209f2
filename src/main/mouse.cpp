// Cursor, wheel and buttons: camera orbit and zoom, and what each button press or release
// means for the HUD, the selected tool or building, orders and drag selection.

#include <algorithm>
#include <cmath>

#include "hud/hit_test.hpp"
#include "main/actions.hpp"
#include "main/input_handlers.hpp"
#include "sim/orders.hpp"

namespace thornmere {

namespace {

float distance(std::pair<float, float> a, std::pair<float, float> b) {
    const float dx = b.first - a.first;
    const float dy = b.second - a.second;
    return std::sqrt(dx * dx + dy * dy);
}

void right_release(AppState& app) {
    app.right_press.reset();
    const bool orbited = app.camera_dragging;
    app.camera_dragging = false;
    if (orbited) return;
    if (point_over_hud(app.hud, app.cursor.first, app.cursor.second)) return;
    const auto hit = pick_under_cursor(app);
    if (hit) command_selected_units(app.game, hit->x, hit->z);
}

void left_press(AppState& app, EffectSink& effects) {
    const auto [cx, cy] = app.cursor;
    const GameAction action = hud_click_action(app.hud, cx, cy);
    if (!action.is_none()) {
        apply_action(app, action, effects);
        return;
    }
    if (point_over_hud(app.hud, cx, cy)) return;
    // The tool is tried first, so a building hotkey pressed while a tool is active does not
    // stop the tool.
    if (app.selected_tool != 255) {
        apply_terraform_click(app, effects);
    } else if (app.selected_building != 255) {
        place_selected_building(app, effects);
    } else {
        app.drag_start = app.cursor;
    }
}

void left_release(AppState& app) {
    const auto start = app.drag_start;
    app.drag_start.reset();
    if (!start) return;
    // The release point is deliberately not tested against the HUD: a drag may end over it.
    if (distance(*start, app.cursor) > BOX_SELECT_THRESHOLD) {
        box_select_villagers(app, *start);
    } else {
        click_select_villager(app);
    }
}

}  // namespace

void handle_cursor_moved(AppState& app, double x, double y) {
    const std::pair<float, float> p{static_cast<float>(x), static_cast<float>(y)};
    const float dx = p.first - app.cursor.first;
    const float dy = p.second - app.cursor.second;
    if (app.right_press && distance(*app.right_press, p) > ORBIT_DRAG_THRESHOLD) app.camera_dragging = true;
    if (app.camera_dragging || app.middle_down) {
        app.camera.yaw += dx * -0.0065f;
        app.camera.pitch = std::clamp(app.camera.pitch + dy * 0.005f, 0.42f, 1.25f);
    }
    app.cursor = p;
}

void handle_mouse_wheel(AppState& app, const MouseWheelEvent& wheel) {
    const float delta = wheel.lines ? wheel.dy : wheel.dy * 0.03f;
    // A positive delta brings the camera closer.
    app.camera.distance = std::clamp(app.camera.distance - 9.0f * delta, 42.0f, 240.0f);
}

void handle_mouse_input(AppState& app, MouseButton button, bool pressed, EffectSink& effects) {
    switch (button) {
        case MouseButton::Middle:
            app.middle_down = pressed;
            break;
        case MouseButton::Right:
            if (!pressed) {
                right_release(app);
            } else if (app.selected_building == 255 && app.selected_tool == 255) {
                app.right_press = app.cursor;
                app.camera_dragging = false;
            } else {
                // The press cancels placing or terraforming; its release still gives an order.
                app.selected_building = 255;
                app.selected_tool = 255;
            }
            break;
        case MouseButton::Left:
            if (pressed)
                left_press(app, effects);
            else
                left_release(app);
            break;
        case MouseButton::Other:
            break;
    }
}

}  // namespace thornmere
