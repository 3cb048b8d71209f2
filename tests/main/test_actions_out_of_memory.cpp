// F5 and F9 that run out of memory at any point, from working out where the save slot lies to
// the status line: the game runs on, the slot keeps either the previous save or the new one
// whole, and no temporary file is left.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "failing_allocation.hpp"
#include "input_fixture.hpp"
#include "main/frame.hpp"
#include "slot_files.hpp"
#include "voxel_grid/terrain.hpp"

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
            // Only telling the outcome failed, which still shows it: the new save is complete.
            EXPECT_EQ(slurp(app.save_path), current);
            EXPECT_EQ(app.status_message, "World saved to savegame.json!");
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

// F5 and F9 with every allocation from the k-th on failing, for every k until one runs through
// without reaching its failure point. Each starts with an earlier success on the status line,
// which must give way to this action's own outcome. Memory then stays short while the line
// times out and the player tries again, a few times over: each try tells that memory ran out.
TEST(ActionsOutOfMemory, LastingFailureFromEveryPointKeepsTheGameAndTellsTheOutcome) {
    const fs::path dir = make_temp_dir("thornmere-actions-lasting-oom");
    ASSERT_FALSE(dir.empty());

    AppState app = flat_app();
    app.save_path = dir / "savegame.json";
    const GameAction save = GameAction::make(GameActionKind::SaveGame, 0);
    const GameAction load = GameAction::make(GameActionKind::LoadGame, 0);
    const auto retry_after_timeouts = [&](const GameAction& action, const std::string& out_of_memory) {
        for (int i = 0; i < 3; ++i) {
            (void)run_failing_from(0, [&] { tick_status_message(app, STATUS_MESSAGE_SECONDS); });
            EXPECT_FALSE(app.status_message);
            ASSERT_FALSE(run_failing_from(0, [&] { apply_action(app, action); }).escaped);
            EXPECT_EQ(app.status_message, out_of_memory) << "after timeout " << i + 1;
        }
    };
    const std::string saved_name = "The game in progress, long enough to live outside the string";

    app.game.settlement_name = "The previous save, long enough to live outside the string";
    apply_action(app, save);
    const std::string previous = slurp(app.save_path);
    app.game.settlement_name = saved_name;
    apply_action(app, save);
    const std::string current = slurp(app.save_path);
    ASSERT_NE(current, previous);

    long k = 0;
    for (bool reached = true; reached; ++k) {
        SCOPED_TRACE("F5, allocations failing from " + std::to_string(k));
        ASSERT_LT(k, 100000);
        std::ofstream(app.save_path, std::ios::binary | std::ios::trunc) << previous;
        set_status_message(app, "World loaded from savegame.json!");
        app.status_timer = 1.0f;
        const FailingRun run = run_failing_from(k, [&] { apply_action(app, save); });
        reached = run.failed;
        ASSERT_FALSE(run.escaped);
        EXPECT_EQ(entries(dir), std::vector<std::string>{"savegame.json"});
        const std::string slot = slurp(app.save_path);
        if (slot == previous) {
            ASSERT_TRUE(reached);
            EXPECT_EQ(app.status_message, "Save error: out of memory");
        } else {
            EXPECT_EQ(slot, current);
            EXPECT_EQ(app.status_message, "World saved to savegame.json!");
        }
        EXPECT_EQ(app.status_timer, 2.8f);
        retry_after_timeouts(save, "Save error: out of memory");
    }
    EXPECT_GT(k, 10);

    // A load generates the terrain anew: thousands of allocations of the same few kinds, each
    // point costing a whole generation. Every point of F9's own steps before and after it is
    // taken, and every 97th inside it.
    const long terrain = count_allocations([] { (void)generate_terrain(); });
    app.game.settlement_name = "Changed";
    const long total = count_allocations([&] { apply_action(app, load); });
    ASSERT_EQ(app.game.settlement_name, saved_name);
    const long own = total - terrain + 16;
    ASSERT_GT(total, own);
    const auto next_point = [&](long k) { return k < own || k >= total - own ? k + 1 : std::min(k + 97, total - own); };

    k = 0;
    int refused = 0;
    for (bool reached = true; reached; k = next_point(k)) {
        SCOPED_TRACE("F9, allocations failing from " + std::to_string(k) + " of " + std::to_string(total));
        ASSERT_LT(k, 2 * total);
        app.game.settlement_name = "Changed";
        set_status_message(app, "World saved to savegame.json!");
        app.status_timer = 1.0f;
        const FailingRun run = run_failing_from(k, [&] { apply_action(app, load); });
        reached = run.failed;
        ASSERT_FALSE(run.escaped);
        if (app.game.settlement_name == "Changed") {
            ASSERT_TRUE(reached);
            ++refused;
            EXPECT_EQ(app.status_message, "Load error: out of memory");
        } else {
            EXPECT_EQ(app.game.settlement_name, saved_name);
            EXPECT_EQ(app.status_message, "World loaded from savegame.json!");
        }
        EXPECT_EQ(app.status_timer, 2.8f);
        retry_after_timeouts(load, "Load error: out of memory");
    }
    EXPECT_GT(refused, own);
    fs::remove_all(dir);
}

TEST(ActionsOutOfMemory, AStatusTextWithoutMemoryIsShownFromTheSpareOrClearsTheLine) {
    AppState app = flat_app();
    set_status_message(app, "World saved to savegame.json!");
    const std::string too_long(STATUS_SPARE_BYTES + 100, 'x');
    ASSERT_TRUE(run_failing_from(0, [&] { set_status_message(app, too_long); }).failed);
    EXPECT_FALSE(app.status_message);

    // With the line empty, as after a text ran out its time, a short text still finds room.
    ASSERT_FALSE(run_failing_from(0, [&] { set_status_message(app, "Load error: out of memory"); }).escaped);
    EXPECT_EQ(app.status_message, "Load error: out of memory");
    EXPECT_EQ(app.status_timer, 2.8f);
}

}  // namespace
}  // namespace thornmere
