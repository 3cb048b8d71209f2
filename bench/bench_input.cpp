// Per-frame input work: the placement ghost (one pick, one column scan, one site test) on the
// generated world beside the column scan alone, and a box selection over 500 villagers beside
// one pass over the same villager records.

#include <benchmark/benchmark.h>

#include <cmath>

#include "main/app_state.hpp"
#include "main/input_handlers.hpp"
#include "main/placement_preview.hpp"
#include "voxel_grid/building_kind.hpp"
#include "voxel_grid/picking.hpp"

namespace {

using namespace thornmere;

AppState& shared_app() {
    static AppState app = [] {
        AppState a = new_app_state(false);
        a.selected_building = static_cast<uint8_t>(BuildingKind::Cottage);
        // 500 villagers around the camera target, about half of them on screen.
        a.game.villagers.clear();
        for (uint32_t i = 0; i < 500; ++i) {
            Villager v;
            v.id = 1000 + i;
            v.x = 192.0f + static_cast<float>(i % 25) * 4.0f - 48.0f;
            v.z = 192.0f + static_cast<float>(i / 25) * 4.0f - 40.0f;
            v.y = static_cast<float>(ground_height(a.game.grid, static_cast<int32_t>(v.x), static_cast<int32_t>(v.z)) + 1);
            a.game.villagers.push_back(v);
        }
        // A cursor over open ground, so the site test runs to the end (a green ghost).
        for (float y = 200.0f; y < 580.0f; y += 23.0f) {
            for (float x = 100.0f; x < 1180.0f; x += 37.0f) {
                a.cursor = {x, y};
                const auto p = compute_placement_preview(a);
                if (p && p->valid) return a;
            }
        }
        return a;
    }();
    return app;
}

void BM_PreviewBaselineColumnScan(benchmark::State& state) {
    AppState& app = shared_app();
    const auto hit = pick_ground_point(app.camera, app.game.grid, app.cursor.first, app.cursor.second,
                                       static_cast<float>(app.hud.width), static_cast<float>(app.hud.height));
    const int32_t x = hit ? static_cast<int32_t>(std::floor(hit->x)) : 192;
    const int32_t z = hit ? static_cast<int32_t>(std::floor(hit->z)) : 192;
    for (auto _ : state) benchmark::DoNotOptimize(ground_height(app.game.grid, x, z));
}
BENCHMARK(BM_PreviewBaselineColumnScan);

void BM_PlacementPreview(benchmark::State& state) {
    AppState& app = shared_app();
    for (auto _ : state) benchmark::DoNotOptimize(compute_placement_preview(app));
    const auto p = compute_placement_preview(app);
    state.counters["shown"] = p ? 1.0 : 0.0;
    state.counters["valid"] = p && p->valid ? 1.0 : 0.0;
}
BENCHMARK(BM_PlacementPreview);

// The pick alone: the part of the preview that walks the cursor's ray through the grid.
void BM_PreviewPickOnly(benchmark::State& state) {
    AppState& app = shared_app();
    for (auto _ : state)
        benchmark::DoNotOptimize(pick_ground_point(app.camera, app.game.grid, app.cursor.first, app.cursor.second,
                                                   static_cast<float>(app.hud.width),
                                                   static_cast<float>(app.hud.height)));
}
BENCHMARK(BM_PreviewPickOnly);

void BM_BoxSelectBaselineVillagerPass(benchmark::State& state) {
    AppState& app = shared_app();
    for (auto _ : state) {
        float sum = 0.0f;
        for (const Villager& v : app.game.villagers) sum += v.x + v.y + v.z;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_BoxSelectBaselineVillagerPass);

void BM_BoxSelect500Villagers(benchmark::State& state) {
    AppState& app = shared_app();
    const auto cursor = app.cursor;
    app.cursor = {1100.0f, 560.0f};
    for (auto _ : state) {
        box_select_villagers(app, {200.0f, 60.0f});
        benchmark::DoNotOptimize(app.game.selection.data());
    }
    state.counters["selected"] = static_cast<double>(app.game.selection.size());
    app.cursor = cursor;
}
BENCHMARK(BM_BoxSelect500Villagers);

}  // namespace
