#pragma once
// The operating-system file calls of the save slot: replacing a file through a fresh temporary
// file beside it, and reading a whole regular file of bounded size without ever blocking.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace thornmere {

// Writes `bytes` to a temporary file of a new, unique name beside `path` (created
// exclusively, never through an existing name or a symlink), syncs it and renames it over
// `path`. On failure: the error text, the previous file untouched and the temporary file gone.
// First removes the temporary files of `path` left by saves of processes that no longer run.
// More than `max_bytes` is refused with EFBIG's text before anything is touched, as
// read_regular_file refuses such a file.
std::string replace_file_contents(const std::filesystem::path& path, std::string_view bytes, uint64_t max_bytes);

// The whole content of the regular file at `path`, or the error text: a FIFO, device, socket
// or directory is refused without reading (and without waiting for a writer), and so is a file
// of more than `max_bytes`, even one that grows while it is read.
struct FileBytes {
    std::optional<std::string> bytes;
    std::string error;
};
FileBytes read_regular_file(const std::filesystem::path& path, uint64_t max_bytes);

}  // namespace thornmere
