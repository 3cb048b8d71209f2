// Mouse: orbit and zoom, the right button's order, the left button's precedence, terraform
// and building clicks, and drag or click selection of villagers.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "input_fixture.hpp"
#include "voxel_grid/building_kind.hpp"
#include "voxel_grid/picking.hpp"

namespace thornmere {
namespace {

using namespace testing_input;

// Returns the ground point under a screen position, using the HUD size as the viewport. A miss
// fails the test but still returns the origin, so the caller can go on.
Vec3 pick_at(const AppState& app, float x, float y) {
    const auto hit = pick_ground_point(app.camera, app.game.grid, x, y, static_cast<float>(app.hud.width),
                                       static_cast<float>(app.hud.height));
    EXPECT_TRUE(hit.has_value());
    return hit.value_or(Vec3{});
}

Villager& add_villager(AppState& app, float x, float z) {
    Villager v;
    v.id = take_entity_id(app.game);
    v.name = 'V' + std::to_string(v.id);
    v.x = x;
    v.y = 21.0f;
    v.z = z;
    app.game.villagers.push_back(v);
    return app.game.villagers.back();
}

// A right-click order is observed as the villager switching to the Moving state.
bool was_ordered(const Villager& v) { return v.state.tag == VillagerStateTag::Moving; }

// The right drag orbits only when the distance from the press point exceeds 6 pixels: exactly 6
// and -4 still give an order, while 6.01 orbits. Yaw turns by -0.0065 per pixel, so 6.01 pixels
// rotates by about -0.039 radians.
TEST(InputMouse, RightDragThresholdSeparatesOrderFromOrbit) {
    struct Case {
        float dx;
        bool orbits;
    };
    for (const Case c : {Case{6.0f, false}, Case{6.01f, true}, Case{-4.0f, false}}) {
        AppState app = flat_app();
        const uint32_t id = add_villager(app, 150.0f, 150.0f).id;
        app.game.selection = {id};
        Driver drive(app);
        drive.move(640.0f, 400.0f);
        const float yaw = app.camera.yaw;
        drive.press(MouseButton::Right);
        // The press only records right_press, the anchor for the threshold; the camera does not
        // move yet.
        ASSERT_TRUE(app.right_press);
        drive.move(640.0f + c.dx, 400.0f);
        EXPECT_EQ(app.camera_dragging, c.orbits) << c.dx;
        // The move that crosses the threshold already turns the camera.
        EXPECT_FLOAT_EQ(app.camera.yaw, c.orbits ? yaw + ((640.0f + c.dx) - 640.0f) * -0.0065f : yaw) << c.dx;
        // The release always clears both flags, and it orders the selected villager only if no
        // orbit happened.
        drive.release(MouseButton::Right);
        EXPECT_FALSE(app.right_press);
        EXPECT_FALSE(app.camera_dragging);
        EXPECT_EQ(was_ordered(app.game.villagers[0]), !c.orbits) << c.dx;
    }
}

// Middle drag moves pitch by 0.005 per pixel from the start of 0.9, clamped to [0.42, 1.25]. Yaw
// has no bound.
TEST(InputMouse, OrbitPitchClampAndUnlimitedYaw) {
    AppState app = flat_app();
    Driver drive(app);
    drive.move(0.0f, 0.0f);
    drive.move(100.0f, 0.0f);  // no button: the camera stays
    EXPECT_EQ(app.camera.yaw, 0.0f);
    drive.press(MouseButton::Middle);
    EXPECT_TRUE(app.middle_down);
    drive.move(100.0f, 2.0f);  // no threshold for the middle button
    EXPECT_FLOAT_EQ(app.camera.pitch, 0.9f + 2.0f * 0.005f);
    drive.move(100.0f, 1000.0f);
    EXPECT_EQ(app.camera.pitch, 1.25f);
    drive.move(100.0f, -1000.0f);
    EXPECT_EQ(app.camera.pitch, 0.42f);
    // Twenty leftward steps of 100 pixels turn the camera past 12 radians, almost two full turns,
    // which shows yaw is not wrapped into one turn.
    for (int i = 0; i < 20; ++i) drive.move(100.0f - 100.0f * static_cast<float>(i + 1), -1000.0f);
    EXPECT_GT(app.camera.yaw, 12.0f);  // several turns, never wrapped
    drive.release(MouseButton::Middle);
    const float yaw = app.camera.yaw;
    // After release, moves only update the cursor.
    drive.move(0.0f, 0.0f);
    EXPECT_EQ(app.camera.yaw, yaw);
    EXPECT_EQ(app.cursor, (std::pair<float, float>{0.0f, 0.0f}));
}

// One wheel line changes distance by 9, so 80 becomes 71 for +1 and 98 for -2. A pixel delta
// counts as 0.03 lines per pixel, so 10 pixels give 0.3 lines and 80 - 2.7. Distance is clamped to
// [42, 240], and zooming in further at 42 stays at 42.
TEST(InputMouse, WheelZoomsByLinesAndPixels) {
    struct Case {
        bool lines;
        float dy;
        float start;
        float expected;
    };
    for (const Case c : {Case{true, 1.0f, 80.0f, 71.0f}, Case{true, -2.0f, 80.0f, 98.0f},
                         Case{false, 10.0f, 80.0f, 80.0f - 9.0f * (10.0f * 0.03f)}, Case{true, 100.0f, 80.0f, 42.0f},
                         Case{true, -100.0f, 80.0f, 240.0f}, Case{true, 1.0f, 42.0f, 42.0f}}) {
        AppState app = flat_app();
        app.camera.distance = c.start;
        Driver drive(app);
        // Positive dy zooms in; the horizontal delta is left at zero.
        drive(MouseWheelEvent{c.lines, 0.0f, c.dy});
        EXPECT_FLOAT_EQ(app.camera.distance, c.expected) << c.lines << " " << c.dy;
    }
}

TEST(InputMouse, RightPressCancelsPlacingAndTheReleaseStillOrders) {
    AppState app = flat_app();
    const uint32_t id = add_villager(app, 150.0f, 150.0f).id;
    app.game.selection = {id};
    app.selected_building = 1;
    app.selected_tool = 2;
    Driver drive(app);
    drive.move(640.0f, 400.0f);
    // A right press while a building and tool are selected clears both and records no press point,
    // so the following 60-pixel move cannot start an orbit.
    drive.press(MouseButton::Right);
    EXPECT_EQ(app.selected_building, 255);
    EXPECT_EQ(app.selected_tool, 255);
    EXPECT_FALSE(app.right_press);
    drive.move(700.0f, 400.0f);  // no camera drag without a press point
    EXPECT_FALSE(app.camera_dragging);
    drive.release(MouseButton::Right);
    EXPECT_TRUE(was_ordered(app.game.villagers[0]));
}

TEST(InputMouse, RightReleaseOverTheHudOrSkyGivesNoOrder) {
    // y = 20 lies in the top HUD band and y = 700 in the bottom one; a right click in either gives
    // no order.
    for (const auto& [x, y] : {std::pair{640.0f, 20.0f}, std::pair{640.0f, 700.0f}}) {
        AppState app = flat_app();
        const uint32_t id = add_villager(app, 150.0f, 150.0f).id;
        app.game.selection = {id};
        Driver drive(app);
        drive.move(x, y);
        drive.click(MouseButton::Right);
        EXPECT_FALSE(was_ordered(app.game.villagers[0])) << y;
    }
    // With a low pitch and maximum distance, y = 50 looks at the sky, so picking fails and the
    // release orders nothing.
    AppState app = flat_app();
    app.camera.pitch = 0.42f;
    app.camera.distance = 240.0f;
    const uint32_t id = add_villager(app, 150.0f, 150.0f).id;
    app.game.selection = {id};
    Driver drive(app);
    drive.move(640.0f, 50.0f);  // just below the top band: the sky at this low pitch
    ASSERT_FALSE(pick_ground_point(app.camera, app.game.grid, 640.0f, 50.0f, 1280.0f, 720.0f));
    drive.click(MouseButton::Right);
    EXPECT_FALSE(was_ordered(app.game.villagers[0]));
}

// Four cases check, in order, that the left press reaches a HUD control first, then the HUD bands,
// then the tool, and starts a drag only when nothing is selected.
TEST(InputMouse, LeftPressPrecedence) {
    // 1. A HUD control acts, and nothing else happens even with a building selected.
    {
        AppState app = flat_app();
        app.game.resources.wood = app.game.resources.stone = 100;
        // The cursor at (640, 340) falls inside this region, so the press triggers SelectTab 3 and
        // also drops the selected building.
        app.hud.regions.push_back({GameAction::make(GameActionKind::SelectTab, 3), 600, 300, 80, 80});
        app.selected_building = static_cast<uint8_t>(BuildingKind::Campfire);
        Driver drive(app);
        drive.move(640.0f, 340.0f);
        drive.press(MouseButton::Left);
        EXPECT_EQ(app.hud_tab, 3);
        EXPECT_EQ(app.selected_building, 255);
        EXPECT_FALSE(app.drag_start);
        EXPECT_TRUE(app.game.buildings.empty());
    }
    // 2. Over the HUD bands without a control: nothing, not even a drag.
    for (const float y : {46.9f, 590.0f}) {
        // The top band ends somewhere between 46.9 and the 50 that the sky tests treat as outside
        // it, so 46.9 is just inside; 590 lies in the bottom band.
        AppState app = flat_app();
        app.selected_building = static_cast<uint8_t>(BuildingKind::Campfire);
        app.game.resources.wood = app.game.resources.stone = 100;
        Driver drive(app);
        drive.move(640.0f, y);
        drive.press(MouseButton::Left);
        EXPECT_FALSE(app.drag_start) << y;
        EXPECT_TRUE(app.game.buildings.empty()) << y;
    }
    // 3. A tool wins over a building selected after it (Digit7 while Raise is active).
    {
        AppState app = flat_app();
        app.game.resources.wood = app.game.resources.stone = 100;
        Driver drive(app);
        app.selected_tool = 0;
        // Digit7 selects the Smithy while tool 0 stays set, so both are active when the click
        // comes.
        drive(key(KeyCode::Digit7));
        drive.move(640.0f, 360.0f);
        const Vec3 hit = pick_at(app, 640.0f, 360.0f);
        // The terraform command carries the hit point truncated to whole columns.
        const int32_t x = static_cast<int32_t>(hit.x), z = static_cast<int32_t>(hit.z);
        drive.click(MouseButton::Left);
        EXPECT_TRUE(app.game.buildings.empty());
        // A ground height above 20 at that column shows it was raised.
        EXPECT_GT(ground_height(app.game.grid, x, z), 20);
        EXPECT_EQ(drive.effects.commands,
                  std::vector<std::string>{"terraform:Raise:" + std::to_string(x) + "," + std::to_string(z)});
        // The terraform command used one message number, moving the counter from 1 to 2.
        EXPECT_EQ(next_msg_id(app), 2u);
        EXPECT_EQ(app.selected_tool, 0);  // the tool stays selected
        EXPECT_EQ(app.selected_building, static_cast<uint8_t>(BuildingKind::Smithy));
        drive(key(KeyCode::Escape, NamedKey::Escape));
        EXPECT_EQ(app.selected_tool, 255);
        EXPECT_EQ(app.selected_building, 255);
    }
    // 5. Nothing selected: a drag starts.
    {
        // With nothing selected, the press only records its position as the drag start.
        AppState app = flat_app();
        Driver drive(app);
        drive.move(300.0f, 200.0f);
        drive.press(MouseButton::Left);
        EXPECT_EQ(app.drag_start, (std::pair<float, float>{300.0f, 200.0f}));
    }
}

TEST(InputMouse, TerraformClickOnTheSkyDoesNothing) {
    AppState app = flat_app();
    app.camera.pitch = 0.42f;
    app.camera.distance = 240.0f;
    app.selected_tool = 1;
    Driver drive(app);
    drive.move(640.0f, 50.0f);
    drive.click(MouseButton::Left);
    EXPECT_TRUE(drive.effects.commands.empty());
    EXPECT_EQ(next_msg_id(app), 1u);
}

// refusal is the status text expected when placing fails, and stays_selected says whether the
// building remains selected after the press.
struct PlaceCase {
    BuildingKind kind;
    int32_t wood, stone;
    const char* refusal;  // nullptr: placed
    bool stays_selected;
};

TEST(InputMouse, PlacingBuildings) {
    // Cottage and Storage deselect after one placement, while Wall and Road stay selected for
    // repeated placing. The refused Cottage, short of wood at 9, also stays selected.
    const std::vector<PlaceCase> cases = {
        {BuildingKind::Cottage, 100, 100, nullptr, false},
        {BuildingKind::Storage, 100, 100, nullptr, false},
        {BuildingKind::Wall, 100, 100, nullptr, true},
        {BuildingKind::Road, 100, 100, nullptr, true},
        {BuildingKind::Cottage, 9, 100, "Not enough Wood or Stone!", true},
    };
    for (const PlaceCase& c : cases) {
        AppState app = flat_app();
        app.game.resources.wood = c.wood;
        app.game.resources.stone = c.stone;
        app.selected_building = static_cast<uint8_t>(c.kind);
        Driver drive(app);
        drive.move(655.5f, 371.25f);
        const Vec3 hit = pick_at(app, 655.5f, 371.25f);
        const BuildingFootprint fp = building_footprint(c.kind);
        // The origin is the floor of the hit point minus half the footprint, truncated. For
        // example, a width of 3 with hit x = 192.7 gives 192 - 1 = 191.
        const int32_t ox = static_cast<int32_t>(std::floor(hit.x)) - static_cast<int32_t>(fp.width / 2);
        const int32_t oz = static_cast<int32_t>(std::floor(hit.z)) - static_cast<int32_t>(fp.depth / 2);
        drive.press(MouseButton::Left);
        const std::string name(fmt_building_kind(c.kind));
        if (c.refusal) {
            EXPECT_TRUE(app.game.buildings.empty()) << name;
            EXPECT_EQ(app.status_message, std::string(c.refusal)) << name;
            // A refusal shows its status message for 2.8 seconds and uses no message number.
            EXPECT_FLOAT_EQ(app.status_timer, 2.8f);
            EXPECT_TRUE(drive.effects.commands.empty()) << name;
            EXPECT_EQ(next_msg_id(app), 1u);
        } else {
            ASSERT_EQ(app.game.buildings.size(), 1u) << name;
            const Building& b = app.game.buildings[0];
            EXPECT_EQ(b.kind, c.kind);
            EXPECT_EQ(b.x, ox) << name;
            EXPECT_EQ(b.z, oz) << name;
            EXPECT_FALSE(b.complete);
            EXPECT_EQ(drive.effects.commands,
                      std::vector<std::string>{"build:" + name + ":" + std::to_string(ox) + "," + std::to_string(oz)});
            EXPECT_EQ(next_msg_id(app), 2u);
            EXPECT_FALSE(app.status_message);
        }
        // Every case, placed or refused, consumes the press, so no drag starts.
        EXPECT_EQ(app.selected_building, c.stays_selected ? static_cast<uint8_t>(c.kind) : 255) << name;
        EXPECT_FALSE(app.drag_start);
    }
}

TEST(InputMouse, PlacingOnABlockedSiteIsRefused) {
    AppState app = flat_app();
    app.game.resources.wood = app.game.resources.stone = 100;
    app.selected_building = static_cast<uint8_t>(BuildingKind::Wall);
    Driver drive(app);
    drive.move(640.0f, 360.0f);
    drive.click(MouseButton::Left);
    ASSERT_EQ(app.game.buildings.size(), 1u);
    // The first Wall now occupies this site, so the second click is refused with the blocked
    // message. The Wall stays selected, and only the first click sent a command.
    drive.click(MouseButton::Left);  // the same site again
    EXPECT_EQ(app.game.buildings.size(), 1u);
    EXPECT_EQ(app.status_message, "Build site blocked or uneven!");
    // A refusal is reported through the effects' statuses as well as status_message.
    EXPECT_EQ(drive.effects.statuses, std::vector<std::string>{"Build site blocked or uneven!"});
    EXPECT_EQ(drive.effects.commands.size(), 1u);
    EXPECT_EQ(app.selected_building, static_cast<uint8_t>(BuildingKind::Wall));
}

// The left drag is judged by straight-line distance: (10, 0) and (6, 8) are both exactly 10 pixels
// and count as clicks, while 10.01 makes a box.
TEST(InputMouse, DragOfTenPixelsIsAClickBeyondIsABox) {
    struct Case {
        float dx, dy;
        bool box;
    };
    for (const Case c : {Case{10.0f, 0.0f, false}, Case{6.0f, 8.0f, false}, Case{10.01f, 0.0f, true}}) {
        AppState app = flat_app();
        // One villager under the press point (click selects it), one only the box can reach.
        const Vec3 hit = pick_at(app, 640.0f, 500.0f);
        // One unit from the picked point is inside the click radius, so a click selects this
        // villager and replaces the old selection.
        const uint32_t near_id = add_villager(app, hit.x + 1.0f, hit.z).id;
        const uint32_t other = add_villager(app, 50.0f, 50.0f).id;
        app.game.selection = {other};
        Driver drive(app);
        drive.move(640.0f, 500.0f);
        drive.press(MouseButton::Left);
        drive.move(640.0f + c.dx, 500.0f + c.dy);
        drive.release(MouseButton::Left);
        EXPECT_FALSE(app.drag_start);
        if (c.box) {
            // The villager's head lies well above a 10-pixel strip: the box misses, the old selection stays.
            EXPECT_EQ(app.game.selection, std::vector<uint32_t>{other}) << c.dx;
        } else {
            EXPECT_EQ(app.game.selection, std::vector<uint32_t>{near_id}) << c.dx;
        }
    }
}

// The first box, from y = 200 up to 45, holds no villager head and keeps the old empty selection.
// The second box selects a and c in list order and skips both the distant villager and the one
// behind the camera.
TEST(InputMouse, BoxSelectsVillagersInsideInListOrder) {
    AppState app = flat_app();
    const uint32_t a = add_villager(app, 192.0f, 192.0f).id;
    add_villager(app, 20.0f, 20.0f);
    const uint32_t c = add_villager(app, 194.0f, 190.0f).id;
    // A villager behind the camera never projects into the box.
    add_villager(app, 192.0f, 192.0f + 200.0f);
    Driver drive(app);
    drive.move(500.0f, 200.0f);
    drive.press(MouseButton::Left);
    drive.move(800.0f, 45.0f);  // the release may lie over the HUD: the drag still ends
    drive.release(MouseButton::Left);
    EXPECT_EQ(app.game.selection, std::vector<uint32_t>{});  // nothing there yet: old (empty) selection kept
    drive.move(500.0f, 250.0f);
    drive.press(MouseButton::Left);
    drive.move(800.0f, 500.0f);
    drive.release(MouseButton::Left);
    EXPECT_EQ(app.game.selection, (std::vector<uint32_t>{a, c}));
}

TEST(InputMouse, BoxEdgesAreIncluded) {
    AppState app = flat_app();
    const uint32_t id = add_villager(app, 192.0f, 192.0f).id;
    // Where the villager's head lands on screen, computed as the selection does.
    const Mat4 m = orbit_camera_matrices(app.camera, 1280.0f / 720.0f);
    const Vec4 clip = mat4_mul_vec4(m, Vec4{192.0f, 23.0f, 192.0f, 1.0f});
    const float sx = (clip.x / clip.w * 0.5f + 0.5f) * 1280.0f;
    const float sy = (0.5f - clip.y / clip.w * 0.5f) * 720.0f;
    app.cursor = {sx + 20.0f, sy + 20.0f};
    // The head lies on the box's corner, and it is selected.
    box_select_villagers(app, {sx, sy});
    EXPECT_EQ(app.game.selection, std::vector<uint32_t>{id});
    app.game.selection.clear();
    app.cursor = {sx - 20.0f, sy};
    // This box's right edge is one float step left of the head's x, so the head lies just outside
    // and nothing is selected.
    box_select_villagers(app, {std::nextafter(sx, 0.0f), sy - 20.0f});
    EXPECT_TRUE(app.game.selection.empty());
}

// A villager 4.8 world units from the picked ground point is selected and one 4.9 away is not. A
// miss leaves the old selection in place.
TEST(InputMouse, ClickSelectsWithinTheRadius) {
    struct Case {
        float offset;
        bool selected;
    };
    for (const Case c : {Case{4.8f, true}, Case{4.9f, false}}) {
        AppState app = flat_app();
        const Vec3 hit = pick_at(app, 640.0f, 360.0f);
        const uint32_t old = add_villager(app, 10.0f, 10.0f).id;
        const uint32_t id = add_villager(app, hit.x + c.offset, hit.z).id;
        app.game.selection = {old};
        app.cursor = {640.0f, 360.0f};
        click_select_villager(app);
        EXPECT_EQ(app.game.selection, std::vector<uint32_t>{c.selected ? id : old}) << c.offset;
    }
}

TEST(InputMouse, NearestVillagerKeepsTheFirstOfEquals) {
    std::vector<Villager> vs(4);
    // The last three points are all at distance 5 from the origin. The result is id 2, the first
    // of them, so a later equal distance never replaces it.
    const float pos[4][2] = {{10, 10}, {3, 4}, {-3, -4}, {4, 3}};
    for (int i = 0; i < 4; ++i) {
        vs[i].id = static_cast<uint32_t>(i + 1);
        vs[i].x = pos[i][0];
        vs[i].z = pos[i][1];
    }
    const Villager* v = nearest_villager(vs, 0.0f, 0.0f);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->id, 2u);
    // An empty list yields nullptr.
    EXPECT_EQ(nearest_villager({}, 0.0f, 0.0f), nullptr);
}

// The Other button and unrelated window events change nothing; only CloseRequested sets the loop's
// exit flag.
TEST(InputMouse, OtherButtonsAndEventsAreIgnored) {
    AppState app = flat_app();
    Driver drive(app);
    drive.press(MouseButton::Other);
    drive(OtherWindowEvent{});
    EXPECT_FALSE(app.drag_start);
    EXPECT_FALSE(drive.loop.exit_requested);
    drive(CloseRequestedEvent{});
    EXPECT_TRUE(drive.loop.exit_requested);
}

}  // namespace
}  // namespace thornmere
