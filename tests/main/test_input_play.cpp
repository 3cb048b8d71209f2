// A short session on the generated world through handle_window_event: pick a Cottage with its
// key, build it where the ghost is green, save with F5, change the game, restore with F9.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "input_fixture.hpp"
#include "main/input.hpp"
#include "main/placement_preview.hpp"

namespace thornmere {
namespace {

using namespace testing_input;
namespace fs = std::filesystem;

TEST(InputPlay, BuildSaveChangeLoad) {
    AppState app = new_app_state(false);
    const fs::path dir = fs::path(::testing::TempDir()) / "thornmere_input_play";
    fs::create_directories(dir);
    app.save_path = dir / "savegame.json";
    fs::remove(app.save_path);
    Driver drive(app);

    drive(key(KeyCode::Digit2));
    drive(release(KeyCode::Digit2));
    ASSERT_EQ(app.selected_building, static_cast<uint8_t>(BuildingKind::Cottage));

    // Move the cursor over the world until the ghost is green.
    std::optional<PlacementPreview> green;
    for (float y = 200.0f; y < 580.0f && !green; y += 23.0f) {
        for (float x = 100.0f; x < 1180.0f && !green; x += 37.0f) {
            drive.move(x, y);
            const auto p = compute_placement_preview(app);
            if (p && p->valid) green = p;
        }
    }
    ASSERT_TRUE(green) << "no open ground for a Cottage in view";
    const size_t buildings_before = app.game.buildings.size();
    drive.press(MouseButton::Left);
    drive.release(MouseButton::Left);

    ASSERT_EQ(app.game.buildings.size(), buildings_before + 1);
    const Building site = app.game.buildings.back();
    EXPECT_EQ(site.kind, BuildingKind::Cottage);
    EXPECT_EQ(site.x, green->x);  // the ghost stood where the click built
    EXPECT_EQ(site.z, green->z);
    EXPECT_FALSE(site.complete);
    EXPECT_EQ(app.selected_building, 255);
    const std::string command = "build:Cottage:" + std::to_string(site.x) + "," + std::to_string(site.z);
    EXPECT_EQ(drive.effects.commands, std::vector<std::string>{command});
    {
        MpLock lock(*app.mp);
        EXPECT_EQ(lock.state().next_msg_id, 2u);
        EXPECT_TRUE(lock.state().seen_msg_ids.count(1));
    }

    // Saving and loading through the public entry, which wires the game's real effects.
    EventLoopControl loop;
    handle_window_event(app, loop, key(KeyCode::F5, NamedKey::F5));
    EXPECT_EQ(app.status_message, "World saved to savegame.json!");
    ASSERT_TRUE(fs::exists(app.save_path));

    const std::string saved_name = app.game.settlement_name;
    app.game.settlement_name = "Elsewhere";
    app.game.buildings.clear();
    handle_window_event(app, loop, key(KeyCode::F9, NamedKey::F9));
    EXPECT_EQ(app.status_message, "World loaded from savegame.json!");
    EXPECT_EQ(app.game.settlement_name, saved_name);
    ASSERT_EQ(app.game.buildings.size(), buildings_before + 1);
    EXPECT_EQ(app.game.buildings.back().kind, BuildingKind::Cottage);
    EXPECT_EQ(app.game.buildings.back().x, site.x);
    EXPECT_EQ(app.game.buildings.back().z, site.z);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace thornmere
