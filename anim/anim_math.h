#pragma once

// The small maths of bones and motions: column vectors (p' = M p), right-handed rotations, all in
// 32-bit floats, as the files store them.

#include <cmath>

struct Vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// A rotation as the files store it: x, y, z, w (not renormalised).
struct Quat {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;
};

// An affine transform kept as its three rows [R | t]: m[r][0..2] the rotation (or any 3x3),
// m[r][3] the translation. The fourth row is (0, 0, 0, 1).
struct Affine {
    float m[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};

    Vec3 translation() const { return {m[0][3], m[1][3], m[2][3]}; }
    Vec3 apply(const Vec3& p) const {
        return {m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3],
                m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3],
                m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]};
    }
    Vec3 rotate(const Vec3& n) const {
        return {m[0][0] * n.x + m[0][1] * n.y + m[0][2] * n.z,
                m[1][0] * n.x + m[1][1] * n.y + m[1][2] * n.z,
                m[2][0] * n.x + m[2][1] * n.y + m[2][2] * n.z};
    }
};

// Whether every entry of a is a finite number.
inline bool isFinite(const Affine& a) {
    for (const auto& row : a.m) {
        for (const float value : row) {
            if (!std::isfinite(value)) {
                return false;
            }
        }
    }
    return true;
}

// a · b.
inline Affine multiply(const Affine& a, const Affine& b) {
    Affine out;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 4; ++c) {
            float sum = a.m[r][0] * b.m[0][c] + a.m[r][1] * b.m[1][c] + a.m[r][2] * b.m[2][c];
            if (c == 3) {
                sum += a.m[r][3];
            }
            out.m[r][c] = sum;
        }
    }
    return out;
}

// The inverse of a rigid transform: the transposed rotation and -Rᵀt.
inline Affine rigidInverse(const Affine& a) {
    Affine out;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            out.m[r][c] = a.m[c][r];
        }
    }
    for (int r = 0; r < 3; ++r) {
        out.m[r][3] = -(out.m[r][0] * a.m[0][3] + out.m[r][1] * a.m[1][3] + out.m[r][2] * a.m[2][3]);
    }
    return out;
}

// The bind-pose local transform of a bone: T(t) · Ry(ry) · Rx(rx) · Rz(rz), so a point turns
// about Z first, then X, then Y, then moves by t.
Affine bindLocal(const Vec3& rotation, const Vec3& translation);

// The local transform of a motion key: T(t) · Rq, where Rq is the rotation matrix of
// (x, y, z, -w), the engine's form (the transpose of the usual matrix of q). q is used as it is,
// not renormalised.
Affine keyLocal(const Quat& q, const Vec3& translation);

// The engine's slerp: the second key's sign flipped when the two point apart (the shorter arc),
// a straight blend when they are nearly equal; not renormalised.
Quat slerp(const Quat& a, const Quat& b, float t);

inline Vec3 lerp(const Vec3& a, const Vec3& b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}
