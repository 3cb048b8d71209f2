#include "save_game/save_file.hpp"

#include <new>

#include "save_game/platform_file.hpp"
#include "save_game/utf8.hpp"

namespace thornmere {

const std::string SAVE_OUT_OF_MEMORY = "Save error: out of memory";
const std::string LOAD_OUT_OF_MEMORY = "Load error: out of memory";

namespace {

const std::string WORLD_SAVED = "World saved to savegame.json!";
const std::string WORLD_LOADED = "World loaded from savegame.json!";

// A sink that runs out of memory while taking the text loses it; the game's own sink then
// clears the status line instead.
void tell(EffectSink& effects, const std::string& text) noexcept {
    try {
        effects.set_status_message(text);
    } catch (const std::bad_alloc&) {
    }
}

}  // namespace

std::filesystem::path save_path_beside(const std::optional<std::filesystem::path>& executable) {
    const std::filesystem::path name{std::string(SAVE_FILE_NAME)};
    if (!executable || executable->empty() || !executable->has_filename()) return std::filesystem::path(".") / name;
    const std::filesystem::path parent = executable->parent_path();
    if (parent.empty()) return name;
    return parent / name;
}

std::filesystem::path save_file_path() { return save_path_beside(current_executable_path()); }

IoOutcome write_file_replacing(const std::filesystem::path& path, std::string_view bytes, uint64_t max_bytes) {
    return {replace_file_contents(path, bytes, max_bytes)};
}

IoOutcome write_save_file(const GameState& game, const std::filesystem::path& path, uint64_t max_bytes) {
    // Copying the summary, laying out the text and naming the temporary file all allocate.
    // Running out of memory in any of them is a failed save like a full disk: the old save is
    // only replaced by the final rename, and the game runs on.
    try {
        return write_file_replacing(path, write_save_data_text(make_save_data(game), max_bytes), max_bytes);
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
    if (outcome.ok()) {
        tell(effects, WORLD_SAVED);
        return;
    }
    try {
        tell(effects, "Save error: " + outcome.error);
    } catch (const std::bad_alloc&) {
        tell(effects, SAVE_OUT_OF_MEMORY);
    }
}

void save_game(const GameState& game, EffectSink& effects) { save_game(game, effects, save_file_path()); }

void load_game(GameState& game, EffectSink& effects, const std::filesystem::path& path) {
    // Reading, checking and rebuilding all allocate in proportion to the file; running out of
    // memory anywhere in them, or in the text telling why the load failed, is a refused load,
    // and the game is only replaced once the restored world is complete.
    try {
        FileText file = read_text_file(path);
        if (!file.text) {
            tell(effects, "Load error: " + file.error);
            return;
        }
        JsonResult<SaveData> data = read_save_data(*file.text);
        if (!data.ok()) {
            tell(effects, "Load error: " + data.error.text());
            return;
        }
        file.text.reset();  // the text is no longer needed while the world is rebuilt
        restore_saved_world(game, std::move(*data.value));
    } catch (const std::bad_alloc&) {
        tell(effects, LOAD_OUT_OF_MEMORY);
        return;
    }
    tell(effects, WORLD_LOADED);
}

void load_game(GameState& game, EffectSink& effects) { load_game(game, effects, save_file_path()); }

}  // namespace thornmere
