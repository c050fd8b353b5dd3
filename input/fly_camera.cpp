#include "input/fly_camera.h"

#include <algorithm>
#include <cmath>

namespace {

// The frame's fixed tilt of the view about X, in degrees.
constexpr double kViewTiltDegrees = 20.0;
// Below this the line of sight is too near the pan's plane's normal for the pan to follow it.
constexpr double kSmallestCosine = 0.1;

bool held(const KeyboardSnapshot& keys, std::uint8_t code) { return keys[code] == 0x80; }

} // namespace

bool applyFlyKeys(const KeyboardSnapshot& keys, CameraState& camera, float step) {
    const double forward = (held(keys, DIK_A) ? 1.0 : 0.0) - (held(keys, DIK_Z) ? 1.0 : 0.0);
    const double right = (held(keys, DIK_PERIOD) ? 1.0 : 0.0) - (held(keys, DIK_COMMA) ? 1.0 : 0.0);
    if ((forward == 0.0 && right == 0.0) || !std::isfinite(step)) {
        return false;
    }
    const double fast = held(keys, DIK_LSHIFT) || held(keys, DIK_RSHIFT) ? kFlyFastFactor : 1.0;
    const double distance = static_cast<double>(step) * camera.Zoom * fast;
    // The pan moves the scene in the frame turned by the view's tilt, half turn and pitch: a pan
    // of z along that frame moves it by z·sin(tilt − pitch) up and −z·cos(tilt − pitch) along the
    // eye's axis, a pan of x by −x across. The eye going forward is the scene coming nearer.
    const double angle = (kViewTiltDegrees - camera.OrbitPitch) * M_PI / 180.0;
    double cosine = std::cos(angle);
    if (std::fabs(cosine) < kSmallestCosine) {
        cosine = cosine < 0 ? -kSmallestCosine : kSmallestCosine;
    }
    const double panZ = -(forward * distance) / cosine;
    camera.PanZ = addInDouble(camera.PanZ, panZ);
    camera.CameraLift = addInDouble(camera.CameraLift, -panZ * std::sin(angle));
    camera.PanX = addInDouble(camera.PanX, right * distance);
    return true;
}

double flySpeedFor(double diagonal) {
    if (!std::isfinite(diagonal))
        return 0.01;
    return std::max(diagonal / (kFlyCrossSeconds * kFlyFastFactor), 0.01);
}

double FlyTime::step(double now, bool flying) {
    double seconds = 0.0;
    if (flying && m_flying && std::isfinite(now) && std::isfinite(m_last))
        seconds = std::clamp(now - m_last, 0.0, kLongestFlyStep);
    m_flying = flying;
    m_last = now;
    return seconds;
}

bool flyKeyHeld(const KeyboardSnapshot& keys) {
    return held(keys, DIK_A) || held(keys, DIK_Z) || held(keys, DIK_COMMA) ||
           held(keys, DIK_PERIOD);
}
