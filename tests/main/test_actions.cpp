// apply_action: every arm with its state change and its texts, and the status line.

#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <string>
#include <vector>

#include "input_fixture.hpp"
#include "save_game/save_file.hpp"
#include "sim/new_game.hpp"
#include "slot_files.hpp"

namespace thornmere {
namespace {

using namespace testing_input;
namespace fs = std::filesystem;

// Builds an action of kind `k`; arms that read no argument get 0.
GameAction act(GameActionKind k, uint8_t arg = 0) { return GameAction::make(k, arg); }

// Each case starts from building 1 and tool 1 and lists what is left after the action, with 255
// where the test expects that selection cleared. Choosing a building clears the tool and choosing
// a tool clears the building, a tab clears both, and the empty action and an unknown kind byte
// (17) change nothing.
TEST(Actions, SelectionArms) {
    struct Case {
        GameAction action;
        uint8_t building, tool, tab;
    };
    const std::vector<Case> cases = {
        {act(GameActionKind::SelectTab, 3), 255, 255, 3},
        {act(GameActionKind::SelectBuilding, 5), 5, 255, 0},
        {act(GameActionKind::SelectTool, 2), 255, 2, 0},
        {act(GameActionKind::ClearSelection), 255, 255, 0},
        {GameAction::none(), 1, 1, 0},
        {[] { GameAction a; a.kind = 17; return a; }(), 1, 1, 0},
    };
    for (const Case& c : cases) {
        // A fresh state per case, so one case's selection cannot carry into the next.
        AppState app = flat_app();
        app.selected_building = 1;
        app.selected_tool = 1;
        apply_action(app, c.action);
        EXPECT_EQ(app.selected_building, c.building) << int(c.action.kind);
        EXPECT_EQ(app.selected_tool, c.tool) << int(c.action.kind);
        EXPECT_EQ(app.hud_tab, c.tab) << int(c.action.kind);
    }
}

TEST(Actions, SpeedJobsAndFormation) {
    AppState app = flat_app();
    apply_action(app, GameAction::speed(0.0f));
    EXPECT_EQ(app.game.game_speed, 0.0f);
    apply_action(app, GameAction::speed(2.5f));
    EXPECT_EQ(app.game.game_speed, 2.5f);  // stored as given

    // Four moving villagers with ids 10 to 13.
    for (uint32_t i = 0; i < 4; ++i) {
        Villager v;
        v.id = 10 + i;
        v.state = VillagerState::moving(1.0f, 2.0f);
        app.game.villagers.push_back(v);
    }
    // The selection leaves out 12 and names 99, which no villager has.
    app.game.selection = {13, 10, 11, 99};
    // Villagers 10, 11 and 13 become knights and go idle with a 0.1 timer. Villager 12 keeps its
    // job and its walk, and the unknown 99 is passed over.
    apply_action(app, act(GameActionKind::AssignJob, static_cast<uint8_t>(Job::Knight)));
    for (const Villager& v : app.game.villagers) {
        const bool selected = v.id != 12;
        EXPECT_EQ(v.job, selected ? Job::Knight : Job::Free) << v.id;
        EXPECT_EQ(v.state.tag, selected ? VillagerStateTag::Idle : VillagerStateTag::Moving) << v.id;
        if (selected) {
            EXPECT_FLOAT_EQ(v.state.timer, 0.1f);
        }
    }

    // The order five presses of CycleFormation step through, one formation per press.
    const Formation order[] = {Formation::Block, Formation::Wedge, Formation::Shieldwall, Formation::Flank,
                               Formation::Line};
    for (Formation f : order) {
        apply_action(app, act(GameActionKind::CycleFormation));
        EXPECT_EQ(app.game.formation, f);
    }
    apply_action(app, act(GameActionKind::ToggleTiltShift));  // no renderer: nothing happens
}

// Each axis is clamped on its own to [12, 372]. (100, -5) becomes (100, 12), and (250.5, 380)
// becomes (250.5, 372). Height, yaw, pitch and distance stay as they were.
TEST(Actions, MinimapJumpClampsEachAxis) {
    struct Case {
        float x, z, ex, ez;
    };
    for (const Case c : {Case{0, 0, 12, 12}, Case{383, 383, 372, 372}, Case{100, -5, 100, 12}, Case{250.5f, 380, 250.5f, 372}}) {
        AppState app = flat_app();
        const OrbitCamera before = app.camera;
        apply_action(app, GameAction::minimap_jump(c.x, c.z));
        EXPECT_EQ(app.camera.target.x, c.ex);
        EXPECT_EQ(app.camera.target.z, c.ez);
        EXPECT_EQ(app.camera.target.y, before.target.y);
        EXPECT_EQ(app.camera.yaw, before.yaw);
        EXPECT_EQ(app.camera.pitch, before.pitch);
        EXPECT_EQ(app.camera.distance, before.distance);
    }
}

// With 15 gold the first gift spends all of it. The second is refused in the log, yet still
// announced. A war on id 99 is announced as given too.
TEST(Actions, DiplomacyAnnouncesEveryRequestThroughTheMultiplayerRecord) {
    AppState app = flat_app();
    app.game.kingdoms = starting_kingdoms();
    app.game.resources.gold = 15;
    const Kingdom k = app.game.kingdoms.at(0);
    RecordingEffects fx(app);
    apply_action(app, GameAction::diplomacy(static_cast<uint8_t>(DiplomacyAction::Gift), k.id), fx);
    EXPECT_EQ(app.game.resources.gold, 0);
    EXPECT_EQ(app.game.log.back(), "Sent 15 Gold gift to " + k.name + " (+25 Trust)!");
    apply_action(app, GameAction::diplomacy(static_cast<uint8_t>(DiplomacyAction::Gift), k.id), fx);
    EXPECT_EQ(app.game.log.back(), "Need 15 Gold to send a diplomatic gift!");
    EXPECT_FALSE(app.status_message);  // diplomacy answers in the log only
    apply_action(app, GameAction::diplomacy(static_cast<uint8_t>(DiplomacyAction::War), 99), fx);
    const std::string id = std::to_string(k.id);
    EXPECT_EQ(fx.commands, (std::vector<std::string>{"diplomacy:" + id + ":Gift", "diplomacy:" + id + ":Gift",
                                                     "diplomacy:99:War"}));
    // A fresh record starts numbering at 1, as the catapult test shows, and the three
    // announcements bring the next id to 4.
    EXPECT_EQ(next_msg_id(app), 4u);
}

// The catapult costs 20 wood, 12 stone and 20 gold. One stone short is refused on the status line
// and nothing is built or announced.
TEST(Actions, CatapultPurchaseAnswersOnTheStatusLine) {
    AppState app = flat_app();
    app.game.resources.wood = 20;
    app.game.resources.stone = 11;
    app.game.resources.gold = 20;
    apply_action(app, act(GameActionKind::BuildCatapult));
    EXPECT_EQ(app.status_message, "Need 20 Wood, 12 Stone & 20 Gold for Catapult!");
    EXPECT_TRUE(app.game.catapults.empty());
    EXPECT_EQ(next_msg_id(app), 1u);  // a refusal announces nothing

    app.game.resources.stone = 12;
    // A stale countdown of 0.3 must be replaced by the full 2.8 when the success text is shown.
    app.status_timer = 0.3f;
    apply_action(app, act(GameActionKind::BuildCatapult));
    EXPECT_EQ(app.status_message, "Siege Catapult deployed!");
    EXPECT_FLOAT_EQ(app.status_timer, 2.8f);
    ASSERT_EQ(app.game.catapults.size(), 1u);
    EXPECT_EQ(app.game.catapults[0].x, 184.0f);
    EXPECT_EQ(app.game.log.back(), "Siege Catapult constructed!");
    EXPECT_EQ(next_msg_id(app), 2u);
    // The price is taken exactly, so 20 + 12 + 20 are all spent and nothing is left.
    EXPECT_EQ(app.game.resources.wood + app.game.resources.stone + app.game.resources.gold, 0);
}

// Only one text line is open at a time. Opening one closes the other and drops what was typed in
// it. Reopening a line starts it again: rename from the settlement name, chat from empty.
TEST(Actions, TextLinesReplaceEachOther) {
    AppState app = flat_app();
    app.chat_line = "typed";
    apply_action(app, act(GameActionKind::OpenRename));
    EXPECT_FALSE(app.chat_line);
    EXPECT_EQ(app.rename_line, "Thornmere Camp");
    *app.rename_line = "Half";
    apply_action(app, act(GameActionKind::OpenRename));
    EXPECT_EQ(app.rename_line, "Thornmere Camp");  // typing starts again from the current name
    apply_action(app, act(GameActionKind::OpenChat));
    EXPECT_FALSE(app.rename_line);
    EXPECT_EQ(app.chat_line, std::string());
    // Closing the rename line by opening chat does not rename; the typed "Half" was never applied.
    EXPECT_EQ(app.game.settlement_name, "Thornmere Camp");
    *app.chat_line = "x";
    apply_action(app, act(GameActionKind::OpenChat));
    EXPECT_EQ(app.chat_line, std::string());
}

// A new text restarts the countdown at 2.8 whatever was left of the old one.
TEST(Actions, StatusMessageReplacesAndRestartsTheCountdown) {
    AppState app = flat_app();
    set_status_message(app, "first");
    app.status_timer = 0.5f;
    set_status_message(app, "second");
    EXPECT_EQ(app.status_message, "second");
    EXPECT_EQ(app.status_timer, 2.8f);
}

TEST(Actions, SaveAndLoadUseTheAppsSaveFile) {
    // A scratch directory, so the save slot starts absent and the test touches no real save.
    const slot_files::ScratchDir dir("thornmere-actions-save");
    AppState app = flat_app();
    app.save_path = dir.path / "savegame.json";

    // Loading before anything is saved fails, and the game keeps its state.
    apply_action(app, act(GameActionKind::LoadGame));
    ASSERT_TRUE(app.status_message);
    // rfind from position 0 checks only the prefix; the text after it depends on the error.
    EXPECT_EQ(app.status_message->rfind("Load error: ", 0), 0u) << *app.status_message;
    EXPECT_EQ(app.game.settlement_name, "Thornmere Camp");

    app.game.settlement_name = "Saved Town";
    apply_action(app, act(GameActionKind::SaveGame));
    // The message names only the file, not its directory.
    EXPECT_EQ(app.status_message, "World saved to savegame.json!");
    EXPECT_TRUE(fs::exists(app.save_path));
    EXPECT_EQ(app_save_path(app), app.save_path);

    app.game.settlement_name = "Changed";
    apply_action(app, act(GameActionKind::LoadGame));
    EXPECT_EQ(app.status_message, "World loaded from savegame.json!");
    EXPECT_EQ(app.game.settlement_name, "Saved Town");
}

TEST(Actions, DefaultSaveFileLiesBesideTheExecutable) {
    // With no save path set, app_save_path falls back to save_file_path().
    AppState app = flat_app();
    EXPECT_EQ(app_save_path(app), save_file_path());
    EXPECT_EQ(app_save_path(app).filename(), "savegame.json");
}

}  // namespace
}  // namespace thornmere
