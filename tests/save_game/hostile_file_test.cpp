// Save slots that something else has tampered with: what stands at the save path when loading,
// and what stands beside it or around it when saving. Each case checks the exact status text,
// that the game is unchanged and that no earlier save was lost or written through.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "save_game/platform_file.hpp"
#include "save_game/save_file.hpp"
#include "sim/new_game.hpp"
#include "save_game/status_sink.hpp"
#include "slot_files.hpp"

namespace thornmere {
namespace {

namespace fs = std::filesystem;
using slot_files::slurp;

void put(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary);
    out << bytes;
}

// Everything a load could touch, in a comparable form.
struct GameSnapshot {
    std::string summary;
    std::vector<uint8_t> voxels;
    std::vector<std::string> log;
    uint32_t next_id;
    uint64_t rng;

    explicit GameSnapshot(const GameState& g)
        : summary(write_save_data_text(make_save_data(g))), voxels(g.grid.voxels), log(g.log), next_id(g.next_id), rng(g.rng) {}
    bool operator==(const GameSnapshot&) const = default;
};

// One world for the whole binary: generating it costs far more than the checks.
GameState& shared_game() {
    static GameState game = [] {
        GameState g = new_game();
        set_voxel(g.grid, 5, 60, 5, VoxelType::Stone);  // terraforming a restore would undo
        g.settlement_name = "Before";
        return g;
    }();
    return game;
}

class HostileFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "thornmere-hostile-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        path = dir / "savegame.json";
    }
    void TearDown() override {
        fs::permissions(dir, fs::perms::owner_all);
        fs::remove_all(dir);
    }

    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir;
    fs::path path;
};

TEST_F(HostileFileTest, LoadingRefusesWhatIsNotAWholeSaveAndChangesNothing) {
    const std::string valid = write_save_data_text(make_save_data(shared_game()));
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        std::string status;
    };
    const Case cases[] = {
        // A FIFO with no writer: opening it must not wait for one.
        {"fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }, "Load error: not a regular file"},
        // An endless device behind a symlink: refused before a single byte is read.
        {"symlink to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
         "Load error: not a regular file"},
        {"directory", [](const fs::path& p) { fs::create_directory(p); }, "Load error: Is a directory (os error 21)"},
        // Sparse, so the test writes nothing: one byte past the limit.
        {"oversized",
         [&](const fs::path& p) {
             put(p, valid);
             fs::resize_file(p, MAX_SAVE_FILE_BYTES + 1);
         },
         "Load error: File too large (os error 27)"},
        {"truncated", [&](const fs::path& p) { put(p, valid.substr(0, valid.find("\"kingdoms\"") + 14)); },
         "Load error: EOF while parsing a list at line 18 column 0"},
        {"empty", [](const fs::path& p) { put(p, ""); }, "Load error: EOF while parsing a value at line 1 column 0"},
        {"dangling symlink", [&](const fs::path& p) { fs::create_symlink(dir / "gone", p); },
         "Load error: No such file or directory (os error 2)"},
    };
    GameState& game = shared_game();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(path);
        c.make(path);
        const GameSnapshot before(game);
        RecordingSink sink;
        load_game(game, sink, path);
        EXPECT_EQ(sink.messages, std::vector<std::string>{c.status});
        EXPECT_TRUE(GameSnapshot(game) == before);
    }
    // What stood at the path is still there, untouched.
    EXPECT_TRUE(fs::is_symlink(path));
}

TEST_F(HostileFileTest, ASymlinkToARegularSaveStillLoads) {
    const fs::path real = dir / "elsewhere.json";
    GameState saved = new_game();
    saved.settlement_name = "Linked";
    ASSERT_TRUE(write_save_file(saved, real).ok());
    fs::create_symlink(real, path);
    GameState game = new_game();
    RecordingSink sink;
    load_game(game, sink, path);
    EXPECT_EQ(sink.messages, std::vector<std::string>{"World loaded from savegame.json!"});
    EXPECT_EQ(game.settlement_name, "Linked");
}

TEST_F(HostileFileTest, SavingNeverWritesThroughOrStopsAtAStaleTemporaryName) {
    const GameState& game = shared_game();
    const std::string text = write_save_data_text(make_save_data(game));
    const fs::path victim = dir / "victim.txt";
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        std::function<void(const fs::path&)> check;
    };
    const Case cases[] = {
        {"symlink to another file",
         [&](const fs::path& tmp) {
             put(victim, "precious");
             fs::create_symlink(victim, tmp);
         },
         [&](const fs::path& tmp) {
             EXPECT_EQ(slurp(victim), "precious");
             EXPECT_TRUE(fs::is_symlink(tmp));
         }},
        {"dangling symlink", [&](const fs::path& tmp) { fs::create_symlink(dir / "nowhere", tmp); },
         [&](const fs::path&) { EXPECT_FALSE(fs::exists(dir / "nowhere")); }},
        {"directory", [](const fs::path& tmp) { fs::create_directory(tmp); },
         [](const fs::path& tmp) { EXPECT_TRUE(fs::is_empty(tmp)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
        put(path, "previous save");
        const fs::path tmp = dir / "savegame.json.tmp";
        c.make(tmp);
        const std::vector<std::string> before = entries();
        const GameSnapshot game_before(game);
        RecordingSink sink;
        save_game(game, sink, path);
        EXPECT_EQ(sink.messages, std::vector<std::string>{"World saved to savegame.json!"});
        EXPECT_EQ(slurp(path), text);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
        c.check(tmp);
        EXPECT_EQ(entries(), before);  // nothing added or left behind
        EXPECT_TRUE(GameSnapshot(game) == game_before);
    }
}

// A process id that no process has: that of a child that has exited and been reaped.
pid_t dead_pid() {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(0);
    if (pid > 0) ::waitpid(pid, nullptr, 0);
    return pid;
}

// Saves killed while writing leave temporary files beside the slot. The next save removes those
// of processes that are gone, and nothing else: not those of running processes, not names that
// only look like them, not what is no regular file, nor what a link points to.
TEST_F(HostileFileTest, SavingRemovesOnlyTheTemporaryFilesOfDeadProcesses) {
    const GameState& game = shared_game();
    const std::string dead = std::to_string(dead_pid());
    const std::string other_dead = std::to_string(dead_pid());
    ASSERT_NE(dead, "-1");
    ASSERT_NE(other_dead, "-1");
    const auto tmp = [](const std::string& pid, const std::string& rest = "-0-1f3a") {
        return "savegame.json.tmp-" + pid + rest;
    };
    const std::vector<std::string> stale = {tmp(dead), tmp(dead, "-12-0"), tmp(other_dead, "-3-abcdef0123456789")};
    const std::vector<std::string> kept = {
        tmp(std::to_string(::getpid())),   // this game, saving elsewhere
        tmp(std::to_string(::getppid())),  // another running process
        tmp("1"),
        "other.json.tmp-" + dead + "-0-1f3a",
        "xsavegame.json.tmp-" + dead + "-0-1f3a",
        "savegame.json.tmp-" + dead,
        tmp(dead, "-0"),
        tmp(dead, "-0-"),
        tmp(dead, "-0-1F3A"),
        tmp(dead, "-0-1f3g"),
        tmp(dead, "-0-1f3a.bak"),
        tmp(dead, "-0-1f3a-2"),
        tmp(dead, "-00-1f3a"),
        tmp(dead, "-0-01f3a"),
        tmp("0" + dead),
        tmp("+" + dead),
        tmp("-" + dead),
        tmp("0"),
        tmp("99999999999999999999"),
        "savegame.json.tmp",
    };
    for (const std::string& name : stale) put(dir / name, "half a save");
    for (const std::string& name : kept) put(dir / name, "not ours to remove");
    // Stale names on what is no regular file; the link points at a file outside the folder.
    const std::vector<std::string> not_regular = {tmp(dead, "-7-7"), tmp(dead, "-8-8"), tmp(dead, "-9-9")};
    fs::create_directory(dir / not_regular[0]);
    ASSERT_EQ(::mkfifo((dir / not_regular[1]).c_str(), 0644), 0);
    const fs::path link_target = dir.string() + "-link-target";
    put(link_target, "not ours to remove");
    fs::create_symlink(link_target, dir / not_regular[2]);
    put(path, "previous save");

    RecordingSink sink;
    save_game(game, sink, path);
    EXPECT_EQ(sink.messages, std::vector<std::string>{"World saved to savegame.json!"});
    std::vector<std::string> expected = kept;
    expected.insert(expected.end(), not_regular.begin(), not_regular.end());
    expected.push_back("savegame.json");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries(), expected);
    for (const std::string& name : kept) EXPECT_EQ(slurp(dir / name), "not ours to remove") << name;
    EXPECT_EQ(slurp(link_target), "not ours to remove");
    fs::remove(link_target);
}

// The save runs in a child process; as root it first becomes an unprivileged user, since
// permission bits do not stop root. Returns the status line the child saw.
std::string save_in_child_without_privileges(const GameState& game, const fs::path& path) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return "pipe failed";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipe_fds[0]);
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
        RecordingSink sink;
        save_game(game, sink, path);
        const std::string out = sink.messages.empty() ? "" : sink.messages.front();
        const ssize_t written = ::write(pipe_fds[1], out.data(), out.size());
        ::_exit(written == static_cast<ssize_t>(out.size()) ? 0 : 3);
    }
    ::close(pipe_fds[1]);
    std::string seen;
    char buf[256];
    for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;) seen.append(buf, static_cast<std::size_t>(n));
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed with status " + std::to_string(status);
    return seen;
}

TEST_F(HostileFileTest, SavingIntoAReadOnlyFolderKeepsThePreviousSave) {
    const GameState& game = shared_game();
    put(path, "previous save");
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                             fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    const GameSnapshot before(game);
    EXPECT_EQ(save_in_child_without_privileges(game, path), "Save error: Permission denied (os error 13)");
    EXPECT_EQ(slurp(path), "previous save");
    EXPECT_EQ(entries(), std::vector<std::string>{"savegame.json"});
    EXPECT_TRUE(GameSnapshot(game) == before);
}

}  // namespace
}  // namespace thornmere
