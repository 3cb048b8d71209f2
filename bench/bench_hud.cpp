// The HUD is repainted from nothing every frame: build_hud at the window size for the demo
// settlement, each tab, beside a memset of the same canvas.

#include <benchmark/benchmark.h>

#include <cstring>

#include "hud/hud_canvas.hpp"
#include "hud/icons.hpp"
#include "hud/layout.hpp"
#include "hud/minimap.hpp"
#include "sim/new_game.hpp"
#include "voxel_grid/terraform.hpp"

namespace {

using namespace thornmere;

const GameState& demo_state() {
    static const GameState game = [] {
        GameState g = new_game();
        setup_demo_settlement(g);
        return g;
    }();
    return game;
}

HudCanvas& shared_canvas() {
    static HudCanvas canvas = hud_canvas_new(1366, 800);
    return canvas;
}

void BM_HudMemsetBaseline(benchmark::State& state) {
    HudCanvas& c = shared_canvas();
    for (auto _ : state) {
        std::memset(c.pixels.data(), 0, c.pixels.size());
        benchmark::DoNotOptimize(c.pixels.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_HudMemsetBaseline)->Unit(benchmark::kMicrosecond);

void BM_BuildHud(benchmark::State& state) {
    const GameState& game = demo_state();
    HudCanvas& c = shared_canvas();
    const auto tab = static_cast<HudTab>(state.range(0));
    for (auto _ : state) {
        build_hud(c, game, 192.0f, 188.0f, tab, 255, 255, true, DragRect{}, std::nullopt, std::nullopt,
                  std::nullopt);
        benchmark::DoNotOptimize(c.pixels.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BuildHud)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);

// The two parts of a frame that cost the most: translucent fills and the minimap scan.
void BM_HudTranslucentFillWholeCanvas(benchmark::State& state) {
    HudCanvas& c = shared_canvas();
    for (auto _ : state) {
        fill_rect(c, 0, 0, c.width, c.height, COLOR_PANEL);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_HudTranslucentFillWholeCanvas)->Unit(benchmark::kMicrosecond);

void BM_HudMinimap(benchmark::State& state) {
    const GameState& game = demo_state();
    HudCanvas& c = shared_canvas();
    for (auto _ : state) {
        draw_minimap(c, game, 192.0f, 188.0f);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_HudMinimap)->Unit(benchmark::kMicrosecond);

// The minimap when its cached terrain picture is of no use: a whole-world rescan.
void BM_HudMinimapFullRescan(benchmark::State& state) {
    const GameState& game = demo_state();
    HudCanvas& c = shared_canvas();
    for (auto _ : state) {
        c.minimap_cache.grid_serial = 0;
        draw_minimap(c, game, 192.0f, 188.0f);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_HudMinimapFullRescan)->Unit(benchmark::kMicrosecond);

// The minimap after one terraform brush per frame: only the touched chunks are rescanned.
void BM_HudMinimapAfterBrush(benchmark::State& state) {
    static GameState game = [] {
        GameState g = new_game();
        setup_demo_settlement(g);
        return g;
    }();
    HudCanvas c = hud_canvas_blank(1366, 800);
    draw_minimap(c, game, 192.0f, 188.0f);
    bool raise = true;
    for (auto _ : state) {
        state.PauseTiming();
        terraform_brush(game.grid, raise ? TerraformTool::Raise : TerraformTool::Lower, 150, 200);
        raise = !raise;
        state.ResumeTiming();
        draw_minimap(c, game, 192.0f, 188.0f);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_HudMinimapAfterBrush)->Unit(benchmark::kMicrosecond);

void BM_RenderBuildingIcons(benchmark::State& state) {
    for (auto _ : state) {
        auto icons = render_building_icons();
        benchmark::DoNotOptimize(icons.data());
    }
}
BENCHMARK(BM_RenderBuildingIcons)->Unit(benchmark::kMillisecond);

}  // namespace
