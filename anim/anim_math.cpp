/*
 * Turns rotations and positions into 3x4 local transforms and blends rotation keys. Bind-pose
 * angles and motion-key quaternions take separate routes to the same Affine layout, so later code
 * can multiply either kind alike. The functions share no state, and no result is renormalised on
 * the way.
 */
#include "anim/anim_math.h"

Affine bindLocal(const Vec3& rotation, const Vec3& translation) {
    const float cx = std::cos(rotation.x), sx = std::sin(rotation.x);
    const float cy = std::cos(rotation.y), sy = std::sin(rotation.y);
    const float cz = std::cos(rotation.z), sz = std::sin(rotation.z);
    // Ry · Rx · Rz written out.
    Affine out;
    out.m[0][0] = cy * cz + sy * sx * sz;
    out.m[0][1] = -cy * sz + sy * sx * cz;
    out.m[0][2] = sy * cx;
    out.m[1][0] = cx * sz;
    out.m[1][1] = cx * cz;
    out.m[1][2] = -sx;
    out.m[2][0] = -sy * cz + cy * sx * sz;
    out.m[2][1] = sy * sz + cy * sx * cz;
    out.m[2][2] = cy * cx;
    out.m[0][3] = translation.x;
    out.m[1][3] = translation.y;
    out.m[2][3] = translation.z;
    return out;
}

Affine keyLocal(const Quat& q, const Vec3& translation) {
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    Affine out;
    // With q = (0, 0, 0.7071, 0.7071), m[0][1] is 1 and m[1][0] is -1, so (1, 0, 0) goes to (0,
    // -1, 0): a quarter turn clockwise about Z.
    out.m[0][0] = 1 - 2 * (y * y + z * z);
    out.m[0][1] = 2 * (x * y + w * z);
    out.m[0][2] = 2 * (x * z - w * y);
    out.m[1][0] = 2 * (x * y - w * z);
    out.m[1][1] = 1 - 2 * (x * x + z * z);
    out.m[1][2] = 2 * (y * z + w * x);
    out.m[2][0] = 2 * (x * z + w * y);
    out.m[2][1] = 2 * (y * z - w * x);
    out.m[2][2] = 1 - 2 * (x * x + y * y);
    out.m[0][3] = translation.x;
    out.m[1][3] = translation.y;
    out.m[2][3] = translation.z;
    return out;
}

Quat slerp(const Quat& a, const Quat& b, float t) {
    float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    float sign = 1.0f;
    if (dot < 0.0f) {
        dot = -dot;
        sign = -1.0f;
    }
    float wa = 1.0f - t;
    float wb = t;
    // sin(angle) nears 0 as the keys meet, and dividing by it would spoil the weights. The limit
    // 1e-4 is an angle of about 0.014 radians; below it the linear weights stay.
    if (1.0f - dot > 1e-4f) {
        const float angle = std::acos(dot > 1.0f ? 1.0f : dot);
        const float s = std::sin(angle);
        wa = std::sin((1.0f - t) * angle) / s;
        wb = std::sin(t * angle) / s;
    }
    wb *= sign;
    return {wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z, wa * a.w + wb * b.w};
}
