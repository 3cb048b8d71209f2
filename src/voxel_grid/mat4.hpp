#pragma once
// Small single-precision vector and matrix maths shared by the camera, ground picking and
// the renderer. Matrices are column-major: element (row r, column c) is m[c * 4 + r], which
// is also the layout the GPU reads.

#include <array>
#include <cmath>

namespace thornmere {

struct Vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    friend bool operator==(const Vec3&, const Vec3&) = default;
};

struct Vec4 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;
    friend bool operator==(const Vec4&, const Vec4&) = default;
};

using Mat4 = std::array<float, 16>;

inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline Vec3 operator*(float s, Vec3 a) { return {s * a.x, s * a.y, s * a.z}; }
inline float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float length(Vec3 a) { return std::sqrt(dot(a, a)); }

inline constexpr Mat4 mat4_identity() {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

// a x b. Column j of the result = a.col0 * b[j][0] + a.col1 * b[j][1] + a.col2 * b[j][2]
// + a.col3 * b[j][3], summed in that order (the order fixes the float result).
Mat4 mat4_mul(const Mat4& a, const Mat4& b);

// m x v.
Vec4 mat4_mul_vec4(const Mat4& m, Vec4 v);

float mat4_determinant(const Mat4& m);

// Adjugate divided by the given determinant (each entry divided, not multiplied by a
// reciprocal); the caller has checked it is usable.
Mat4 mat4_inverse(const Mat4& m, float determinant);

}  // namespace thornmere
