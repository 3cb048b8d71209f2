// The placement ghost: when there is one, where its origin lies, its height and validity.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "input_fixture.hpp"
#include "main/placement_preview.hpp"
#include "voxel_grid/building_kind.hpp"

namespace thornmere {
namespace {

using namespace testing_input;

// Returns the world point under the cursor; a miss fails the test without stopping it and yields
// the zero vector, so the checks that follow still run.
Vec3 pick_cursor(const AppState& app) {
    const auto hit = pick_under_cursor(app);
    EXPECT_TRUE(hit.has_value());
    return hit.value_or(Vec3{});
}

// Flat test world with `kind` stored as the selected building, the state the ghost needs before it
// appears.
AppState app_with(BuildingKind kind) {
    AppState app = flat_app();
    app.selected_building = static_cast<uint8_t>(kind);
    return app;
}

// A selected tool alone never brings up a ghost; only a selected building kind does.
TEST(PlacementPreview, NoneWithoutASelectedKind) {
    AppState app = flat_app();
    EXPECT_FALSE(compute_placement_preview(app));
    app.selected_tool = 0;
    EXPECT_FALSE(compute_placement_preview(app));
}

TEST(PlacementPreview, NoneOverTheHudShownOverPlainPanels) {
    struct Case {
        float x, y;
        bool shown;
    };
    AppState app = app_with(BuildingKind::Campfire);
    app.hud.minimap_x = 1100;
    app.hud.minimap_y = 400;
    app.hud.minimap_w = 168;
    app.hud.minimap_h = 168;
    app.hud.regions.push_back({GameAction::make(GameActionKind::SelectTab, 1), 100, 100, 50, 50});
    app.hud.regions.push_back({GameAction::none(), 300, 100, 200, 200});  // a panel without a control
    // The top band ends just below y 47 and the bottom band starts at y 590; (1150, 450) falls
    // inside the minimap's 168-pixel square at (1100, 400), and (120, 120) on the tab control. The
    // panel at (400, 200) carries no action, so it does not hide the ghost.
    for (const Case c : {Case{640, 20, false}, Case{640, 46.9f, false}, Case{640, 47, true}, Case{640, 589.9f, true},
                         Case{640, 590, false}, Case{1150, 450, false}, Case{120, 120, false},
                         Case{400, 200, true}}) {
        app.cursor = {c.x, c.y};
        EXPECT_EQ(compute_placement_preview(app).has_value(), c.shown) << c.x << "," << c.y;
    }
}

// The origin is the floored hit column minus half the footprint, using integer halves; on the flat
// world the ghost's height is 20 for every kind tried.
TEST(PlacementPreview, OriginIsTheFootprintCornerAroundTheCursorColumn) {
    for (BuildingKind kind : {BuildingKind::Storage, BuildingKind::Road, BuildingKind::Manor}) {
        AppState app = app_with(kind);
        app.cursor = {700.0f, 300.0f};
        const Vec3 hit = pick_cursor(app);
        const auto p = compute_placement_preview(app);
        ASSERT_TRUE(p);
        const BuildingSize s = building_size(kind);
        EXPECT_EQ(p->x, static_cast<int32_t>(std::floor(hit.x)) - s.width / 2);
        EXPECT_EQ(p->z, static_cast<int32_t>(std::floor(hit.z)) - s.depth / 2);
        EXPECT_EQ(p->y, 20);
        EXPECT_EQ(p->kind, kind);
        EXPECT_TRUE(p->valid);  // the site only: no wood or stone in stock
    }
}

// The one origin rule of placing clicks and the ghost: the cursor's column, floored, and the
// footprint's corner half a footprint before it, saturating instead of overflowing.
TEST(PlacementSpot, CursorColumnAndFootprintCorner) {
    struct Case {
        BuildingKind kind;
        float x, z;
        PlacementSpot spot;
    };
    const int32_t top = INT32_MAX;
    const int32_t bottom = INT32_MIN;
    // Storage at 100.9 floors to column 100, and 100 - 15/2 = 93 while 200 - 13/2 = 194. A Road
    // shifts the origin back by 3. At 3e9 the column clamps to INT32_MAX and the origin to three
    // below it; at -3e9 both clamp to INT32_MIN, because subtracting there would wrap. A NaN
    // coordinate gives column 0.
    const Case cases[] = {
        {BuildingKind::Storage, 100.9f, 200.0f, {100, 200, 93, 194}},  // 15 x 13
        {BuildingKind::Road, 10.5f, 10.5f, {10, 10, 7, 7}},
        {BuildingKind::Road, 2.2f, 2.9f, {2, 2, -1, -1}},
        {BuildingKind::Road, -0.5f, -3.0f, {-1, -3, -4, -6}},  // floor, not truncation
        {BuildingKind::Road, 3e9f, -3e9f, {top, bottom, top - 3, bottom}},
        {BuildingKind::Road, NAN, 5.0f, {0, 5, -3, 2}},
    };
    for (const Case& c : cases) {
        const PlacementSpot s = placement_spot(c.kind, c.x, c.z);
        EXPECT_EQ(s.column_x, c.spot.column_x) << c.x;
        EXPECT_EQ(s.column_z, c.spot.column_z) << c.z;
        EXPECT_EQ(s.origin_x, c.spot.origin_x) << c.x;
        EXPECT_EQ(s.origin_z, c.spot.origin_z) << c.z;
    }
}

// Aiming the camera at the target puts the screen centre on that column: 10.5 gives origin 7,
// refused; 11.5 gives 8, accepted; 2.5 gives -1, refused.
TEST(PlacementPreview, RoadNearTheMapCorner) {
    struct Case {
        float target;
        int32_t origin;
        bool valid;
    };
    // Origins below 8 are refused by the site test.
    for (const Case c : {Case{10.5f, 7, false}, Case{11.5f, 8, true}, Case{2.5f, -1, false}}) {
        AppState app = app_with(BuildingKind::Road);
        app.camera.target = Vec3{c.target, 21.0f, c.target};
        app.cursor = {640.0f, 360.0f};
        const Vec3 hit = pick_cursor(app);
        ASSERT_EQ(std::floor(hit.x), std::floor(c.target));
        ASSERT_EQ(std::floor(hit.z), std::floor(c.target));
        const auto p = compute_placement_preview(app);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->x, c.origin);
        EXPECT_EQ(p->z, c.origin);
        EXPECT_EQ(p->valid, c.valid);
    }
}

TEST(PlacementPreview, HeightIsTheCursorColumnsAndUnevenSitesAreInvalid) {
    AppState app = app_with(BuildingKind::Cottage);
    app.cursor = {640.0f, 360.0f};
    const Vec3 hit = pick_cursor(app);
    const int32_t fx = static_cast<int32_t>(std::floor(hit.x));
    const int32_t fz = static_cast<int32_t>(std::floor(hit.z));
    // A mound inside the footprint but away from the cursor's column.
    for (int32_t y = 21; y <= 24; ++y) set_voxel(app.game.grid, fx - 5, y, fz - 5, VoxelType::Dirt);
    const auto p = compute_placement_preview(app);
    ASSERT_TRUE(p);
    // The height still comes from the cursor's own column, while the raised ground inside the
    // footprint makes the site invalid.
    EXPECT_EQ(p->y, 20);
    EXPECT_FALSE(p->valid);
}

TEST(PlacementPreview, ShownWithAToolSelectedToo) {
    AppState app = app_with(BuildingKind::Smithy);
    app.selected_tool = 0;
    EXPECT_TRUE(compute_placement_preview(app));
}

// With the shallow pitch and the far camera, a point near the top of the screen shows only sky, so
// nothing is picked and no ghost appears.
TEST(PlacementPreview, NoneWhenTheCursorShowsSky) {
    AppState app = app_with(BuildingKind::Well);
    app.camera.pitch = 0.42f;
    app.camera.distance = 240.0f;
    app.cursor = {640.0f, 50.0f};
    EXPECT_FALSE(compute_placement_preview(app));
}

}  // namespace
}  // namespace thornmere
