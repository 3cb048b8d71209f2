/*
 * Parses the program's arguments and checks UTF-8 text. parse_command_line sets the demo flag if
 * any argument is --quorvane. It reads the first --shot and up to three arguments after it as
 * path, width and height. parse_u32 reads the sizes, and a size it cannot parse falls back to its
 * default.
 */
#include "main/command_line.hpp"

namespace thornmere {

std::optional<uint32_t> parse_u32(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10u + static_cast<uint64_t>(c - '0');
        // The value is checked after each digit, so it never exceeds 4294967295 * 10 + 9 and
        // cannot wrap; "4294967296" fails at its last digit.
        if (value > 4294967295u) return std::nullopt;
    }
    return static_cast<uint32_t>(value);
}

CommandLine parse_command_line(const std::vector<std::string>& args) {
    CommandLine cl;
    for (const std::string& a : args) {
        if (a == "--quorvane") cl.demo = true;
    }
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--shot") continue;
        ShotRequest shot;
        if (i + 1 < args.size()) shot.path = args[i + 1];
        // A missing size keeps the ShotRequest default, and a bad one such as "abc" or "-5" also
        // gives 1280 or 720.
        if (i + 2 < args.size()) shot.width = parse_u32(args[i + 2]).value_or(1280u);
        if (i + 3 < args.size()) shot.height = parse_u32(args[i + 3]).value_or(720u);
        cl.shot = shot;
        break;  // a later "--shot" is an ordinary argument
    }
    return cl;
}

bool is_valid_utf8(std::string_view text) {
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t len = 0;
        uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1Fu;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0Fu;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07u;
        } else {
            return false;
        }
        if (i + len > n) return false;
        for (size_t k = 1; k < len; ++k) {
            const auto cc = static_cast<unsigned char>(text[i + k]);
            // Every continuation byte must have the form 10xxxxxx, and its low six bits are
            // appended to the code point, so E2 82 AC builds 0x20AC.
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3Fu);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not text.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        i += len;
    }
    return true;
}

}  // namespace thornmere
