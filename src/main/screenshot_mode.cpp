#include <cstdio>
#include <memory>
#include <vector>

#include "hud/hud_canvas.hpp"
#include "hud/layout.hpp"
#include "main/app_main.hpp"
#include "main/egl_context.hpp"
#include "renderer/fatal.hpp"
#include "renderer/renderer.hpp"
#include "renderer/screenshot.hpp"
#include "sim/new_game.hpp"
#include "sim/tick.hpp"

namespace thornmere {

OrbitCamera screenshot_camera(bool demo) {
    if (demo) return OrbitCamera{{192.0f, 17.0f, 188.0f}, 0.68f, 0.74f, 152.0f, 32.0f};
    return OrbitCamera{{192.0f, 17.0f, 188.0f}, 0.72f, 0.68f, 82.0f, 32.0f};
}

void run_screenshot_mode(const ShotRequest& shot, bool demo) {
    GpuResult gpu = open_headless_gpu();
    if (!gpu.device) fatal(gpu.step, gpu.error);
    // A size the GPU cannot hold, or whose byte counts would wrap, must not turn into a
    // blank or cut picture that is reported as saved.
    if (auto problem = check_target_size(shot.width, shot.height)) fatal("screenshot size", *problem);

    GameState game = new_game();
    if (demo) setup_demo_settlement(game);
    for (int i = 0; i < 20; ++i) sim_tick(game, 0.05f);

    const OrbitCamera camera = screenshot_camera(demo);
    // The HUD canvas has exactly the requested size; when the renderer raised a side to its
    // minimum the sizes disagree and the picture simply carries no HUD.
    HudCanvas canvas = hud_canvas_new(shot.width, shot.height);
    build_hud(canvas, game, 192.0f, 188.0f, demo ? HudTab::Economy : HudTab::Build, HUD_NO_SELECTION,
              HUD_NO_SELECTION, true, DragRect{}, std::nullopt, std::nullopt, std::nullopt);

    {
        std::unique_ptr<Renderer> renderer = renderer_new(SurfaceFormat::Rgba8UnormSrgb, shot.width, shot.height);
        upload_hud_canvas(*renderer, canvas.pixels.data(), shot.width, shot.height);
        if (auto err = save_screenshot(*renderer, shot.path, camera, game)) fatal("save screenshot", *err);
    }  // the renderer goes while its context is still current

    if (std::printf("Saved screenshot to %s (%ux%u)\n", shot.path.c_str(), shot.width, shot.height) < 0 ||
        std::fflush(stdout) != 0) {
        fatal("console", "cannot write to standard output");
    }
}

}  // namespace thornmere
