#include "save_game/f32_text.hpp"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace thornmere {

float f64_to_f32(double d) {
    // Halfway between FLT_MAX and 2^128: from here on, rounding to nearest gives infinity.
    constexpr double overflow_threshold = 0x1.ffffffp127;
    if (d >= overflow_threshold) return std::numeric_limits<float>::infinity();
    if (d <= -overflow_threshold) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(d);
}

float decimal_text_to_f32(std::string_view text) {
    double value = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return f64_to_f32(value);
}

namespace {

constexpr int MAX_F32_DIGITS = 9;  // nine significant digits always pin a float, even rounded twice

bool same_bits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

// Whether the text the writer would lay out for `d` reads back as `magnitude` (d is unsigned).
bool survives(const DecimalDigits& d, float magnitude) {
    std::string text;
    text.reserve(48);
    append_f32_notation(text, d);
    return same_bits(decimal_text_to_f32(text), magnitude);
}

void strip_trailing_zeros(DecimalDigits& d) {
    while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
}

// The exact decimal expansion of a float (finite as a double: at most 112 significant digits).
DecimalDigits exact_digits(float magnitude) {
    char buf[160];
    const auto res = std::to_chars(buf, buf + sizeof buf, static_cast<double>(magnitude), std::chars_format::scientific, 120);
    const std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
    DecimalDigits d;
    const std::size_t e_at = sci.find('e');
    for (char c : sci.substr(0, e_at))
        if (c != '.') d.digits += c;
    const std::string_view exp_text = sci.substr(e_at + 1);
    const std::size_t skip = exp_text.front() == '+' ? 1 : 0;
    std::from_chars(exp_text.data() + skip, exp_text.data() + exp_text.size(), d.exp);
    return d;
}

// The k-digit decimal just above `t` (same exponent unless the carry adds a digit).
DecimalDigits next_up(DecimalDigits t) {
    std::size_t i = t.digits.size();
    while (i > 0 && t.digits[i - 1] == '9') t.digits[--i] = '0';
    if (i == 0) {
        t.digits.insert(t.digits.begin(), '1');
        t.digits.pop_back();
        t.exp += 1;
    } else {
        t.digits[i - 1] += 1;
    }
    return t;
}

// Slow path: the texts that survive the reader form one run of decimals around the value, so
// at each length only the two neighbours of the value (rounded down and up) can be the first
// survivors; the nearer is tried first, the one with the even last digit on a tie.
DecimalDigits search_shortest(float magnitude, std::size_t first_length) {
    const DecimalDigits exact = exact_digits(magnitude);
    for (std::size_t k = std::max<std::size_t>(first_length, 1); k <= MAX_F32_DIGITS; ++k) {
        DecimalDigits down;
        down.digits = exact.digits.substr(0, k);
        down.exp = exact.exp;
        const std::string_view tail = std::string_view(exact.digits).substr(k);
        const bool inexact = tail.find_first_not_of('0') != std::string_view::npos;
        DecimalDigits candidates[2] = {down, down};
        std::size_t count = 1;
        if (inexact) {
            const DecimalDigits up = next_up(down);
            // tail against one half of a unit in the k-th digit
            int order = tail.front() < '5' ? -1 : tail.front() > '5' ? 1 : 0;
            if (order == 0 && tail.substr(1).find_first_not_of('0') != std::string_view::npos) order = 1;
            const bool down_first = order < 0 || (order == 0 && (down.digits.back() - '0') % 2 == 0);
            candidates[0] = down_first ? down : up;
            candidates[1] = down_first ? up : down;
            count = 2;
        }
        for (std::size_t c = 0; c < count; ++c) {
            DecimalDigits d = candidates[c];
            strip_trailing_zeros(d);
            if (survives(d, magnitude)) return d;
        }
    }
    // Never reached for a finite float; the double's own shortest digits read back exactly.
    return shortest_digits(static_cast<double>(magnitude));
}

}  // namespace

DecimalDigits shortest_f32_digits(float v) {
    DecimalDigits direct = shortest_digits(v);
    if (v == 0.0f || !std::isfinite(v)) return direct;
    const bool negative = direct.negative;
    direct.negative = false;
    const float magnitude = std::fabs(v);

    // The doubles that the reader turns into `magnitude` run from a to b. Every decimal in the
    // reading range of a double strictly between them lies inside the float's own rounding
    // range, so no text shorter than the float's shortest digits reads back there; a shorter
    // one can only read back through a or b, and their shortest digits show it.
    constexpr float inf = std::numeric_limits<float>::infinity();
    const float above = std::nextafter(magnitude, inf);
    const double mid_above = std::isinf(above) ? 0x1.ffffffp127
                                               : (static_cast<double>(magnitude) + static_cast<double>(above)) * 0.5;
    const double b = same_bits(f64_to_f32(mid_above), magnitude) ? mid_above : std::nextafter(mid_above, 0.0);
    const float below = std::nextafter(magnitude, 0.0f);
    const double mid_below = (static_cast<double>(magnitude) + static_cast<double>(below)) * 0.5;
    const double a = same_bits(f64_to_f32(mid_below), magnitude) ? mid_below
                                                                 : std::nextafter(mid_below, static_cast<double>(inf));
    const std::size_t edge_length = std::min(shortest_digits(a).digits.size(), shortest_digits(b).digits.size());

    DecimalDigits result;
    if (direct.digits.size() <= edge_length && survives(direct, magnitude))
        result = std::move(direct);
    else
        result = search_shortest(magnitude, std::min(edge_length, direct.digits.size()));
    result.negative = negative;
    return result;
}

}  // namespace thornmere
