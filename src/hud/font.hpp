#pragma once
// The built-in 5 x 7 bitmap font and the UTF-8 reader that feeds it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace thornmere {

// Seven row masks, row 0 at the top; bit 4 (0x10) is the leftmost column.
using GlyphRows = std::array<uint8_t, 7>;

// The rows of a code point after case folding is applied by the caller; all zero for code
// points without a glyph (the space included).
const GlyphRows& glyph_rows(uint32_t code_point);

// Folds a to z to capitals by clearing bit 5; nothing else changes.
inline uint32_t fold_font_case(uint32_t c) { return (c >= 97 && c <= 122) ? (c & 0x5F) : c; }

// One step of UTF-8 decoding at text[pos]. A well-formed sequence (no overlong forms,
// surrogates or values above U+10FFFF) gives its code point and length; any other byte gives
// valid = false and length 1, so a bad byte takes one cell and decoding resumes after it.
struct Utf8Step {
    uint32_t code_point = 0;
    uint32_t length = 1;
    bool valid = false;
};
Utf8Step utf8_next(std::string_view text, size_t pos);

}  // namespace thornmere
