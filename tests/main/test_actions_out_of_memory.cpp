// F5 and F9 that run out of memory at any point, from working out where the save slot lies to
// the status line: the game runs on, the slot keeps either the previous save or the new one
// whole, and no temporary file is left.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "failing_allocation.hpp"
#include "input_fixture.hpp"
#include "slot_files.hpp"

namespace thornmere {
namespace {

using namespace testing_input;
using namespace failing_allocation;
using namespace slot_files;
namespace fs = std::filesystem;

// Allocations one call of `action` makes.
template <class Action>
long count_allocations(Action&& action) {
    const long start = allocations.load();
    action();
    return allocations.load() - start;
}

TEST(ActionsOutOfMemory, SaveAndLoadAtEveryFailurePointKeepTheGameAndTheSlot) {
    const fs::path dir = make_temp_dir("thornmere-actions-oom");
    ASSERT_FALSE(dir.empty());

    AppState app = flat_app();
    app.save_path = dir / "savegame.json";
    const GameAction save = GameAction::make(GameActionKind::SaveGame, 0);
    const GameAction load = GameAction::make(GameActionKind::LoadGame, 0);

    app.game.settlement_name = "The previous save, long enough to live outside the string";
    apply_action(app, save);
    ASSERT_EQ(app.status_message, "World saved to savegame.json!");
    const std::string previous = slurp(app.save_path);
    app.game.settlement_name = "The game in progress, long enough to live outside the string";
    apply_action(app, save);
    const std::string current = slurp(app.save_path);
    ASSERT_NE(current, previous);

    auto put_previous_back = [&] { std::ofstream(app.save_path, std::ios::binary) << previous; };
    put_previous_back();
    const long save_total = count_allocations([&] { apply_action(app, save); });
    ASSERT_GT(save_total, 10);
    for (long k = 0; k < save_total; ++k) {
        SCOPED_TRACE("failing allocation " + std::to_string(k) + " of " + std::to_string(save_total));
        put_previous_back();
        app.status_message.reset();
        const FailingRun run = run_failing_at(k, [&] { apply_action(app, save); });
        ASSERT_TRUE(run.failed);
        ASSERT_FALSE(run.escaped);
        EXPECT_EQ(entries(dir), std::vector<std::string>{"savegame.json"});
        if (slurp(app.save_path) == previous) {
            EXPECT_EQ(app.status_message, "Save error: out of memory");
        } else {
            // Only telling the outcome failed: the new save is complete.
            EXPECT_EQ(slurp(app.save_path), current);
            EXPECT_FALSE(app.status_message);
        }
    }

    // Loading: the points up to the reading of the file; the load's own steps have their tests
    // beside the save slot.
    std::ofstream(app.save_path, std::ios::binary) << current;
    const long path_allocations = count_allocations([&] { (void)app_save_path(app); });
    for (long k = 0; k <= path_allocations; ++k) {
        SCOPED_TRACE("failing allocation " + std::to_string(k));
        app.game.settlement_name = "Changed";
        app.status_message.reset();
        const FailingRun run = run_failing_at(k, [&] { apply_action(app, load); });
        ASSERT_TRUE(run.failed);
        ASSERT_FALSE(run.escaped);
        EXPECT_EQ(app.status_message, "Load error: out of memory");
        EXPECT_EQ(app.game.settlement_name, "Changed");
    }
    apply_action(app, load);
    EXPECT_EQ(app.status_message, "World loaded from savegame.json!");
    EXPECT_EQ(app.game.settlement_name, "The game in progress, long enough to live outside the string");
    fs::remove_all(dir);
}

}  // namespace
}  // namespace thornmere
