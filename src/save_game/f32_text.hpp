#pragma once
// The f32 number text shared by the JSON writer and reader, so that the two agree by construction:
// the reader rounds a decimal to f64 and then to f32, and the writer picks the shortest text that survives exactly that path.

#include <string_view>

#include "save_game/json_writer.hpp"

namespace thornmere {

// Rounds a double to the nearest float. Magnitudes beyond the float range become infinities
// explicitly: a plain conversion of such a value is undefined behaviour in C++.
float f64_to_f32(double d);

// What the reader makes of an in-range number text with a fraction or an exponent: the
// nearest double, then the nearest float. Rounding twice can land one float away from the
// nearest float of the decimal itself, which is why the writer checks its texts through here.
float decimal_text_to_f32(std::string_view text);

// The shortest decimal digits of a finite `v` whose text in the file's notation reads back
// through decimal_text_to_f32 as exactly `v` (sign and zero included). Among texts of that
// length the one nearest to `v` is taken. Usually these are the plain shortest digits of the
// float; where the double rounding would move them, one more digit or a neighbour is used.
DecimalDigits shortest_f32_digits(float v);

}  // namespace thornmere
