/*
 * Tests the minimap picture, its markers and camera box, and the hit tests that turn screen points
 * into HUD actions. world maps a picture index to a world coordinate at 16/7 per pixel, and column
 * writes voxels at the world column a given picture pixel samples, so each case is read back at
 * (minimap_x + i, minimap_y + j). The band and region tests push hand-made ClickRegions onto a
 * blank canvas to check truncation, overlap order and i32 edges. The last test rebuilds each
 * picture pixel from a plain top-down scan with minimap_skips and minimap_color and compares the
 * two.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "hud/hit_test.hpp"
#include "hud/layout.hpp"
#include "hud/minimap.hpp"
#include "voxel_grid/terrain.hpp"
#include "hud_test_util.hpp"

using namespace thornmere;
using namespace thornmere::hudtest;

namespace {

// On 400 x 400 the picture covers columns and rows 222 to 389.
constexpr int W = 400;
constexpr int H = 400;
// TREE and GRASS are the expected picture colours; GRASS also shows for columns with nothing
// drawable.
constexpr uint32_t TREE = 0xff2e6c26u;
constexpr uint32_t GRASS = 0xff3eae70u;

// Picture column or row i shows world coordinate floor(16 i / 7).
int world(int i) { return 16 * i / 7; }

// For example, i = 10 and j = 20 write to world x 22 and z 45.
void column(GameState& g, int i, int j, std::initializer_list<std::pair<int, VoxelType>> cells) {
    for (auto [y, t] : cells) set_voxel(g.grid, world(i), y, world(j), t);
}

}  // namespace

TEST(HudMinimap, TerrainColoursOnHandMadeGrid) {
    GameState g;
    using V = VoxelType;
    struct Case {
        const char* what;
        std::initializer_list<std::pair<int, VoxelType>> cells;
        uint32_t colour;
    };
    // Leaves 4 rows above grass count as a tree and 5 rows above do not; flowers, the trunk and
    // the berry are skipped so the surface below shows; a Dirt voxel at y 63 has no rows above to
    // look at.
    const Case cases[] = {
        {"leaves 4 above grass", {{10, V::Grass}, {14, V::Leaves}}, TREE},
        {"leaves 5 above grass", {{10, V::Grass}, {15, V::LeavesDark}}, GRASS},
        {"flowers on grass", {{10, V::Grass}, {11, V::FlowerPink}, {12, V::FlowerYellow}}, GRASS},
        {"trunk top with leaves 4 above", {{10, V::Grass}, {11, V::Wood}, {12, V::Wood}, {16, V::LeavesDark}}, TREE},
        {"water under a floating berry", {{10, V::Water}, {12, V::Berry}}, 0xffc68a30u},
        {"red roof", {{20, V::Red}}, GRASS},
        {"nothing but air", {}, GRASS},
        {"air with leaves at y 4", {{4, V::Leaves}}, TREE},
        {"snow is type 32 and never skipped", {{30, V::Snow}, {31, V::Stem}}, 0xfff8f0ecu},
        {"slate", {{5, V::Slate}}, 0xff908884u},
        {"cobble", {{5, V::Cobble}}, 0xffaec0c6u},
        {"sand", {{5, V::Sand}}, 0xff86c6d8u},
        {"light blue", {{5, V::LightBlue}}, 0xffe0762eu},
        {"top voxel at 63 (no look 4 above)", {{63, V::Dirt}}, GRASS},
    };
    // Cases sit 3 picture columns apart (i = 10, 13, ...) on row 20, so no two share a world
    // column.
    int i = 10;
    for (const Case& k : cases) {
        column(g, i, 20, k.cells);
        i += 3;
    }
    HudCanvas c = hud_canvas_blank(W, H);
    draw_minimap(c, g, 0.0f, 0.0f);
    i = 10;
    for (const Case& k : cases) {
        EXPECT_EQ(pixel(c, c.minimap_x + i, c.minimap_y + 20), k.colour) << k.what;
        i += 3;
    }
    // minimap_skips takes the raw type byte: 31 is skipped while 32 and 255 are not.
    EXPECT_FALSE(minimap_skips(32));
    EXPECT_FALSE(minimap_skips(255));
    EXPECT_TRUE(minimap_skips(31));
}

TEST(HudMinimap, MarkersAndCameraBox) {
    GameState g;
    Building b;
    b.width = 3;
    b.depth = 3;
    g.buildings = {b};
    Threat t;
    t.x = 383.0f;
    t.z = 383.0f;
    g.threats = {t};
    Villager v;
    v.x = 100.0f;
    v.z = 50.0f;
    g.villagers = {v};
    HudCanvas c = hud_canvas_blank(W, H);
    draw_minimap(c, g, 192.0f, 188.0f);
    const int mx = c.minimap_x;
    const int my = c.minimap_y;
    // A 3 x 3 building at the origin: marker centred at offset (0, 0), over the frame.
    EXPECT_EQ(pixel(c, mx - 2, my - 2), 0xfff68434u);
    EXPECT_EQ(pixel(c, mx + 2, my + 2), 0xfff68434u);
    EXPECT_NE(pixel(c, mx + 3, my), 0xfff68434u);
    // A threat at (383, 383): columns and rows 165 to 168, one past the picture.
    EXPECT_EQ(pixel(c, mx + 165, my + 165), 0xff3434f5u);
    EXPECT_EQ(pixel(c, mx + 168, my + 168), 0xff3434f5u);
    EXPECT_NE(pixel(c, mx + 169, my + 168), 0xff3434f5u);
    EXPECT_NE(pixel(c, mx + 164, my + 166), 0xff3434f5u);
    // A villager at (100, 50): offsets (43, 21), 3 x 3.
    EXPECT_EQ(count_colour(c, mx + 40, my + 18, 8, 8, 0xff52e8ffu), 9);
    EXPECT_EQ(pixel(c, mx + 42, my + 20), 0xff52e8ffu);
    // Camera target (192, 188): box top-left at (mx + 72, my + 73).
    const uint32_t box = stacked({GRASS, 0xdcffffffu});
    const uint32_t corner = stacked({GRASS, 0xdcffffffu, 0xdcffffffu});
    EXPECT_EQ(pixel(c, mx + 72, my + 73), corner);
    EXPECT_EQ(pixel(c, mx + 80, my + 73), box);
    EXPECT_EQ(pixel(c, mx + 71, my + 73), GRASS);
    EXPECT_EQ(pixel(c, mx + 72, my + 72), GRASS);
    EXPECT_EQ(pixel(c, mx + 95, my + 90), corner);  // right edge columns 94..95, bottom rows 89..90
    EXPECT_EQ(pixel(c, mx + 95, my + 80), box);
    EXPECT_EQ(pixel(c, mx + 96, my + 90), GRASS);
    EXPECT_EQ(pixel(c, mx + 80, my + 80), GRASS);  // inside the box
}

TEST(HudHitTest, MinimapJumpPoints) {
    HudCanvas c = hud_canvas_blank(W, H);
    GameState g;
    draw_minimap(c, g, 0, 0);
    struct Case {
        float x, y, wx, wz;
    };
    // A click's offset into the picture times 16/7 gives the world point without flooring: offset
    // 84 gives 192, offset 167 gives 381.71429.
    for (const Case& k : {Case{W - 178.0f, H - 178.0f, 0.0f, 0.0f}, Case{W - 94.0f, H - 94.0f, 192.0f, 192.0f},
                          Case{W - 11.0f, H - 11.0f, 381.71429f, 381.71429f}}) {
        const GameAction a = hud_click_action(c, k.x, k.y);
        ASSERT_TRUE(a.is(GameActionKind::MinimapJump));
        EXPECT_FLOAT_EQ(a.point_x(), k.wx);
        EXPECT_FLOAT_EQ(a.point_z, k.wz);
        EXPECT_TRUE(point_over_hud(c, k.x, k.y));
    }
    // The frame border is neither a jump nor a control, and not HUD.
    EXPECT_TRUE(hud_click_action(c, W - 180.0f, H - 180.0f).is_none());
    EXPECT_FALSE(point_over_hud(c, W - 180.0f, H - 180.0f));
}

TEST(HudHitTest, BandsTruncationAndPrecedence) {
    HudCanvas c = hud_canvas_blank(W, H);
    // The top band ends below y 47 and the bottom band starts at H - 130; y is truncated, so 46.9
    // is in and 47.0 is not, and very large values of either sign fall in a band.
    EXPECT_TRUE(point_over_hud(c, 100.0f, 46.9f));
    EXPECT_FALSE(point_over_hud(c, 100.0f, 47.0f));
    EXPECT_TRUE(point_over_hud(c, 100.0f, -1e30f));
    EXPECT_FALSE(point_over_hud(c, 100.0f, H - 131.0f));
    EXPECT_TRUE(point_over_hud(c, 100.0f, H - 130.0f));
    EXPECT_TRUE(point_over_hud(c, 100.0f, 1e30f));
    EXPECT_TRUE(point_over_hud(c, 100.0f, NAN));  // NaN counts as row 0
    EXPECT_TRUE(hud_click_action(c, 100.0f, 20.0f).is_none());  // bands alone give no action

    // Fields are action, x, y, w, h: SaveGame covers x 0 to 9, LoadGame 5 to 14, and an empty
    // action 50 to 59, all on rows 100 to 109.
    c.regions.push_back({GameAction::make(GameActionKind::SaveGame), 0, 100, 10, 10});
    c.regions.push_back({GameAction::make(GameActionKind::LoadGame), 5, 100, 10, 10});
    c.regions.push_back({GameAction::none(), 50, 100, 10, 10});
    // -0.5 truncates toward zero to column 0 and hits SaveGame; 7 lies in both regions and gets
    // the later one, LoadGame.
    EXPECT_EQ(hud_click_action(c, -0.5f, 105.0f), GameAction::make(GameActionKind::SaveGame));
    EXPECT_EQ(hud_click_action(c, 7.0f, 105.0f), GameAction::make(GameActionKind::LoadGame));
    // 14.9 truncates to 14, still inside; 15 is past LoadGame's right edge.
    EXPECT_EQ(hud_click_action(c, 14.9f, 109.9f), GameAction::make(GameActionKind::LoadGame));
    EXPECT_TRUE(hud_click_action(c, 15.0f, 105.0f).is_none());
    EXPECT_TRUE(point_over_hud(c, 7.0f, 105.0f));
    EXPECT_FALSE(point_over_hud(c, 55.0f, 105.0f));  // a region without an action
    EXPECT_FALSE(point_over_hud(c, -1.0f, 105.0f));

    // Regions at the edges of the i32 range must not overflow the containment test.
    c.regions.push_back({GameAction::make(GameActionKind::OpenChat), INT32_MAX - 5, 100, INT32_MAX, 10});
    // The point 3e9 lies beyond INT32_MAX and still hits this region, whose x + w also runs past
    // the i32 range.
    EXPECT_EQ(hud_click_action(c, 3e9f, 105.0f), GameAction::make(GameActionKind::OpenChat));
}

TEST(HudMinimap, GridWithoutVoxelsDrawsGrass) {
    GameState g;
    g.grid.voxels.clear();
    HudCanvas c = hud_canvas_blank(W, H);
    draw_minimap(c, g, 0.0f, 0.0f);
    // With no voxels, every picture pixel falls back to GRASS.
    EXPECT_EQ(pixel(c, c.minimap_x + 100, c.minimap_y + 100), GRASS);
}

// The picture scan is arranged for speed; on the generated world it must give exactly what
// a plain top-down scan of each sampled column gives.
TEST(HudMinimap, GeneratedWorldMatchesColumnScan) {
    // static builds the generated terrain once and keeps it for later runs of this test.
    static const GameState game = [] {
        GameState g;
        g.grid = generate_terrain();
        return g;
    }();
    HudCanvas c = hud_canvas_blank(W, H);
    draw_minimap(c, game, -1e6f, -1e6f);  // camera box off the canvas
    int mismatches = 0;
    for (int j = 0; j < MINIMAP_SIZE; ++j) {
        for (int i = 0; i < MINIMAP_SIZE; ++i) {
            // Each sampled index is limited to the last world column, 383.
            const int x = std::min(world(i), 383);
            const int z = std::min(world(j), 383);
            // top stays 0 when every voxel in the column is skipped, and the colour is then taken
            // from y 0.
            int top = 0;
            for (int y = 63; y >= 0; --y) {
                if (!minimap_skips(static_cast<uint8_t>(voxel_at(game.grid, x, y, z)))) {
                    top = y;
                    break;
                }
            }
            const uint8_t t = static_cast<uint8_t>(voxel_at(game.grid, x, top, z));
            mismatches += pixel(c, c.minimap_x + i, c.minimap_y + j) != minimap_color(game.grid, x, top, z, t);
        }
    }
    EXPECT_EQ(mismatches, 0);
}
