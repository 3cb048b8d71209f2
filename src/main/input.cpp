#include "main/input.hpp"

#include <algorithm>
#include <type_traits>

#include "hud/hud_canvas.hpp"
#include "main/actions.hpp"
#include "main/frame.hpp"
#include "main/input_handlers.hpp"

namespace thornmere {

void resize_size_targets(Renderer& renderer, HudCanvas& hud, uint32_t width, uint32_t height) {
    const uint32_t rw = clamp_target_side(width);
    const uint32_t rh = clamp_target_side(height);
    if (rw != renderer.width || rh != renderer.height) {
        renderer.width = rw;
        renderer.height = rh;
        create_size_targets(renderer, rw, rh);
    }
    // The canvas follows the window exactly, below 16 pixels too; the frame then skips the
    // HUD upload until both sizes agree again.
    if (static_cast<int64_t>(width) != hud.width || static_cast<int64_t>(height) != hud.height)
        hud_canvas_resize(hud, width, height);
}

void handle_resize(AppState& app, uint32_t width, uint32_t height) {
    // A minimised window reports zero; before start-up there is nothing to resize.
    if (width == 0 || height == 0 || !app.surface || !app.surface_config || !app.renderer) return;
    app.surface_config->width = width;
    app.surface_config->height = height;
    configure_surface(*app.surface, *app.surface_config);
    resize_size_targets(*app.renderer, app.hud, width, height);
}

void handle_window_event(AppState& app, EventLoopControl& loop, const WindowEvent& event) {
    AppEffects effects(app);
    handle_window_event(app, loop, event, effects);
}

void handle_window_event(AppState& app, EventLoopControl& loop, const WindowEvent& event, EffectSink& effects) {
    std::visit(
        [&](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, ResizedEvent>) {
                handle_resize(app, e.width, e.height);
            } else if constexpr (std::is_same_v<E, CloseRequestedEvent>) {
                loop.exit_requested = true;
            } else if constexpr (std::is_same_v<E, KeyboardInputEvent>) {
                handle_keyboard(app, e, effects);
            } else if constexpr (std::is_same_v<E, CursorMovedEvent>) {
                handle_cursor_moved(app, e.x, e.y);
            } else if constexpr (std::is_same_v<E, MouseWheelEvent>) {
                handle_mouse_wheel(app, e);
            } else if constexpr (std::is_same_v<E, MouseInputEvent>) {
                handle_mouse_input(app, e.button, e.pressed, effects);
            } else if constexpr (std::is_same_v<E, RedrawRequestedEvent>) {
                run_frame(app);
            }
        },
        event);
}

void handle_keyboard(AppState& app, const KeyboardInputEvent& key, EffectSink& effects) {
    // An open line takes every key event, so hotkeys never act while typing and the held
    // keys stay exactly as they were when the line opened.
    if (app.chat_line) {
        edit_text_line(app, TextLine::Chat, key, effects);
        return;
    }
    if (app.rename_line) {
        edit_text_line(app, TextLine::Rename, key, effects);
        return;
    }
    if (key.physical == KeyCode::Unknown) return;
    if (!key.pressed) {
        app.held_keys.erase(key.physical);
        return;
    }
    // Auto-repeated presses act again, like fresh ones.
    app.held_keys.insert(key.physical);
    apply_key_binding(app, key.physical, effects);
}

}  // namespace thornmere
