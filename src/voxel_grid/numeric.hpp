#pragma once
// Conversions that stay defined for every input. A plain float -> int cast of a NaN or an
// out-of-range value is undefined behaviour in C++, and positions, times and origins can
// arrive from a save file unchecked, so every "truncate toward zero" goes through here.

#include <cmath>
#include <cstdint>
#include <limits>

namespace thornmere {

// Truncates toward zero, NaN -> 0, clamped to the i32 range.
inline int32_t sat_f32_to_i32(float v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0f) return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// Truncates toward zero, NaN -> 0, clamped to the u32 range.
inline uint32_t sat_f32_to_u32(float v) {
    if (std::isnan(v) || v <= 0.0f) return 0;
    if (v >= 4294967295.0f) return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(v);
}

// Truncates toward zero, NaN -> 0, clamped to [0, 255].
inline uint8_t sat_f32_to_u8(float v) {
    if (std::isnan(v) || v <= 0.0f) return 0;
    if (v >= 255.0f) return 255;
    return static_cast<uint8_t>(v);
}

// floor() then saturate: the cell a world coordinate lies in.
inline int32_t floor_to_i32(float v) { return sat_f32_to_i32(std::floor(v)); }

// Clamps a 64-bit sum back into the i32 range.
inline int32_t clamp_i64_to_i32(int64_t v) {
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// i32 addition that saturates instead of overflowing.
inline int32_t sat_add_i32(int32_t a, int32_t b) {
    return clamp_i64_to_i32(static_cast<int64_t>(a) + static_cast<int64_t>(b));
}

}  // namespace thornmere
