#pragma once
// The one save slot, "savegame.json" beside the executable: where it lives, writing it
// without ever destroying the previous save, reading it back, and the F5 / F9 commands.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "save_game/save_data.hpp"
#include "sim/effects.hpp"
#include "sim/game_state.hpp"

namespace thornmere {

inline constexpr std::string_view SAVE_FILE_NAME = "savegame.json";

// The largest save file. The reader refuses a larger one, so the writer never writes one: a
// save is a few megabytes, and a slot F9 would refuse is as good as lost.
inline constexpr uint64_t MAX_SAVE_FILE_BYTES = uint64_t{256} << 20;

// Outcome of a file operation: empty error means success. Errors of the operating system
// read "{system text} (os error {n})".
struct IoOutcome {
    std::string error;
    bool ok() const { return error.empty(); }
};

// The full path of the running executable, when the platform can tell it.
std::optional<std::filesystem::path> current_executable_path();

// "savegame.json" in the directory of `executable`: "./savegame.json" when the executable is
// unknown or has no parent, the bare name when the executable path is a bare file name.
std::filesystem::path save_path_beside(const std::optional<std::filesystem::path>& executable);

// The save file of the running program, computed afresh on every call.
std::filesystem::path save_file_path();

// Replaces the file at `path` with `bytes` through a temporary file of a new, unique name
// beside it, created exclusively (a stale name or symlink there is never used): on any
// failure the previous file is left untouched and the temporary file is removed. More than
// `max_bytes` is refused with "File too large (os error 27)" before anything is touched.
IoOutcome write_file_replacing(const std::filesystem::path& path, std::string_view bytes,
                               uint64_t max_bytes = MAX_SAVE_FILE_BYTES);

// Builds the SaveData of `game`, lays it out and writes it to `path`. Changes nothing in game.
// Running out of memory is the failure "out of memory", a text longer than `max_bytes` is
// "File too large (os error 27)" (its layout stops there); either leaves the previous file
// untouched.
IoOutcome write_save_file(const GameState& game, const std::filesystem::path& path,
                          uint64_t max_bytes = MAX_SAVE_FILE_BYTES);

// The whole file as UTF-8 text; invalid UTF-8 is refused with "stream did not contain valid
// UTF-8". Only a regular file of at most MAX_SAVE_FILE_BYTES is read: anything else is refused
// at once ("not a regular file", "Is a directory (os error 21)", "File too large (os error 27)").
struct FileText {
    std::optional<std::string> text;
    std::string error;
};
FileText read_text_file(const std::filesystem::path& path);

// Rebuilds the world from a save: fresh terrain, the saved name, clock, stocks and kingdoms,
// every building placed finished, every villager spawned anew under its saved name and age.
void restore_saved_world(GameState& game, SaveData&& data);

// The texts of F5 and F9 that running out of memory must not silence, built when the program
// starts: passing them on allocates nothing.
extern const std::string SAVE_OUT_OF_MEMORY;  // "Save error: out of memory"
extern const std::string LOAD_OUT_OF_MEMORY;  // "Load error: out of memory"

// F5: writes the save and reports "World saved to savegame.json!" or "Save error: {}"
// ("Save error: out of memory" when the save, or the text telling how it failed, runs out of
// memory). Running out of memory once `path` is known never escapes it.
void save_game(const GameState& game, EffectSink& effects, const std::filesystem::path& path);
void save_game(const GameState& game, EffectSink& effects);

// F9: reads and checks the whole save before touching the game; reports "World loaded from
// savegame.json!" or "Load error: {}" (and then the game is exactly as before; running out of
// memory anywhere in the load is "Load error: out of memory").
void load_game(GameState& game, EffectSink& effects, const std::filesystem::path& path);
void load_game(GameState& game, EffectSink& effects);

}  // namespace thornmere
