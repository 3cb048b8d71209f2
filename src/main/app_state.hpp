#pragma once
// Everything a running windowed game owns, in one plain record that the event handlers take,
// and its construction before any window exists.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "hud/hud_canvas.hpp"
#include "multiplayer/state.hpp"
#include "renderer/renderer.hpp"
#include "sim/game_state.hpp"
#include "voxel_grid/orbit_camera.hpp"
#include "main/window_event.hpp"

namespace thornmere {

class GameWindow;     // the SDL window (main/window.hpp)
class WindowSurface;  // the window's GL context and presentation target (main/window.hpp)

using AppClock = std::chrono::steady_clock;

// Room for every fixed status text ("World loaded from savegame.json!" is the longest).
inline constexpr std::size_t STATUS_SPARE_BYTES = 64;

enum class PresentMode : uint8_t { AutoVsync };
enum class AlphaMode : uint8_t { Opaque };

// The configuration last applied to the window's surface.
struct SurfaceConfig {
    SurfaceFormat format = SurfaceFormat::Rgba8UnormSrgb;
    uint32_t width = 16;
    uint32_t height = 16;
    PresentMode present_mode = PresentMode::AutoVsync;
    uint32_t desired_maximum_frame_latency = 2;
    AlphaMode alpha_mode = AlphaMode::Opaque;
};

// Applies `config` to the surface (size of the frame's target, swap interval).
void configure_surface(WindowSurface& surface, const SurfaceConfig& config);

struct AppState {
    AppState() = default;
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;
    AppState(AppState&&) = default;
    AppState& operator=(AppState&&) = delete;
    // Releases the GL objects while their context is still current: the renderer goes
    // before the surface (which owns the context), the surface before the window.
    ~AppState();

    // Members that own resources, in declaration order.
    std::shared_ptr<GameWindow> window;
    std::shared_ptr<WindowSurface> surface;
    std::optional<SurfaceConfig> surface_config;
    std::unique_ptr<Renderer> renderer;
    HudCanvas hud;
    GameState game;
    MultiplayerHandle mp;
    std::set<KeyCode> held_keys;
    std::optional<std::string> rename_line;
    std::optional<std::string> chat_line;
    std::optional<std::string> status_message;
    // Room held for the next status text, so that telling the player that memory ran out
    // needs no allocation (set_status_message takes it when the text shown has too little; a
    // text taken off the line leaves its buffer here when that is the larger).
    std::string status_spare = std::string(STATUS_SPARE_BYTES, '\0');

    // Plain members.
    float status_timer = 0.0f;
    AppClock::time_point last_frame{};
    std::pair<float, float> cursor{640.0f, 360.0f};
    std::optional<std::pair<float, float>> drag_start;
    std::optional<std::pair<float, float>> right_press;
    OrbitCamera camera{};
    bool camera_dragging = false;
    bool middle_down = false;
    bool demo = false;
    uint8_t selected_tool = 255;
    uint8_t hud_tab = 0;
    uint8_t selected_building = 255;
    // Where F5 writes and F9 reads; empty means "savegame.json" beside the executable, looked
    // up afresh on each use. Tests point it into their own directory.
    std::filesystem::path save_path;
};

// The camera a new game starts with: target (192, 16, 192), yaw pi/4, pitch 0.78,
// distance 132, fov 32.
OrbitCamera default_orbit_camera();

// new_game (+ the demo settlement), the HUD canvas at 1280 x 720, the multiplayer record, then
// the plain members. Opens no window, creates no GL object and starts no thread.
AppState new_app_state(bool demo);

}  // namespace thornmere
