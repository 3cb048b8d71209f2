/*
 * Column-major 4x4 matrix products, matrix-vector product, determinant and inverse.
 * mat4_determinant and mat4_inverse start from the same twelve 2x2 minors. A caller inverting a
 * matrix therefore computes the determinant first, checks it, and passes it in; the inverse reuses
 * those minors for the adjugate. Every index follows the m[c * 4 + row] layout.
 */
#include "voxel_grid/mat4.hpp"

namespace thornmere {

Mat4 mat4_mul(const Mat4& a, const Mat4& b) {
    Mat4 r{};
    for (int j = 0; j < 4; ++j) {
        for (int row = 0; row < 4; ++row) {
            // a[k * 4 + row] walks along row `row` of a, and b[j * 4 + k] walks down column j of
            // b, so each entry is a row of a dotted with a column of b.
            float v = a[0 * 4 + row] * b[j * 4 + 0];
            v = v + a[1 * 4 + row] * b[j * 4 + 1];
            v = v + a[2 * 4 + row] * b[j * 4 + 2];
            v = v + a[3 * 4 + row] * b[j * 4 + 3];
            r[j * 4 + row] = v;
        }
    }
    return r;
}

Vec4 mat4_mul_vec4(const Mat4& m, Vec4 v) {
    // m[r], m[4 + r], m[8 + r] and m[12 + r] are row r of the column-major matrix, so each call is
    // that row dotted with v.
    auto row = [&](int r) { return m[r] * v.x + m[4 + r] * v.y + m[8 + r] * v.z + m[12 + r] * v.w; };
    return {row(0), row(1), row(2), row(3)};
}

namespace {
// Element (row r, column c).
inline float at(const Mat4& m, int r, int c) { return m[c * 4 + r]; }

// 2x2 sub-determinants of the bottom two rows and the top two rows (Laplace expansion).
struct Minors {
    float s0, s1, s2, s3, s4, s5, c0, c1, c2, c3, c4, c5;
};
Minors minors(const Mat4& m) {
    Minors k{};
    // The s minors pair columns of rows 0 and 1, and the c minors pair columns of rows 2 and 3. c5
    // is complementary to s0 (columns 2,3 against 0,1), c4 to s1, c3 to s2, and so on down to c0
    // with s5.
    k.s0 = at(m, 0, 0) * at(m, 1, 1) - at(m, 1, 0) * at(m, 0, 1);
    k.s1 = at(m, 0, 0) * at(m, 1, 2) - at(m, 1, 0) * at(m, 0, 2);
    k.s2 = at(m, 0, 0) * at(m, 1, 3) - at(m, 1, 0) * at(m, 0, 3);
    k.s3 = at(m, 0, 1) * at(m, 1, 2) - at(m, 1, 1) * at(m, 0, 2);
    k.s4 = at(m, 0, 1) * at(m, 1, 3) - at(m, 1, 1) * at(m, 0, 3);
    k.s5 = at(m, 0, 2) * at(m, 1, 3) - at(m, 1, 2) * at(m, 0, 3);
    k.c5 = at(m, 2, 2) * at(m, 3, 3) - at(m, 3, 2) * at(m, 2, 3);
    k.c4 = at(m, 2, 1) * at(m, 3, 3) - at(m, 3, 1) * at(m, 2, 3);
    k.c3 = at(m, 2, 1) * at(m, 3, 2) - at(m, 3, 1) * at(m, 2, 2);
    k.c2 = at(m, 2, 0) * at(m, 3, 3) - at(m, 3, 0) * at(m, 2, 3);
    k.c1 = at(m, 2, 0) * at(m, 3, 2) - at(m, 3, 0) * at(m, 2, 2);
    k.c0 = at(m, 2, 0) * at(m, 3, 1) - at(m, 3, 0) * at(m, 2, 1);
    return k;
}
}  // namespace

float mat4_determinant(const Mat4& m) {
    const Minors k = minors(m);
    // This is the Laplace expansion along the top two rows: each top-pair minor times its
    // complementary bottom-pair minor, with alternating signs. For the identity, s0 = 1 and c5 = 1
    // and every other minor is 0, giving 1.
    return k.s0 * k.c5 - k.s1 * k.c4 + k.s2 * k.c3 + k.s3 * k.c2 - k.s4 * k.c1 + k.s5 * k.c0;
}

Mat4 mat4_inverse(const Mat4& m, float determinant) {
    const Minors k = minors(m);
    float r[4][4];  // r[row][col] of the inverse
    // r[i][j] holds the cofactor of m(j, i), since the adjugate is the transposed cofactor matrix.
    // Cofactors for m's rows 0 and 1 expand a leftover row against the c minors, and those for
    // rows 2 and 3 expand against the s minors.
    r[0][0] = (at(m, 1, 1) * k.c5 - at(m, 1, 2) * k.c4 + at(m, 1, 3) * k.c3) / determinant;
    r[0][1] = (-at(m, 0, 1) * k.c5 + at(m, 0, 2) * k.c4 - at(m, 0, 3) * k.c3) / determinant;
    r[0][2] = (at(m, 3, 1) * k.s5 - at(m, 3, 2) * k.s4 + at(m, 3, 3) * k.s3) / determinant;
    r[0][3] = (-at(m, 2, 1) * k.s5 + at(m, 2, 2) * k.s4 - at(m, 2, 3) * k.s3) / determinant;
    r[1][0] = (-at(m, 1, 0) * k.c5 + at(m, 1, 2) * k.c2 - at(m, 1, 3) * k.c1) / determinant;
    r[1][1] = (at(m, 0, 0) * k.c5 - at(m, 0, 2) * k.c2 + at(m, 0, 3) * k.c1) / determinant;
    r[1][2] = (-at(m, 3, 0) * k.s5 + at(m, 3, 2) * k.s2 - at(m, 3, 3) * k.s1) / determinant;
    r[1][3] = (at(m, 2, 0) * k.s5 - at(m, 2, 2) * k.s2 + at(m, 2, 3) * k.s1) / determinant;
    r[2][0] = (at(m, 1, 0) * k.c4 - at(m, 1, 1) * k.c2 + at(m, 1, 3) * k.c0) / determinant;
    r[2][1] = (-at(m, 0, 0) * k.c4 + at(m, 0, 1) * k.c2 - at(m, 0, 3) * k.c0) / determinant;
    r[2][2] = (at(m, 3, 0) * k.s4 - at(m, 3, 1) * k.s2 + at(m, 3, 3) * k.s0) / determinant;
    r[2][3] = (-at(m, 2, 0) * k.s4 + at(m, 2, 1) * k.s2 - at(m, 2, 3) * k.s0) / determinant;
    r[3][0] = (-at(m, 1, 0) * k.c3 + at(m, 1, 1) * k.c1 - at(m, 1, 2) * k.c0) / determinant;
    r[3][1] = (at(m, 0, 0) * k.c3 - at(m, 0, 1) * k.c1 + at(m, 0, 2) * k.c0) / determinant;
    r[3][2] = (-at(m, 3, 0) * k.s3 + at(m, 3, 1) * k.s1 - at(m, 3, 2) * k.s0) / determinant;
    r[3][3] = (at(m, 2, 0) * k.s3 - at(m, 2, 1) * k.s1 + at(m, 2, 2) * k.s0) / determinant;
    Mat4 out{};
    // Copies the row-major scratch array back into column-major order.
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) out[col * 4 + row] = r[row][col];
    return out;
}

}  // namespace thornmere
