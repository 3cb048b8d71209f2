// A load or a save that runs out of memory at any point is refused: a load leaves the game as
// it was, a save leaves the previous save file as it was. The test binary's global allocation
// functions can be told to fail once, at the n-th allocation from now, and the load or save is
// repeated for failure points across all its steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "save_game/save_file.hpp"
#include "sim/new_game.hpp"
#include "save_game/status_sink.hpp"
#include "failing_allocation.hpp"
#include "slot_files.hpp"

namespace thornmere {
namespace {

namespace fs = std::filesystem;
using namespace failing_allocation;
using namespace slot_files;

TEST(LoadOutOfMemory, EveryFailurePointIsALoadErrorThatChangesNothing) {
    const fs::path dir = make_temp_dir("thornmere-oom");
    ASSERT_FALSE(dir.empty());
    const fs::path path = dir / "savegame.json";

    GameState saved = new_game();
    saved.settlement_name = "A settlement name too long to sit inside the string itself";
    ASSERT_TRUE(write_save_file(saved, path).ok());

    GameState game = new_game();
    set_voxel(game.grid, 5, 60, 5, VoxelType::Stone);
    const std::string summary_before = write_save_data_text(make_save_data(game));
    const std::vector<uint8_t> voxels_before = game.grid.voxels;
    const std::vector<std::string> log_before = game.log;
    const uint32_t next_id_before = game.next_id;
    const uint64_t rng_before = game.rng;

    // How many allocations a whole load makes, on a copy of the game.
    long total = 0;
    {
        GameState probe = new_game();
        RecordingSink sink;
        const long start = allocations.load();
        load_game(probe, sink, path);
        total = allocations.load() - start;
        ASSERT_EQ(sink.messages, std::vector<std::string>{"World loaded from savegame.json!"});
    }
    ASSERT_GT(total, 100);

    // Every point of reading and parsing and the first steps of the restore, then points
    // spread over the rest of the restore, the last ones included.
    std::vector<long> points;
    for (long k = 0; k < 40; ++k) points.push_back(k);
    for (long k = 40; k < total; k += std::max<long>(1, total / 12)) points.push_back(k);
    for (long k = std::max<long>(40, total - 4); k < total; ++k) points.push_back(k);

    int refused = 0;
    for (long k : points) {
        SCOPED_TRACE("failing allocation " + std::to_string(k) + " of " + std::to_string(total));
        RecordingSink sink;
        sink.messages.reserve(4);
        const FailingRun run = run_failing_at(k, [&] { load_game(game, sink, path); });
        if (!run.failed) break;  // this load made fewer allocations: it completed
        if (run.escaped || game.settlement_name == saved.settlement_name) {
            // Only the final status text may be lost: the world itself was fully loaded.
            EXPECT_EQ(game.log.back(), "Saved world restored!");
            break;
        }
        ++refused;
        ASSERT_EQ(sink.messages, std::vector<std::string>{"Load error: out of memory"});
        ASSERT_EQ(write_save_data_text(make_save_data(game)), summary_before);
        ASSERT_TRUE(game.grid.voxels == voxels_before);
        ASSERT_EQ(game.log, log_before);
        ASSERT_EQ(game.next_id, next_id_before);
        ASSERT_EQ(game.rng, rng_before);
    }
    EXPECT_GT(refused, 50);
    fs::remove_all(dir);
}

TEST(SaveOutOfMemory, EveryFailurePointIsASaveErrorThatKeepsThePreviousSave) {
    const fs::path dir = make_temp_dir("thornmere-oom");
    ASSERT_FALSE(dir.empty());
    const fs::path path = dir / "savegame.json";

    GameState game = new_game();
    game.settlement_name = "The previous save, long enough to live outside the string";
    const std::string previous_bytes = write_save_data_text(make_save_data(game));
    game.settlement_name = "The game in progress, long enough to live outside the string";
    const std::string new_bytes = write_save_data_text(make_save_data(game));
    const std::string summary_before = new_bytes;
    // Puts the previous save back in place, as an earlier F5 left it.
    auto restore_previous = [&] { ASSERT_TRUE(write_file_replacing(path, previous_bytes).ok()); };
    restore_previous();

    // How many allocations the copy, the layout and the write make, and how many the whole
    // save makes with its status message; the previous save is put back after each probe.
    long writing = 0;
    long total = 0;
    {
        const long start = allocations.load();
        ASSERT_TRUE(write_save_file(game, path).ok());
        writing = allocations.load() - start;
        restore_previous();
        RecordingSink sink;
        sink.messages.reserve(4);
        const long again = allocations.load();
        save_game(game, sink, path);
        total = allocations.load() - again;
        ASSERT_EQ(sink.messages, std::vector<std::string>{"World saved to savegame.json!"});
        restore_previous();
    }
    ASSERT_GT(writing, 10);
    ASSERT_GT(total, writing);

    for (long k = 0; k < total; ++k) {
        SCOPED_TRACE("failing allocation " + std::to_string(k) + " of " + std::to_string(total));
        RecordingSink sink;
        sink.messages.reserve(4);
        const FailingRun run = run_failing_at(k, [&] { save_game(game, sink, path); });
        ASSERT_TRUE(run.failed) << "the save made fewer allocations than counted";
        ASSERT_FALSE(run.escaped);
        EXPECT_EQ(entries(dir), std::vector<std::string>{"savegame.json"});  // no temporary file left
        EXPECT_EQ(write_save_data_text(make_save_data(game)), summary_before);
        if (k < writing) {
            ASSERT_EQ(sink.messages, std::vector<std::string>{"Save error: out of memory"});
            ASSERT_EQ(slurp(path), previous_bytes);
        } else {
            // Only the status message itself failed: the save is already complete.
            ASSERT_TRUE(sink.messages.empty());
            ASSERT_EQ(slurp(path), new_bytes);
            restore_previous();
        }
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace thornmere
