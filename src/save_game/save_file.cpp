#include "save_game/save_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "save_game/utf8.hpp"

namespace thornmere {

namespace {

std::string os_error_text(int err) {
    return std::generic_category().message(err) + " (os error " + std::to_string(err) + ")";
}

// Closes on every path out of a scope; close errors of a reader change nothing.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

std::filesystem::path save_path_beside(const std::optional<std::filesystem::path>& executable) {
    const std::filesystem::path name{std::string(SAVE_FILE_NAME)};
    if (!executable || executable->empty() || !executable->has_filename()) return std::filesystem::path(".") / name;
    const std::filesystem::path parent = executable->parent_path();
    if (parent.empty()) return name;
    return parent / name;
}

std::filesystem::path save_file_path() { return save_path_beside(current_executable_path()); }

IoOutcome write_file_replacing(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::path tmp = path;
    tmp += ".tmp";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return {os_error_text(errno)};

    // Every failure below leaves the previous save as it was and drops the partial copy.
    auto give_up = [&](std::string error, bool close_fd) {
        if (close_fd) ::close(fd);
        ::unlink(tmp.c_str());
        return IoOutcome{std::move(error)};
    };
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return give_up(os_error_text(errno), true);
        }
        if (n == 0) return give_up("failed to write whole buffer", true);
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) return give_up(os_error_text(errno), true);
    if (::close(fd) != 0) return give_up(os_error_text(errno), false);
    if (::rename(tmp.c_str(), path.c_str()) != 0) return give_up(os_error_text(errno), false);
    return {};
}

IoOutcome write_save_file(const GameState& game, const std::filesystem::path& path) {
    return write_file_replacing(path, write_save_data_text(make_save_data(game)));
}

FileText read_text_file(const std::filesystem::path& path) {
    FileText result;
    Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) {
        result.error = os_error_text(errno);
        return result;
    }
    std::string text;
    struct stat st {};
    if (::fstat(file.fd, &st) == 0 && st.st_size > 0) text.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(file.fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            result.error = os_error_text(errno);
            return result;
        }
        if (n == 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    if (!is_valid_utf8(text)) {
        result.error = "stream did not contain valid UTF-8";
        return result;
    }
    result.text = std::move(text);
    return result;
}

void save_game(const GameState& game, EffectSink& effects, const std::filesystem::path& path) {
    const IoOutcome outcome = write_save_file(game, path);
    if (outcome.ok())
        effects.set_status_message("World saved to savegame.json!");
    else
        effects.set_status_message("Save error: " + outcome.error);
}

void save_game(const GameState& game, EffectSink& effects) { save_game(game, effects, save_file_path()); }

void load_game(GameState& game, EffectSink& effects, const std::filesystem::path& path) {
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
    restore_saved_world(game, std::move(*data.value));
    effects.set_status_message("World loaded from savegame.json!");
}

void load_game(GameState& game, EffectSink& effects) { load_game(game, effects, save_file_path()); }

}  // namespace thornmere
