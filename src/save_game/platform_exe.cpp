// The platform call behind save_file_path; the only operating-system query of the save layer
// besides the file calls.
#include <unistd.h>

#include <string>

#include "save_game/save_file.hpp"

namespace thornmere {

std::optional<std::filesystem::path> current_executable_path() {
    std::string buf(4096, '\0');
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) return std::nullopt;
        if (static_cast<std::size_t>(n) < buf.size()) {
            buf.resize(static_cast<std::size_t>(n));
            return std::filesystem::path(buf);
        }
        buf.resize(buf.size() * 2);  // possibly truncated: try a larger buffer
    }
}

}  // namespace thornmere
