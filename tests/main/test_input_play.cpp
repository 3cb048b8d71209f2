// A short session on the generated world through handle_window_event: pick a Cottage with its
// key, build it where the ghost is green, save with F5, change the game, restore with F9.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "input_fixture.hpp"
#include "main/input.hpp"
#include "main/placement_preview.hpp"
#include "multiplayer/mp_test_util.hpp"
#include "multiplayer/session.hpp"
#include "slot_files.hpp"

namespace thornmere {
namespace {

using namespace testing_input;
namespace fs = std::filesystem;

TEST(InputPlay, BuildSaveChangeLoad) {
    AppState app = new_app_state(false);
    const slot_files::ScratchDir dir("thornmere-input-play");
    app.save_path = dir.path / "savegame.json";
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
        EXPECT_TRUE(lock.state().seen_msg_ids.contains(1));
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
}

// While connected, a placement and a chat line reach the host as numbered commands of the
// local player.
TEST(InputPlay, CommandsReachTheConnectedHost) {
    mp_test::LayerScope layer;  // the host and the command senders end with the test
    const MultiplayerHandle host_mp = new_multiplayer_handle();
    mp_test::RecordingSink host_status;
    const HostBind bound = layer.host(host_session_at(host_mp, host_status, "127.0.0.1", 0));
    ASSERT_TRUE(bound.server) << bound.error;

    AppState app = flat_app();
    {
        MpLock lock(*app.mp);
        lock.state().status = ConnectionStatus{ConnectionKind::Connected, 0, mp_test::host_text(bound.port)};
    }
    app.game.resources.wood = app.game.resources.stone = 100;
    Driver drive(app);
    drive(key(KeyCode::Digit1));
    drive.move(640.0f, 360.0f);
    drive.click(MouseButton::Left);
    ASSERT_EQ(app.game.buildings.size(), 1u);
    const Building& b = app.game.buildings[0];
    drive(key(KeyCode::Enter, NamedKey::Enter));
    drive(text("hello"));
    drive(key(KeyCode::Enter, NamedKey::Enter));

    const std::string build_line =
        "[MP] LordPlayer: build:Campfire:" + std::to_string(b.x) + "," + std::to_string(b.z);
    const std::string chat_line = "[MP] LordPlayer: chat:hello";
    auto host_has = [&](const std::string& line) {
        const MultiplayerState s = mp_test::copy_state(*host_mp);
        return std::find(s.log_lines.begin(), s.log_lines.end(), line) != s.log_lines.end();
    };
    EXPECT_TRUE(mp_test::eventually([&] { return host_has(build_line) && host_has(chat_line); }));
    const MultiplayerState host = mp_test::copy_state(*host_mp);
    EXPECT_TRUE(host.seen_msg_ids.contains(1));
    EXPECT_TRUE(host.seen_msg_ids.contains(2));
}

}  // namespace
}  // namespace thornmere
