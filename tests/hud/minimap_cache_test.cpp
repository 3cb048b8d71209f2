#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "hud/hud_canvas.hpp"
#include "hud/minimap.hpp"
#include "sim/construction.hpp"
#include "sim/new_game.hpp"
#include "sim/tick.hpp"
#include "voxel_grid/terraform.hpp"
#include "voxel_grid/terrain.hpp"

using namespace thornmere;

namespace {

// The minimap keeps its terrain picture between frames and rescans only changed chunks. A
// canvas that has drawn every frame must show exactly what a new canvas shows when it
// draws the same state from nothing.
class MinimapCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        game = new_game();
        setup_demo_settlement(game);
        kept = hud_canvas_blank(W, H);
    }

    void expect_same_as_full_redraw(const std::string& step) {
        SCOPED_TRACE(step);
        draw_minimap(kept, game, 192.0f, 188.0f);
        HudCanvas fresh = hud_canvas_blank(static_cast<uint32_t>(kept.width), static_cast<uint32_t>(kept.height));
        // Start both from the same bytes: the minimap draws over what is there.
        std::memset(kept.pixels.data(), 0, kept.pixels.size());
        draw_minimap(kept, game, 192.0f, 188.0f);
        draw_minimap(fresh, game, 192.0f, 188.0f);
        size_t mismatched = 0;
        for (size_t i = 0; i < fresh.pixels.size(); ++i) mismatched += kept.pixels[i] != fresh.pixels[i];
        EXPECT_EQ(mismatched, 0u);
        EXPECT_EQ(kept.minimap_x, fresh.minimap_x);
        EXPECT_EQ(kept.minimap_y, fresh.minimap_y);
    }

    static constexpr int W = 420;
    static constexpr int H = 300;
    GameState game;
    HudCanvas kept;
};

TEST_F(MinimapCacheTest, TerraformConstructionAndHarvestShowAtOnce) {
    expect_same_as_full_redraw("first frame");
    // Brushes inside chunks, across chunk borders and on the world's edge.
    const std::pair<int, int> spots[] = {{150, 200}, {160, 176}, {47, 48}, {2, 381}, {300, 90}};
    for (auto [x, z] : spots) {
        terraform_brush(game.grid, TerraformTool::Raise, x, z);
        terraform_brush(game.grid, TerraformTool::DigCave, x + 9, z);
        expect_same_as_full_redraw("raise and cave at " + std::to_string(x) + "," + std::to_string(z));
        terraform_brush(game.grid, TerraformTool::Lower, x, z + 6);
        terraform_brush(game.grid, TerraformTool::Flatten, x + 3, z);
        expect_same_as_full_redraw("lower and flatten at " + std::to_string(x) + "," + std::to_string(z));
    }
    // Harvested trees and rocks vanish: the first, one from the middle and the last node.
    for (int k = 0; k < 3; ++k) {
        const size_t n = game.grid.resource_nodes.size();
        const size_t pick[] = {0, n / 2, n - 1};
        remove_resource_node(game.grid, game.grid.resource_nodes[pick[k]].id);
        expect_same_as_full_redraw("node removal " + std::to_string(k));
    }
    // A building goes up voxel by voxel, and another is set down whole.
    int32_t sx = -1, sz = -1;
    for (int32_t z = 170; z < 240 && sx < 0; z += 3)
        for (int32_t x = 200; x < 260 && sx < 0; x += 3)
            if (can_place_building(game, BuildingKind::Cottage, x, z)) sx = x, sz = z;
    ASSERT_GE(sx, 0) << "no free site for the cottage";
    const ConstructionResult started = start_construction(game, BuildingKind::Cottage, sx, sz);
    ASSERT_TRUE(started.ok()) << started.refusal;
    Building& site = game.buildings.back();
    for (int step = 1; step <= 4; ++step) {
        site.progress = site.build_time * static_cast<float>(step) / 4.0f;
        reveal_blueprint(game, site);
        expect_same_as_full_redraw("construction step " + std::to_string(step));
    }
    place_finished_building(game, BuildingKind::Storage, 120, 150);
    expect_same_as_full_redraw("finished building");
    // The settlement lives for a while: villagers chop, build and walk about.
    for (int frame = 0; frame < 60; ++frame) {
        sim_tick(game, 0.25f);
        if (frame % 15 == 14) expect_same_as_full_redraw("tick " + std::to_string(frame));
    }
}

TEST_F(MinimapCacheTest, NewWorldWithUntouchedCountersIsRedrawn) {
    expect_same_as_full_redraw("generated world");
    // A world written directly by its maker has all change counters at 0, like the cached
    // one: only its identity tells the cache apart.
    VoxelGrid flat;
    for (int y = 0; y <= 10; ++y) std::memset(flat.voxels.data() + voxel_index(0, y, 0), 6, LAYER_VOXELS);
    game.grid = std::move(flat);
    expect_same_as_full_redraw("flat stone world");
    game.grid = generate_terrain();
    expect_same_as_full_redraw("regenerated world");
    VoxelGrid moved = std::move(game.grid);  // the game's grid is left without voxels
    expect_same_as_full_redraw("grid without voxels");
    game.grid = std::move(moved);
    expect_same_as_full_redraw("grid back");
}

TEST_F(MinimapCacheTest, ResizedAndPartlyOffCanvas) {
    expect_same_as_full_redraw("before resize");
    hud_canvas_resize(kept, 100, 90);  // the picture now hangs off the top-left corner
    terraform_brush(game.grid, TerraformTool::Raise, 10, 10);
    expect_same_as_full_redraw("small canvas");
    hud_canvas_resize(kept, 1366, 800);
    terraform_brush(game.grid, TerraformTool::Lower, 370, 370);
    expect_same_as_full_redraw("large canvas");
}

}  // namespace

namespace {

// The frame's fill is blended only around the picture; with nothing drawn over the frame
// (no entities, the camera box far away) every pixel must equal a whole panel with the
// picture stored on top, on canvases that cut the minimap in different places.
TEST(MinimapFrame, RingFillMatchesWholePanelUnderThePicture) {
    GameState game;
    game.grid = generate_terrain();
    const std::pair<uint32_t, uint32_t> sizes[] = {{420, 300}, {100, 90}, {181, 400}, {400, 5}};
    for (auto [w, h] : sizes) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        HudCanvas drawn = hud_canvas_blank(w, h);
        std::memset(drawn.pixels.data(), 0x5a, drawn.pixels.size());  // blending shows on a coloured ground
        HudCanvas expected = hud_canvas_blank(w, h);
        expected.pixels = drawn.pixels;
        draw_minimap(drawn, game, -1.0e6f, -1.0e6f);
        const int32_t W = static_cast<int32_t>(w), H = static_cast<int32_t>(h);
        draw_panel(expected, W - 182, H - 182, 176, 176, COLOR_PANEL, COLOR_BORDER_GOLD);
        for (int32_t y = std::max(0, H - 178); y < std::min(H, H - 178 + 168); ++y)
            for (int32_t x = std::max(0, W - 178); x < std::min(W, W - 178 + 168); ++x)
                std::memcpy(&expected.pixels[pixel_index(expected, x, y)], &drawn.pixels[pixel_index(drawn, x, y)], 4);
        EXPECT_TRUE(drawn.pixels == expected.pixels);
    }
}

}  // namespace
