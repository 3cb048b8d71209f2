/*
 * Exercises the save slot end to end. save_game and load_game report through a RecordingSink that
 * keeps each status text in order, write_save_file and read_regular_file take a byte limit, and
 * restore_saved_world turns SaveData into a running game. The SaveFileTest fixture gives each test
 * its own temporary directory holding the slot path, removed in TearDown. The tests check that a
 * save replaces the old file whole and leaves no temporary file, and that a failure reports the
 * system error and changes neither file nor game. They also check that a load rebuilds the world
 * with fresh ids, and that extreme saved values stay finite through later ticks.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "save_game/platform_file.hpp"
#include "save_game/save_file.hpp"
#include "sim/new_game.hpp"
#include "sim/threats.hpp"
#include "sim/tick.hpp"
#include "voxel_grid/voxel_grid.hpp"
#include "save_game/status_sink.hpp"

namespace thornmere {
namespace {

namespace fs = std::filesystem;

class SaveFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "thornmere-save-XXXXXX").string();
        // mkdtemp rewrites the XXXXXX suffix in place and creates the directory, so it needs the
        // string's writable buffer, after which tmpl names the new directory. A null return fails
        // SetUp before dir and path are set.
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        path = dir / "savegame.json";
    }
    // remove_all also deletes anything a test left behind, such as a directory created where the
    // slot file goes.
    void TearDown() override { fs::remove_all(dir); }

    // Reads the whole file in binary mode; if the file cannot be opened, nothing is read and the
    // result is an empty string.
    static std::string slurp(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // ofstream truncates by default, so the file ends up holding exactly these bytes.
    static void put(const fs::path& p, const std::string& bytes) {
        std::ofstream out(p, std::ios::binary);
        out << bytes;
    }
    // Lists the names in dir so a test can assert that only savegame.json remains.
    std::vector<std::string> dir_entries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        return names;
    }

    fs::path dir;
    fs::path path;
    // Collects every status text of one test in order; tests that call save or load several times
    // compare the whole sequence.
    RecordingSink sink;
};

// The f32 values of a game that a save keeps or that ticking derives from them.
void expect_all_finite(const GameState& game) {
    EXPECT_TRUE(std::isfinite(game.time_of_day)) << game.time_of_day;
    for (const Kingdom& k : game.kingdoms) EXPECT_TRUE(std::isfinite(k.tribute_timer)) << k.tribute_timer;
    for (const Villager& v : game.villagers) {
        // The checked floats are position, facing, animation phase and movement target. Any value
        // that turns infinite or NaN fails with the villager's name and position.
        for (float f : {v.x, v.y, v.z, v.facing, v.anim_phase, v.state.target_x, v.state.target_z})
            EXPECT_TRUE(std::isfinite(f)) << v.name << ": " << v.x << " " << v.z;
    }
    for (const Threat& th : game.threats) {
        for (float f : {th.x, th.y, th.z, th.facing}) EXPECT_TRUE(std::isfinite(f)) << th.x << " " << th.z;
    }
}

TEST_F(SaveFileTest, FiniteExtremesLoadTickAndSaveAFileThatLoads) {
    constexpr float max = std::numeric_limits<float>::max();
    GameState game = new_game();
    // The second pass mirrors every extreme through zero, loading over the game left by the first
    // pass.
    for (const float sign : {1.0f, -1.0f}) {
        SCOPED_TRACE(sign);
        SaveData d;
        d.settlement_name = "Edge";
        d.day = 5;
        d.time_of_day = sign * max;
        d.resources = {40, 0, 40, 0, 0, 40, 40, 0, 0, 10};
        d.kingdoms.push_back({1, "K", "R", "T", Relation::War, 0, 0, sign * max});
        d.kingdoms.push_back({2, "L", "S", "U", Relation::Vassal, 0, 0, -sign * max});
        d.buildings.push_back({BuildingKind::Campfire, 189, 189, true});
        // Soldiers and workers at the far corners and edges, and one where they all meet.
        const std::vector<std::pair<Job, std::pair<float, float>>> people = {
            {Job::Guard, {max, max}},          {Job::Archer, {-max, -max}}, {Job::Free, {max, -max}},
            {Job::Woodcutter, {-max, 190.0f}}, {Job::Knight, {190.0f, max}}, {Job::Captain, {-max, max}},
            {Job::Forager, {192.0f, 192.0f}},
        };
        for (const auto& [job, at] : people)
            d.villagers.push_back({"V", "W", 1, 30, job, sign * at.first, sign * at.second});
        const std::string text = write_save_data_text(d);
        put(path, text);

        // The previous pass's texts are cleared so each pass checks its own four messages.
        sink.messages.clear();
        load_game(game, sink, path);
        ASSERT_EQ(sink.messages, std::vector<std::string>{"World loaded from savegame.json!"});
        // Saved at once, the extremes come back exactly as they were read.
        save_game(game, sink, path);
        // Byte equality with the loaded text shows the load keeps values of the largest float
        // magnitude without clamping or rounding them.
        EXPECT_EQ(slurp(path), text);

        // Threats give the soldiers targets across the whole span of positions.
        spawn_threats(game, 2, true);
        spawn_threats(game, 1, false);
        // Three hundred ticks of 0.1 let soldiers move and fight across the span before the values
        // are checked.
        for (int i = 0; i < 300; ++i) sim_tick(game, 0.1f);
        expect_all_finite(game);

        save_game(game, sink, path);
        load_game(game, sink, path);
        // The four texts are the load and save above, then this save and load, so the file written
        // after ticking must load again.
        EXPECT_EQ(sink.messages, (std::vector<std::string>{"World loaded from savegame.json!",
                                                            "World saved to savegame.json!",
                                                            "World saved to savegame.json!",
                                                            "World loaded from savegame.json!"}));
        expect_all_finite(game);
    }
}

TEST(SaveFilePath, LiesBesideTheExecutable) {
    // The save file sits in the executable's parent directory. A bare name has an empty parent, so
    // the path is relative. With no path at all, or the root, ./savegame.json is used.
    EXPECT_EQ(save_path_beside(fs::path("/opt/game/thornmere")), fs::path("/opt/game/savegame.json"));
    EXPECT_EQ(save_path_beside(fs::path("thornmere")), fs::path("savegame.json"));
    EXPECT_EQ(save_path_beside(std::nullopt), fs::path("./savegame.json"));
    EXPECT_EQ(save_path_beside(fs::path("/")), fs::path("./savegame.json"));
    const auto exe = current_executable_path();
    ASSERT_TRUE(exe.has_value());
    // On Linux, /proc/self/exe names the running binary, so both canonical paths must be the same
    // file.
    EXPECT_EQ(fs::canonical(*exe), fs::canonical("/proc/self/exe"));
    EXPECT_EQ(save_file_path(), exe->parent_path() / "savegame.json");
}

TEST_F(SaveFileTest, SaveWritesTheLayoutAndReplacesThePreviousFileWhole) {
    GameState game = new_game();
    put(path, std::string(100000, 'x'));  // a longer old file must not leave a tail behind
    save_game(game, sink, path);
    ASSERT_EQ(sink.messages, std::vector<std::string>{"World saved to savegame.json!"});
    const std::string first = slurp(path);
    // The file holds exactly the writer's layout, with no trailing line feed after the closing
    // brace.
    EXPECT_EQ(first, write_save_data_text(make_save_data(game)));
    EXPECT_EQ(first.back(), '}');
    // Saving again over an existing file gives the same bytes.
    save_game(game, sink, path);
    EXPECT_EQ(slurp(path), first);
    EXPECT_EQ(dir_entries(), std::vector<std::string>{"savegame.json"});  // no temporary file left
}

TEST_F(SaveFileTest, FailedSaveReportsTheSystemErrorAndKeepsTheOldSave) {
    GameState game = new_game();
    // The missing parent directory gives the first message, os error 2.
    save_game(game, sink, dir / "missing" / "savegame.json");
    // A directory standing where the file goes: the rename fails after the data was written.
    fs::create_directory(path);
    save_game(game, sink, path);
    // Each message is the system's error text followed by its number in parentheses.
    EXPECT_EQ(sink.messages, (std::vector<std::string>{"Save error: No such file or directory (os error 2)",
                                                        "Save error: Is a directory (os error 21)"}));
    // The directory stands untouched, and the data written before the failed rename is gone, so
    // dir holds only that one entry.
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_EQ(dir_entries(), std::vector<std::string>{"savegame.json"});
}

// The writer takes the reader's limit: a save F9 would refuse as too large never replaces the
// slot, and one of exactly the limit is written and read back.
TEST_F(SaveFileTest, ASaveLongerThanTheLoadLimitIsRefusedAndKeepsThePreviousSave) {
    GameState game = new_game();
    const std::string text = write_save_data_text(make_save_data(game));
    // A limit equal to the text's length is allowed: the write succeeds, and reading with the same
    // limit returns the bytes unchanged.
    ASSERT_TRUE(write_save_file(game, path, text.size()).ok());
    EXPECT_EQ(read_regular_file(path, text.size()).bytes, text);

    put(path, "previous save");
    // Every limit below the length, down to 0, is refused with os error 27 before the slot is
    // touched. The old content and the directory listing stay as they were.
    for (const uint64_t limit : {uint64_t{text.size() - 1}, uint64_t{text.size() / 2}, uint64_t{0}}) {
        SCOPED_TRACE(limit);
        EXPECT_EQ(write_save_file(game, path, limit).error, "File too large (os error 27)");
        EXPECT_EQ(slurp(path), "previous save");
        EXPECT_EQ(dir_entries(), std::vector<std::string>{"savegame.json"});
    }
}

TEST_F(SaveFileTest, FailedLoadChangesNothing) {
    GameState game = new_game();
    set_voxel(game.grid, 5, 60, 5, VoxelType::Stone);  // terraforming that a restore would undo
    const std::string before = write_save_data_text(make_save_data(game));
    const VoxelGrid grid_before = clone_grid(game.grid);
    const auto log_before = game.log;
    const uint32_t next_id_before = game.next_id;

    // Four loads fail in different ways: the slot file does not exist yet, then holds invalid
    // UTF-8, then is cut short, then is a directory.
    load_game(game, sink, path);
    put(path, "{\"settlement_name\": \"\xFF\"}");
    load_game(game, sink, path);
    const std::string valid = write_save_data_text(make_save_data(game));
    put(path, valid.substr(0, valid.find("\"kingdoms\"") + 14));  // cut inside the kingdoms list
    load_game(game, sink, path);
    fs::remove(path);
    fs::create_directory(path);
    load_game(game, sink, path);

    // Each failed load gives exactly one message. The game afterwards matches its state before the
    // loads in saved fields, voxels (the stone at 5,60,5 included), log and next id.
    ASSERT_EQ(sink.messages.size(), 4u);
    EXPECT_EQ(sink.messages[0], "Load error: No such file or directory (os error 2)");
    EXPECT_EQ(sink.messages[1], "Load error: stream did not contain valid UTF-8");
    EXPECT_EQ(sink.messages[2], "Load error: EOF while parsing a list at line 18 column 0");
    EXPECT_EQ(sink.messages[3], "Load error: Is a directory (os error 21)");
    EXPECT_EQ(write_save_data_text(make_save_data(game)), before);
    EXPECT_TRUE(game.grid.voxels == grid_before.voxels);
    EXPECT_EQ(game.log, log_before);
    EXPECT_EQ(game.next_id, next_id_before);
}

TEST_F(SaveFileTest, LoadRebuildsTheWorldFromTheSave) {
    GameState game = new_game();
    ASSERT_TRUE(write_save_file(game, path).ok());
    const SaveData saved = make_save_data(game);

    // Change the world after saving: construction, terraforming, threats, a catapult.
    const Building& campfire = game.buildings.at(0);
    const int32_t cx = campfire.x, cz = campfire.z;
    game.buildings.at(0).complete = false;
    game.buildings.at(0).hp = 1.0f;
    set_voxel(game.grid, 0, 63, 0, VoxelType::Stone);
    game.threats.push_back(Threat{});
    game.projectiles.push_back(Projectile{});
    game.catapults.push_back(Catapult{});
    game.kingdoms.clear();
    game.day = 99;
    const uint32_t first_new_id = game.next_id;
    const auto old_ids = [&] {
        std::vector<uint32_t> ids;
        for (const Villager& v : game.villagers) ids.push_back(v.id);
        return ids;
    }();

    load_game(game, sink, path);
    EXPECT_EQ(sink.messages, std::vector<std::string>{"World loaded from savegame.json!"});
    EXPECT_EQ(game.log.back(), "Saved world restored!");
    // The restore undoes the terraforming done after the save.
    EXPECT_EQ(voxel_at(game.grid, 0, 63, 0), VoxelType::Air);
    EXPECT_TRUE(game.threats.empty());
    EXPECT_TRUE(game.projectiles.empty());
    EXPECT_EQ(game.catapults.size(), 1u);
    EXPECT_EQ(game.day, saved.day);
    EXPECT_EQ(game.kingdoms.size(), saved.kingdoms.size());
    ASSERT_EQ(game.buildings.size(), 1u);
    EXPECT_EQ(game.buildings[0].x, cx);
    EXPECT_EQ(game.buildings[0].z, cz);
    EXPECT_TRUE(game.buildings[0].complete);
    // Buildings come back complete with full hit points, though the campfire was set unfinished at
    // 1 hp.
    EXPECT_EQ(game.buildings[0].hp, game.buildings[0].max_hp);
    ASSERT_EQ(game.villagers.size(), saved.villagers.size());
    for (std::size_t i = 0; i < game.villagers.size(); ++i) {
        EXPECT_EQ(game.villagers[i].name, saved.villagers[i].name);
        // Every restored villager gets a new id at or above the pre-load next_id, and none reuses
        // an id held before the load.
        EXPECT_GE(game.villagers[i].id, first_new_id);
        EXPECT_EQ(std::count(old_ids.begin(), old_ids.end(), game.villagers[i].id), 0);
    }
    // What the file keeps comes back as it was saved.
    EXPECT_EQ(write_save_data_text(make_save_data(game)), write_save_data_text(saved));
}

TEST_F(SaveFileTest, PathsThatAreNotUtf8AreUsedAsTheyAre) {
    // A lossy text form of this folder name would name another folder.
    const fs::path odd = dir / std::string("f\xFF\xFE");
    fs::create_directory(odd);
    GameState game = new_game();
    game.settlement_name = "Odd \"Path\"";
    // The status texts name only the file, so the folder's bytes never have to be turned into
    // text.
    save_game(game, sink, odd / "savegame.json");
    game.settlement_name = "changed";
    load_game(game, sink, odd / "savegame.json");
    EXPECT_EQ(sink.messages,
              (std::vector<std::string>{"World saved to savegame.json!", "World loaded from savegame.json!"}));
    EXPECT_EQ(game.settlement_name, "Odd \"Path\"");
}

TEST(RestoreSavedWorld, UnfinishedBuildingsComeBackFinishedAndVillagersKeepNameAndAge) {
    GameState game = new_game();
    SaveData d;
    d.settlement_name = "Ashford";
    d.day = 7;
    d.time_of_day = 3.25f;
    d.resources = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    d.buildings.push_back({BuildingKind::Cottage, 150, 160, false});
    d.villagers.push_back({"Ana", "Ash", 2, 40, Job::Healer, 170.5f, 180.25f});
    const uint32_t next_id = game.next_id;
    // restore_saved_world takes the data by move.
    restore_saved_world(game, std::move(d));

    EXPECT_EQ(game.settlement_name, "Ashford");
    // Day 7 falls in autumn, matching the season table in the next test.
    EXPECT_EQ(game.season, Season::Autumn);
    EXPECT_TRUE(game.kingdoms.empty());
    EXPECT_EQ(game.resources, (Resources{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    ASSERT_EQ(game.buildings.size(), 1u);
    // The saved unfinished cottage comes back complete.
    EXPECT_TRUE(game.buildings[0].complete);
    // Ids are taken from next_id in order, buildings before villagers: the cottage gets next_id
    // and the villager next_id + 1.
    EXPECT_EQ(game.buildings[0].id, next_id);
    ASSERT_EQ(game.villagers.size(), 1u);
    const Villager& v = game.villagers[0];
    EXPECT_EQ(v.name, "Ana");
    EXPECT_EQ(v.family_name, "Ash");
    EXPECT_EQ(v.age, 40u);
    EXPECT_EQ(v.generation, 2u);
    EXPECT_EQ(v.job, Job::Healer);
    EXPECT_EQ(v.id, next_id + 1);
    EXPECT_EQ(v.x, 170.5f);
    EXPECT_EQ(v.z, 180.25f);
}

TEST(RestoreSavedWorld, SeasonFollowsTheSavedDay) {
    GameState game = new_game();
    // In this table days 0 to 3 are spring, 4 summer, 7 autumn, 10 winter and 13 spring again. The
    // largest u32 day must still map to a season, here spring, without the day count overflowing.
    const std::vector<std::pair<uint32_t, Season>> cases = {
        {0, Season::Spring}, {1, Season::Spring}, {3, Season::Spring}, {4, Season::Summer},
        {7, Season::Autumn}, {10, Season::Winter}, {13, Season::Spring}, {4294967295u, Season::Spring},
    };
    for (const auto& [day, season] : cases) {
        SaveData d;
        d.day = day;
        restore_saved_world(game, std::move(d));
        EXPECT_EQ(game.season, season) << day;
    }
}

TEST(RestoreSavedWorld, ExtremeSavedValuesStayDefined) {
    // Everything here passes the reader; the restore and the following ticks must neither
    // overflow nor convert out of range (the sanitizer build checks).
    GameState game = new_game();
    SaveData d;
    d.day = 4294967295u;
    d.time_of_day = std::numeric_limits<float>::infinity();
    d.resources = {2147483647, -2147483647 - 1, 2147483647, 2147483647, 2147483647,
                   2147483647, 2147483647, 2147483647, 2147483647, 2147483647};
    const int32_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
    // Both int32 extremes for x paired with both for z, plus -100 and 383, give 4 × 2 = 8
    // buildings.
    for (int32_t ox : {lo, hi, -100, 383})
        for (int32_t oz : {lo, hi}) d.buildings.push_back({BuildingKind::Manor, ox, oz, true});
    const float inf = std::numeric_limits<float>::infinity();
    // Six villagers with infinite, near-largest, small negative and large positions, z always the
    // negation of x.
    for (float p : {inf, -inf, 3.4e38f, -3.4e38f, -5.0f, 1e9f})
        d.villagers.push_back({"x", "y", 4294967295u, 4294967295u, Job::Captain, p, -p});
    d.kingdoms.push_back({1, "K", "R", "T", Relation::War, lo, hi, inf});
    restore_saved_world(game, std::move(d));
    // Every saved record is kept, even those far outside the world: 8 buildings and 6 villagers.
    EXPECT_EQ(game.buildings.size(), 8u);
    EXPECT_EQ(game.villagers.size(), 6u);
    // The check is that twenty ticks run without overflow or out-of-range conversion; SUCCEED
    // marks that reaching this point is the pass.
    for (int i = 0; i < 20; ++i) sim_tick(game, 0.1f);
    SUCCEED();
}

}  // namespace
}  // namespace thornmere
