#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace thornmere {

struct ShotRequest {
    std::string path = "preview.png";
    uint32_t width = 1280;
    uint32_t height = 720;
    friend bool operator==(const ShotRequest&, const ShotRequest&) = default;
};

struct CommandLine {
    bool demo = false;
    std::optional<ShotRequest> shot;
};

// `args` is the full argument list, the program's own path first.
CommandLine parse_command_line(const std::vector<std::string>& args);

// At most one leading '+', then one or more ASCII digits, value at most 4294967295.
std::optional<uint32_t> parse_u32(std::string_view text);

// Whether the bytes are well-formed UTF-8.
bool is_valid_utf8(std::string_view text);

}  // namespace thornmere
