#pragma once

// Column-major 4x4 matrices as GL keeps them, built in the tests independently of the code under
// test, to work out where the frame puts a point.
#include <array>
#include <cmath>

namespace test_matrix {

using Matrix = std::array<double, 16>;

inline Matrix identity() {
    Matrix m{};
    m[0] = m[5] = m[10] = m[15] = 1.0;
    return m;
}

inline Matrix operator*(const Matrix& a, const Matrix& b) {
    Matrix m{};
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row)
            for (int k = 0; k < 4; ++k)
                m[col * 4 + row] += a[k * 4 + row] * b[col * 4 + k];
    return m;
}

inline Matrix translation(double x, double y, double z) {
    Matrix m = identity();
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

inline Matrix scaling(double s) {
    Matrix m = identity();
    m[0] = m[5] = m[10] = s;
    return m;
}

inline Matrix rotationX(double degrees) {
    const double r = degrees * M_PI / 180.0, c = std::cos(r), s = std::sin(r);
    Matrix m = identity();
    m[5] = c;
    m[6] = s;
    m[9] = -s;
    m[10] = c;
    return m;
}

inline Matrix rotationY(double degrees) {
    const double r = degrees * M_PI / 180.0, c = std::cos(r), s = std::sin(r);
    Matrix m = identity();
    m[0] = c;
    m[2] = -s;
    m[8] = s;
    m[10] = c;
    return m;
}

// gluPerspective's matrix with an aspect of 1, from its documented formula.
inline Matrix perspective(double fovyDegrees, double zNear, double zFar) {
    const double f = 1.0 / std::tan(fovyDegrees / 2.0 * M_PI / 180.0);
    Matrix m{};
    m[0] = f;
    m[5] = f;
    m[10] = (zFar + zNear) / (zNear - zFar);
    m[11] = -1.0;
    m[14] = 2.0 * zFar * zNear / (zNear - zFar);
    return m;
}

} // namespace test_matrix
