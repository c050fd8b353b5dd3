#include "input/camera_fit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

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
// Halvings of the room across and up in which the picture is centred: passes over the points.
constexpr int kCentringSteps = 24;
// The least distance of the eye from the middle of the points, in reaches of the farthest point.
constexpr double kLeastDistance = 1.1;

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

namespace {

// The view's turns of a model point: rotX(20) rotY(180) rotX(pitch) rotY(-50 + orbit + model).
struct ViewTurn {
    double yaw;  // radians, about Y
    double tilt; // 20 - pitch, radians
    double cosYaw, sinYaw, cosTilt, sinTilt;

    ViewTurn(double yawRadians, double tiltRadians)
        : yaw(yawRadians), tilt(tiltRadians), cosYaw(std::cos(yaw)), sinYaw(std::sin(yaw)),
          cosTilt(std::cos(tilt)), sinTilt(std::sin(tilt)) {}

    void apply(double x, double y, double z, double out[3]) const {
        // The yaw about Y.
        const double x1 = cosYaw * x + sinYaw * z;
        const double z1 = -sinYaw * x + cosYaw * z;
        // rotX(pitch), then rotY(180) (x and z negated), then rotX(20): together with t = 20 -
        // pitch the eye's (x, y, z) is (-x1, y cos t + z1 sin t, y sin t - z1 cos t).
        out[0] = -x1;
        out[1] = y * cosTilt + z1 * sinTilt;
        out[2] = y * sinTilt - z1 * cosTilt;
    }
    // The model point (after the yaw is undone) whose turned coordinates are eye.
    void unapply(const double eye[3], double out[3]) const {
        const double x1 = -eye[0];
        const double y = eye[1] * cosTilt + eye[2] * sinTilt;
        const double z1 = eye[1] * sinTilt - eye[2] * cosTilt;
        out[0] = cosYaw * x1 - sinYaw * z1;
        out[1] = y;
        out[2] = sinYaw * x1 + cosYaw * z1;
    }
};

// The centring across (k = 0) or up (k = 1): halves the room [low, high] kCentringSteps times
// toward the eye e at which the least and the greatest (eye[k] - e) / (eyeZ - eye[2]) over the
// points add up to 0, each halving going the way that sum's sign says. As e grows every such
// value falls, and so does its rounded value, so each point's values within the room lie
// between those at its two ends. The least at any e in the room is at most the least of the
// values at low; a point whose value at high is above that is never the least, and the same the
// other way for the greatest. Only the points that can still be either take part in the next
// halving, and since the room only shrinks, a point left out is never needed again: every
// halving compares the very values it would over every point. Every point takes part when a
// point lies at or behind the eye, or the room is not finite.
void centre(const std::vector<double>& eyes, int k, double eyeZ, double& low, double& high) {
    const std::size_t count = eyes.size() / 3;
    bool ordered = std::isfinite(low) && std::isfinite(high) && low <= high;
    for (std::size_t i = 0; ordered && i < count; ++i)
        ordered = eyeZ - eyes[3 * i + 2] > 0.0;
    if (!ordered) {
        for (int step = 0; step < kCentringSteps; ++step) {
            const double tryEye = (low + high) / 2.0;
            double seenLow = std::numeric_limits<double>::infinity();
            double seenHigh = -seenLow;
            for (std::size_t i = 0; i < count; ++i) {
                const double* eye = &eyes[3 * i];
                const double seen = (eye[k] - tryEye) / (eyeZ - eye[2]);
                seenLow = std::min(seenLow, seen);
                seenHigh = std::max(seenHigh, seen);
            }
            if (seenLow + seenHigh > 0.0)
                low = tryEye;
            else
                high = tryEye;
        }
        return;
    }
    // Per point still taking part, in arrays of their own (the divisions of a pass run side by
    // side): its coordinate, its distance, its values at low, at high and at the eye tried.
    // Kept from one fit to the next on the thread, so that a fit takes no fresh memory.
    struct Edges {
        std::vector<double> at, distance, atLow, atHigh, atTry;
    };
    thread_local Edges edges;
    for (std::vector<double>* column :
         {&edges.at, &edges.distance, &edges.atLow, &edges.atHigh, &edges.atTry})
        column->resize(count);
    double* at = edges.at.data();
    double* distance = edges.distance.data();
    double* atLow = edges.atLow.data();
    double* atHigh = edges.atHigh.data();
    double* atTry = edges.atTry.data();
    for (std::size_t i = 0; i < count; ++i) {
        at[i] = eyes[3 * i + static_cast<std::size_t>(k)];
        distance[i] = eyeZ - eyes[3 * i + 2];
    }
    for (std::size_t i = 0; i < count; ++i) {
        atLow[i] = (at[i] - low) / distance[i];
        atHigh[i] = (at[i] - high) / distance[i];
    }
    std::size_t left = count;
    const auto keepPossibleEdges = [&] {
        double leastAtLow = std::numeric_limits<double>::infinity();
        double greatestAtHigh = -leastAtLow;
        for (std::size_t i = 0; i < left; ++i) {
            leastAtLow = std::min(leastAtLow, atLow[i]);
            greatestAtHigh = std::max(greatestAtHigh, atHigh[i]);
        }
        std::size_t kept = 0;
        for (std::size_t i = 0; i < left; ++i) {
            if (atHigh[i] > leastAtLow && atLow[i] < greatestAtHigh)
                continue;
            at[kept] = at[i];
            distance[kept] = distance[i];
            atLow[kept] = atLow[i];
            atHigh[kept] = atHigh[i];
            ++kept;
        }
        left = kept;
    };
    keepPossibleEdges();
    for (int step = 0; step < kCentringSteps; ++step) {
        const double tryEye = (low + high) / 2.0;
        for (std::size_t i = 0; i < left; ++i)
            atTry[i] = (at[i] - tryEye) / distance[i];
        double seenLow = std::numeric_limits<double>::infinity();
        double seenHigh = -seenLow;
        for (std::size_t i = 0; i < left; ++i) {
            seenLow = std::min(seenLow, atTry[i]);
            seenHigh = std::max(seenHigh, atTry[i]);
        }
        const bool raise = seenLow + seenHigh > 0.0;
        if (raise)
            low = tryEye;
        else
            high = tryEye;
        std::copy(atTry, atTry + left, raise ? atLow : atHigh);
        keepPossibleEdges();
    }
}

} // namespace

bool fitCameraToPoints(CameraState& camera, const float* xyz, std::size_t count,
                       double fieldOfViewDegrees, int panelWidth, int panelHeight) {
    const float pitch = static_cast<float>(pitchOffTheUpAxis(camera.OrbitPitch));
    const ViewTurn turn((kSceneYaw + camera.OrbitYaw + camera.ModelYaw) * kDegrees,
                        (kViewTilt - pitch) * kDegrees);

    const double fieldOfView =
        std::clamp(std::isfinite(fieldOfViewDegrees) ? fieldOfViewDegrees : 85.0, kFieldOfViewMin,
                   kFieldOfViewMax);
    const double reach = kFitMargin * std::tan(fieldOfView / 2.0 * kDegrees);

    // In the view's axes (x across, y up, z toward the eye) an eye at (ex, ey, ez) sees a point
    // (x, y, z) at (x - ex) / (ez - z) across; it lies inside the reach when
    // x + reach z - reach ez <= ex <= x - reach z + reach ez, and likewise up. The nearest eye
    // that leaves room for some ex is ez = (max(x + reach z) - min(x - reach z)) / (2 reach),
    // with ex the middle of its room; the same up; the larger ez of the two wins. One pass turns
    // every point into the view once, keeps it, and gathers every extreme this needs; the passes
    // after it work on the turned points.
    const double infinity = std::numeric_limits<double>::infinity();
    double most[3] = {-infinity, -infinity, -infinity}; // max of x + reach z, y + reach z, z
    double least[3] = {infinity, infinity, infinity};   // min of x - reach z, y - reach z, z
    double low[2] = {infinity, infinity};
    double high[2] = {-infinity, -infinity};
    // The turned points, kept from one fit to the next on the thread (no fresh memory a fit).
    thread_local std::vector<double> eyes;
    eyes.resize(3 * count);
    std::size_t turned = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const float x = xyz[3 * i];
        const float y = xyz[3 * i + 1];
        const float z = xyz[3 * i + 2];
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
            continue;
        double* eye = &eyes[3 * turned++];
        turn.apply(x, y, z, eye);
        const double up[3] = {eye[0] + reach * eye[2], eye[1] + reach * eye[2], eye[2]};
        const double down[3] = {eye[0] - reach * eye[2], eye[1] - reach * eye[2], eye[2]};
        for (int k = 0; k < 3; ++k) {
            most[k] = std::max(most[k], up[k]);
            least[k] = std::min(least[k], down[k]);
        }
        for (int k = 0; k < 2; ++k) {
            low[k] = std::min(low[k], eye[k]);
            high[k] = std::max(high[k], eye[k]);
        }
    }
    if (turned == 0)
        return false;
    eyes.resize(3 * turned);
    const double extent =
        std::max({high[0] - low[0], high[1] - low[1], most[2] - least[2]});
    // The eye stays in front of the nearest point by a hundredth of the points' extent.
    double eyeZ = std::max({(most[0] - least[0]) / (2.0 * reach),
                            (most[1] - least[1]) / (2.0 * reach), most[2] + extent / 100.0});
    // Never nearer to the middle of the points than kLeastDistance times the farthest point's
    // distance from it: a long model seen along its length would otherwise be framed from right
    // in front of its near end, that end filling the picture.
    const double middleZ = most[2] / 2.0 + least[2] / 2.0;
    const double boxMiddle[2] = {low[0] / 2.0 + high[0] / 2.0, low[1] / 2.0 + high[1] / 2.0};
    double farthest = 0.0;
    for (std::size_t i = 0; i < turned; ++i) {
        const double* eye = &eyes[3 * i];
        const double d[3] = {eye[0] - boxMiddle[0], eye[1] - boxMiddle[1], eye[2] - middleZ};
        farthest = std::max(farthest, d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    }
    eyeZ = std::max(eyeZ, middleZ + kLeastDistance * std::sqrt(farthest));
    // Across and up, the eye stands where the picture's two edges lie equally far from the
    // middle: the sum of the least and the greatest (x - ex) / (ez - z) falls as ex grows, and is
    // halved toward 0 within the room the reach leaves (on the tight axis that room is a point).
    double lowEye[2] = {most[0] - reach * eyeZ, most[1] - reach * eyeZ};
    double highEye[2] = {least[0] + reach * eyeZ, least[1] + reach * eyeZ};
    for (int k = 0; k < 2; ++k)
        if (highEye[k] < lowEye[k])
            lowEye[k] = highEye[k] = (lowEye[k] + highEye[k]) / 2.0;
    for (int k = 0; k < 2; ++k)
        centre(eyes, k, eyeZ, lowEye[k], highEye[k]);
    // The point the view is aimed at: across and up where the eye stands, along the view in the
    // middle of the points.
    const double middleEye[3] = {(lowEye[0] + highEye[0]) / 2.0, (lowEye[1] + highEye[1]) / 2.0,
                                 middleZ};
    const double needed = eyeZ - middleEye[2];

    double zoom = kDefaultZoom;
    double depth = kViewingDistance;
    if (extent > 0.0 && needed > 0.0) {
        zoom = kViewingDistance / needed;
        if (zoom > kFitZoomMax) {
            zoom = kFitZoomMax;
            depth = std::max(zoom * needed, kNearestDepth);
        }
    }
    double centre[3];
    turn.unapply(middleEye, centre);

    // The frame scales by the float, so the pan is worked out from the float too.
    const float zoomValue = static_cast<float>(zoom);
    // The centre turned by every yaw the model is drawn with and scaled: where it stands in the
    // frame's pan space before the pan is added.
    const double yaw = turn.yaw;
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
    const double t = turn.tilt;
    const double along = scaled[1];
    const double across = (along * std::sin(t) + offsetZ - kViewingDistance + depth) / std::cos(t);

    camera.Zoom = zoomValue;
    camera.OrbitPitch = pitch;
    camera.PanX = static_cast<float>(offsetX - scaled[0]);
    camera.PanZ = static_cast<float>(across - scaled[2]);
    camera.CameraLift = static_cast<float>(-(along * std::cos(t) + across * std::sin(t)));
    return true;
}

bool fitCameraToPoints(CameraState& camera, const FitPoints& points, double fieldOfViewDegrees,
                       int panelWidth, int panelHeight) {
    std::vector<float> xyz;
    points([&xyz](float x, float y, float z) {
        xyz.push_back(x);
        xyz.push_back(y);
        xyz.push_back(z);
    });
    return fitCameraToPoints(camera, xyz.data(), xyz.size() / 3, fieldOfViewDegrees, panelWidth,
                             panelHeight);
}

bool fitCameraToBounds(CameraState& camera, const float min[3], const float max[3],
                       double fieldOfViewDegrees, int panelWidth, int panelHeight) {
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(min[i]) || !std::isfinite(max[i]) || min[i] > max[i])
            return false;
    const FitPoints corners = [&](const std::function<void(float, float, float)>& visit) {
        for (int corner = 0; corner < 8; ++corner)
            visit(corner & 1 ? max[0] : min[0], corner & 2 ? max[1] : min[1],
                  corner & 4 ? max[2] : min[2]);
    };
    return fitCameraToPoints(camera, corners, fieldOfViewDegrees, panelWidth, panelHeight);
}
