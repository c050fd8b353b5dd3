#include "input/camera_fit.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kDegrees = M_PI / 180.0;
constexpr double kViewingDistance = 8.0; // the frame's fixed step back from the scene
constexpr double kViewTilt = 20.0;       // the frame's fixed tilt about X, degrees
constexpr double kSceneYaw = -50.0;      // the frame's fixed yaw of the scene, degrees
constexpr double kDefaultZoom = 1.5;
constexpr double kNearestDepth = 0.1;
constexpr double kFieldOfViewMin = 1.0;
constexpr double kFieldOfViewMax = 178.0;
// How near the view axis may come to the model's up axis before the pitch is moved, degrees.
constexpr double kSteepest = 3.0;

// The pitch moved off the two angles at which the view looks straight along the model's up axis
// (20 - pitch at 90 or 270 degrees), by the least amount that leaves kSteepest degrees.
double pitchOffTheUpAxis(double pitch) {
    const double tilt = std::fmod(std::fmod(kViewTilt - pitch, 360.0) + 360.0, 360.0);
    for (const double straight : {90.0, 270.0}) {
        const double off = tilt - straight;
        if (std::fabs(off) < kSteepest) {
            const double moved = straight + (off < 0.0 ? -kSteepest : kSteepest);
            return pitch - (moved - tilt);
        }
    }
    return pitch;
}

} // namespace

bool fitCameraToBounds(CameraState& camera, const float min[3], const float max[3],
                       double fieldOfViewDegrees, int panelWidth, int panelHeight) {
    double centre[3];
    double half[3];
    for (int i = 0; i < 3; ++i) {
        if (!std::isfinite(min[i]) || !std::isfinite(max[i]) || min[i] > max[i])
            return false;
        // Halved first: the sum of two large floats could leave the float range, not a double's.
        centre[i] = static_cast<double>(min[i]) / 2.0 + static_cast<double>(max[i]) / 2.0;
        half[i] = static_cast<double>(max[i]) / 2.0 - static_cast<double>(min[i]) / 2.0;
    }
    const double radius = std::sqrt(half[0] * half[0] + half[1] * half[1] + half[2] * half[2]);

    const double fieldOfView =
        std::clamp(std::isfinite(fieldOfViewDegrees) ? fieldOfViewDegrees : 85.0, kFieldOfViewMin,
                   kFieldOfViewMax);
    // A sphere of radius R at distance d is seen under the half-angle a with R = d sin a; its
    // outline then spans tan a / tan(fov / 2) of the panel's half-width.
    const double reach = std::sin(std::atan(kFitMargin * std::tan(fieldOfView / 2.0 * kDegrees)));
    double zoom = kDefaultZoom;
    double depth = kViewingDistance;
    if (radius > 0.0) {
        zoom = kViewingDistance * reach / radius;
        if (zoom > kFitZoomMax) {
            zoom = kFitZoomMax;
            depth = std::max(zoom * radius / reach, kNearestDepth);
        }
    }
    // The frame scales by the float, so the pan is worked out from the float too.
    const float zoomValue = static_cast<float>(zoom);
    const float pitch = static_cast<float>(pitchOffTheUpAxis(camera.OrbitPitch));

    // The centre turned by every yaw the model is drawn with and scaled: where it stands in the
    // frame's pan space before the pan is added.
    const double yaw = (kSceneYaw + camera.OrbitYaw + camera.ModelYaw) * kDegrees;
    const double scaled[3] = {
        zoomValue * (std::cos(yaw) * centre[0] + std::sin(yaw) * centre[2]),
        zoomValue * centre[1],
        zoomValue * (-std::sin(yaw) * centre[0] + std::cos(yaw) * centre[2]),
    };
    // The frame's small offsets for the panel's size, as the frame rounds them.
    const double offsetX = panelWidth > 0 ? static_cast<float>(4.42 / panelWidth) : 0.0;
    const double offsetZ = panelHeight > 0 ? static_cast<float>(-(3.314 / panelHeight)) : 0.0;
    // The view turns a pan-space point w into the eye as translate(offsetX, lift, offsetZ - 8)
    // rotX(20) rotY(180) rotX(pitch) w. Its eye X is offsetX - w.x; with t = 20 - pitch, its eye
    // Y is w.y cos t + w.z sin t + lift and its eye Z is w.y sin t - w.z cos t + offsetZ - 8. The
    // centre goes to (0, 0, -depth): w.x from the eye X, w.z from the eye Z, then the lift from
    // the eye Y.
    const double t = (kViewTilt - pitch) * kDegrees;
    const double along = scaled[1];
    const double across = (along * std::sin(t) + offsetZ - kViewingDistance + depth) / std::cos(t);

    camera.Zoom = zoomValue;
    camera.OrbitPitch = pitch;
    camera.PanX = static_cast<float>(offsetX - scaled[0]);
    camera.PanZ = static_cast<float>(across - scaled[2]);
    camera.CameraLift = static_cast<float>(-(along * std::cos(t) + across * std::sin(t)));
    return true;
}
