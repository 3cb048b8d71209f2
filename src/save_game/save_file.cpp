#include "save_game/save_file.hpp"

#include <new>

#include "save_game/platform_file.hpp"
#include "save_game/utf8.hpp"

namespace thornmere {

std::filesystem::path save_path_beside(const std::optional<std::filesystem::path>& executable) {
    const std::filesystem::path name{std::string(SAVE_FILE_NAME)};
    if (!executable || executable->empty() || !executable->has_filename()) return std::filesystem::path(".") / name;
    const std::filesystem::path parent = executable->parent_path();
    if (parent.empty()) return name;
    return parent / name;
}

std::filesystem::path save_file_path() { return save_path_beside(current_executable_path()); }

IoOutcome write_file_replacing(const std::filesystem::path& path, std::string_view bytes) {
    return {replace_file_contents(path, bytes)};
}

IoOutcome write_save_file(const GameState& game, const std::filesystem::path& path) {
    // Copying the summary, laying out the text and naming the temporary file all allocate.
    // Running out of memory in any of them is a failed save like a full disk: the old save is
    // only replaced by the final rename, and the game runs on.
    try {
        return write_file_replacing(path, write_save_data_text(make_save_data(game)));
    } catch (const std::bad_alloc&) {
        return {"out of memory"};  // short enough to need no allocation of its own
    }
}

FileText read_text_file(const std::filesystem::path& path) {
    FileText result;
    FileBytes file = read_regular_file(path, MAX_SAVE_FILE_BYTES);
    if (!file.bytes) {
        result.error = std::move(file.error);
        return result;
    }
    if (!is_valid_utf8(*file.bytes)) {
        result.error = "stream did not contain valid UTF-8";
        return result;
    }
    result.text = std::move(file.bytes);
    return result;
}

void save_game(const GameState& game, EffectSink& effects, const std::filesystem::path& path) {
    const IoOutcome outcome = write_save_file(game, path);
    // Telling the outcome allocates as well. When even that runs out of memory the message is
    // lost, but the save slot is already in its final state and the game runs on.
    try {
        if (outcome.ok())
            effects.set_status_message("World saved to savegame.json!");
        else
            effects.set_status_message("Save error: " + outcome.error);
    } catch (const std::bad_alloc&) {
    }
}

void save_game(const GameState& game, EffectSink& effects) { save_game(game, effects, save_file_path()); }

void load_game(GameState& game, EffectSink& effects, const std::filesystem::path& path) {
    // Reading, checking and rebuilding all allocate in proportion to the file; running out of
    // memory anywhere in them is a refused load, and the game is only replaced once the
    // restored world is complete.
    try {
        FileText file = read_text_file(path);
        if (!file.text) {
            effects.set_status_message("Load error: " + file.error);
            return;
        }
        JsonResult<SaveData> data = read_save_data(*file.text);
        if (!data.ok()) {
            effects.set_status_message("Load error: " + data.error.text());
            return;
        }
        file.text.reset();  // the text is no longer needed while the world is rebuilt
        restore_saved_world(game, std::move(*data.value));
    } catch (const std::bad_alloc&) {
        effects.set_status_message("Load error: out of memory");
        return;
    }
    // The world is already restored; running out of memory while telling so only loses the
    // message, as on the save side.
    try {
        effects.set_status_message("World loaded from savegame.json!");
    } catch (const std::bad_alloc&) {
    }
}

void load_game(GameState& game, EffectSink& effects) { load_game(game, effects, save_file_path()); }

}  // namespace thornmere
