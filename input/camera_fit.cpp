#include "input/camera_fit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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

// The points turned into the view, one array per axis, and what the passes over them keep: kept
// from one fit to the next on the thread, so that a fit takes no fresh memory.
struct FitArrays {
    std::vector<double> x, y, z; // the turned points
    std::vector<double> inverse; // 1 / (eyeZ - z) of each, for the centring's first narrowing
    std::vector<float> finite;   // the finite points, when some are not
    // The centring's points that can still lie on an edge: coordinate, distance, values at the
    // room's low and high ends and at the eye tried.
    std::vector<double> at, distance, atLow, atHigh, atTry;
    std::vector<std::uint32_t> left; // the centring's points still taking part, by place
};

FitArrays& fitArrays() {
    thread_local FitArrays arrays;
    return arrays;
}

// Makes a column hold at least count values (never shrinking it, so that it is not filled again).
double* column(std::vector<double>& values, std::size_t count) {
    if (values.size() < count)
        values.resize(count);
    return values.data();
}

// The extremes the fit needs of the turned points. Each is the value of std::max / std::min
// taken over the points in order: a pass that takes them in another order finds the same value,
// except that a 0 may come out with the other sign; a 0 is taken again in order.
struct Extremes {
    double most[3];  // max of x + reach z, y + reach z, z
    double least[3]; // min of x - reach z, y - reach z, z
    double low[2];   // min of x, y
    double high[2];  // max of x, y
};

// The extreme of value(i) over count points in order, as std::max (greatest) or std::min folds it.
template <typename Value>
double inOrder(std::size_t count, bool greatest, const Value& value) {
    double extreme = greatest ? -std::numeric_limits<double>::infinity()
                              : std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < count; ++i)
        extreme = greatest ? std::max(extreme, value(i)) : std::min(extreme, value(i));
    return extreme;
}

// Turns count points into the view (x, y, z of each into the three columns) and gathers their
// extremes. The arithmetic of each point is the scalar one, two points at a time. False, and the
// extremes not worked out, when some point is not finite (a finite point turns into finite
// values, far from the largest double, and their sum over every point stays finite).
bool turnPoints(const ViewTurn& turn, double reach, const float* xyz, std::size_t count,
                double* outX, double* outY, double* outZ, Extremes& found) {
    const double infinity = std::numeric_limits<double>::infinity();
    std::size_t i = 0;
#ifdef __SSE2__
    const __m128d cosYaw = _mm_set1_pd(turn.cosYaw), sinYaw = _mm_set1_pd(turn.sinYaw);
    const __m128d minusSinYaw = _mm_set1_pd(-turn.sinYaw);
    const __m128d cosTilt = _mm_set1_pd(turn.cosTilt), sinTilt = _mm_set1_pd(turn.sinTilt);
    const __m128d reachV = _mm_set1_pd(reach);
    const __m128d sign = _mm_set1_pd(-0.0);
    __m128d sum = _mm_setzero_pd();
    __m128d most0 = _mm_set1_pd(-infinity), most1 = most0, most2 = most0, high0 = most0,
            high1 = most0;
    __m128d least0 = _mm_set1_pd(infinity), least1 = least0, least2 = least0, low0 = least0,
            low1 = least0;
    for (; i + 2 <= count; i += 2) {
        const float* p = xyz + 3 * i;
        const __m128d x = _mm_set_pd(p[3], p[0]);
        const __m128d y = _mm_set_pd(p[4], p[1]);
        const __m128d z = _mm_set_pd(p[5], p[2]);
        const __m128d x1 = _mm_add_pd(_mm_mul_pd(cosYaw, x), _mm_mul_pd(sinYaw, z));
        const __m128d z1 = _mm_add_pd(_mm_mul_pd(minusSinYaw, x), _mm_mul_pd(cosYaw, z));
        const __m128d ex = _mm_xor_pd(x1, sign);
        const __m128d ey = _mm_add_pd(_mm_mul_pd(y, cosTilt), _mm_mul_pd(z1, sinTilt));
        const __m128d ez = _mm_sub_pd(_mm_mul_pd(y, sinTilt), _mm_mul_pd(z1, cosTilt));
        _mm_storeu_pd(outX + i, ex);
        _mm_storeu_pd(outY + i, ey);
        _mm_storeu_pd(outZ + i, ez);
        sum = _mm_add_pd(sum, _mm_add_pd(_mm_add_pd(ex, ey), ez));
        const __m128d reachZ = _mm_mul_pd(reachV, ez);
        // _mm_max_pd(v, m) is std::max(m, v) lane by lane, and the same for the least.
        most0 = _mm_max_pd(_mm_add_pd(ex, reachZ), most0);
        most1 = _mm_max_pd(_mm_add_pd(ey, reachZ), most1);
        most2 = _mm_max_pd(ez, most2);
        least0 = _mm_min_pd(_mm_sub_pd(ex, reachZ), least0);
        least1 = _mm_min_pd(_mm_sub_pd(ey, reachZ), least1);
        least2 = _mm_min_pd(ez, least2);
        low0 = _mm_min_pd(ex, low0);
        low1 = _mm_min_pd(ey, low1);
        high0 = _mm_max_pd(ex, high0);
        high1 = _mm_max_pd(ey, high1);
    }
    double sums[2];
    _mm_storeu_pd(sums, sum);
    if (!std::isfinite(sums[0] + sums[1]))
        return false;
    const auto greatest = [](__m128d v) {
        double lanes[2];
        _mm_storeu_pd(lanes, v);
        return std::max(lanes[0], lanes[1]);
    };
    const auto least = [](__m128d v) {
        double lanes[2];
        _mm_storeu_pd(lanes, v);
        return std::min(lanes[0], lanes[1]);
    };
    found = {{greatest(most0), greatest(most1), greatest(most2)},
             {least(least0), least(least1), least(least2)},
             {least(low0), least(low1)},
             {greatest(high0), greatest(high1)}};
#else
    found = {{-infinity, -infinity, -infinity},
             {infinity, infinity, infinity},
             {infinity, infinity},
             {-infinity, -infinity}};
#endif
    for (; i < count; ++i) {
        const float* p = xyz + 3 * i;
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]))
            return false;
        double eye[3];
        turn.apply(p[0], p[1], p[2], eye);
        outX[i] = eye[0];
        outY[i] = eye[1];
        outZ[i] = eye[2];
        const double up[3] = {eye[0] + reach * eye[2], eye[1] + reach * eye[2], eye[2]};
        const double down[3] = {eye[0] - reach * eye[2], eye[1] - reach * eye[2], eye[2]};
        for (int k = 0; k < 3; ++k) {
            found.most[k] = std::max(found.most[k], up[k]);
            found.least[k] = std::min(found.least[k], down[k]);
        }
        for (int k = 0; k < 2; ++k) {
            found.low[k] = std::min(found.low[k], eye[k]);
            found.high[k] = std::max(found.high[k], eye[k]);
        }
    }
    // A 0 may carry the other sign than the fold in order gives it: taken again in order.
    const double* columns[2] = {outX, outY};
    for (int k = 0; k < 2; ++k) {
        const double* e = columns[k];
        if (found.most[k] == 0.0)
            found.most[k] = inOrder(count, true, [&](std::size_t j) { return e[j] + reach * outZ[j]; });
        if (found.least[k] == 0.0)
            found.least[k] = inOrder(count, false, [&](std::size_t j) { return e[j] - reach * outZ[j]; });
        if (found.low[k] == 0.0)
            found.low[k] = inOrder(count, false, [&](std::size_t j) { return e[j]; });
        if (found.high[k] == 0.0)
            found.high[k] = inOrder(count, true, [&](std::size_t j) { return e[j]; });
    }
    if (found.most[2] == 0.0)
        found.most[2] = inOrder(count, true, [&](std::size_t j) { return outZ[j]; });
    if (found.least[2] == 0.0)
        found.least[2] = inOrder(count, false, [&](std::size_t j) { return outZ[j]; });
    return true;
}

// The greatest squared distance of the turned points from middle. Every square is +0 or more, so
// the order in which they are compared does not matter.
double farthestSquared(const double* x, const double* y, const double* z, std::size_t count,
                       const double middle[3]) {
    double farthest = 0.0;
    std::size_t i = 0;
#ifdef __SSE2__
    const __m128d m0 = _mm_set1_pd(middle[0]), m1 = _mm_set1_pd(middle[1]),
                  m2 = _mm_set1_pd(middle[2]);
    __m128d most = _mm_setzero_pd();
    for (; i + 2 <= count; i += 2) {
        const __m128d d0 = _mm_sub_pd(_mm_loadu_pd(x + i), m0);
        const __m128d d1 = _mm_sub_pd(_mm_loadu_pd(y + i), m1);
        const __m128d d2 = _mm_sub_pd(_mm_loadu_pd(z + i), m2);
        const __m128d squared =
            _mm_add_pd(_mm_add_pd(_mm_mul_pd(d0, d0), _mm_mul_pd(d1, d1)), _mm_mul_pd(d2, d2));
        most = _mm_max_pd(squared, most);
    }
    double lanes[2];
    _mm_storeu_pd(lanes, most);
    farthest = std::max(lanes[0], lanes[1]);
#endif
    for (; i < count; ++i) {
        const double d[3] = {x[i] - middle[0], y[i] - middle[1], z[i] - middle[2]};
        farthest = std::max(farthest, d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    }
    return farthest;
}

// The centring across (k = 0) or up (k = 1): halves the room [low, high] kCentringSteps times
// toward the eye e at which the least and the greatest (at - e) / (eyeZ - z) over the points add
// up to 0, each halving going the way that sum's sign says. Every point takes part when a point
// lies at or behind the eye, or the room is not finite.
void centreOverAll(const double* at, const double* z, std::size_t count, double eyeZ,
                   double& low, double& high) {
    for (int step = 0; step < kCentringSteps; ++step) {
        const double tryEye = (low + high) / 2.0;
        double seenLow = std::numeric_limits<double>::infinity();
        double seenHigh = -seenLow;
        for (std::size_t i = 0; i < count; ++i) {
            const double seen = (at[i] - tryEye) / (eyeZ - z[i]);
            seenLow = std::min(seenLow, seen);
            seenHigh = std::max(seenHigh, seen);
        }
        if (seenLow + seenHigh > 0.0)
            low = tryEye;
        else
            high = tryEye;
    }
}

// The product and the inverse round twice and the division once, each by 2^-53 of the value at
// most, or by less than 2^-1074 below the normal range: the divided value lies far within kNear of
// the product's size, plus kNearTiny, of the product. nearAbove and nearBelow step that far up and
// down; two such steps from a product bound any value whose product lies beyond them (the second
// step covers the first product's own distance from its value).
constexpr double kNear = 1e-12;
constexpr double kNearTiny = 1e-300;
double nearAbove(double value) {
    return value + (std::fabs(value) * kNear + kNearTiny);
}
double nearBelow(double value) {
    return value - (std::fabs(value) * kNear + kNearTiny);
}

// The least product at low and the greatest at high of centre.
struct ProductBounds {
    double leastAtLow = std::numeric_limits<double>::infinity();
    double greatestAtHigh = -std::numeric_limits<double>::infinity();
};

// Works out every point's inverse distance 1 / (eyeZ - z) and the bounds of the products of both
// axes at their rooms' ends (an axis that is not narrowed does not use its own). Only bounds: the
// order they are taken in does not matter.
void inverseDistances(const double* const at[2], const double* z, std::size_t count, double eyeZ,
                      const double low[2], const double high[2],
                      double* inverse, ProductBounds bounds[2]) {
    std::size_t i = 0;
#ifdef __SSE2__
    const __m128d eye = _mm_set1_pd(eyeZ), one = _mm_set1_pd(1.0);
    const __m128d low0 = _mm_set1_pd(low[0]), high0 = _mm_set1_pd(high[0]);
    const __m128d low1 = _mm_set1_pd(low[1]), high1 = _mm_set1_pd(high[1]);
    const double infinity = std::numeric_limits<double>::infinity();
    __m128d least0 = _mm_set1_pd(infinity), least1 = least0;
    __m128d greatest0 = _mm_set1_pd(-infinity), greatest1 = greatest0;
    for (; i + 2 <= count; i += 2) {
        const __m128d w = _mm_div_pd(one, _mm_sub_pd(eye, _mm_loadu_pd(z + i)));
        _mm_storeu_pd(inverse + i, w);
        const __m128d a0 = _mm_loadu_pd(at[0] + i), a1 = _mm_loadu_pd(at[1] + i);
        least0 = _mm_min_pd(least0, _mm_mul_pd(_mm_sub_pd(a0, low0), w));
        greatest0 = _mm_max_pd(greatest0, _mm_mul_pd(_mm_sub_pd(a0, high0), w));
        least1 = _mm_min_pd(least1, _mm_mul_pd(_mm_sub_pd(a1, low1), w));
        greatest1 = _mm_max_pd(greatest1, _mm_mul_pd(_mm_sub_pd(a1, high1), w));
    }
    double lanes[2][4];
    _mm_storeu_pd(lanes[0], least0);
    _mm_storeu_pd(lanes[0] + 2, greatest0);
    _mm_storeu_pd(lanes[1], least1);
    _mm_storeu_pd(lanes[1] + 2, greatest1);
    for (int k = 0; k < 2; ++k) {
        bounds[k].leastAtLow = std::min(lanes[k][0], lanes[k][1]);
        bounds[k].greatestAtHigh = std::max(lanes[k][2], lanes[k][3]);
    }
#endif
    for (; i < count; ++i) {
        inverse[i] = 1.0 / (eyeZ - z[i]);
        for (int k = 0; k < 2; ++k) {
            bounds[k].leastAtLow = std::min(bounds[k].leastAtLow, (at[k][i] - low[k]) * inverse[i]);
            bounds[k].greatestAtHigh =
                std::max(bounds[k].greatestAtHigh, (at[k][i] - high[k]) * inverse[i]);
        }
    }
}

// The same when every point lies in front of the eye and the room is finite. As e grows every
// value (at - e) / (eyeZ - z) falls, and so does its rounded value, so each point's values within
// the room lie between those at its two ends. The least at any e in the room is at most the least
// of the values at low; a point whose value at high is above that is never the least, and the
// same the other way for the greatest. Only the points that can still be either take part in a
// halving, and since the room only shrinks, a point left out is never needed again: every halving
// compares the very values it would over every point.
//
// While many points take part, a halving goes without a division: it takes (at - e) times the
// point's inverse distance (inverse, bounds from inverseDistances), which lies within a few
// roundings of the divided value, and follows the sum's sign only where that sign is beyond
// doubt; points are left out only when they stay clear of the bounds by far more than those
// roundings. From the first halving whose sign is in doubt, or once few points are left, the
// halvings divide, as above.
void centre(const double* atAll, const double* inverse, const double* z, std::size_t count,
            double eyeZ, const ProductBounds& bounds, double& low, double& high,
            FitArrays& arrays) {
    // Halvings that divide take over once no more than this many points are left.
    constexpr std::size_t kFewPoints = 32;
    const double infinity = std::numeric_limits<double>::infinity();

    // An upper bound of the least value at low, and a lower bound of the greatest at high: the
    // least product at low two steps up, the greatest at high two steps down. A point whose
    // product at high lies above the first is never the least, one whose product at low lies
    // below the second never the greatest.
    double leastCut = nearAbove(nearAbove(bounds.leastAtLow));
    double greatestCut = nearBelow(nearBelow(bounds.greatestAtHigh));
    // The points taking part, by their place in the columns.
    std::vector<std::uint32_t>& leftIndex = arrays.left;
    if (leftIndex.size() < count)
        leftIndex.resize(count);
    std::uint32_t* index = leftIndex.data();
    // Each pass over the points left takes their products at the room's ends and leaves out those
    // that stay clear of the bounds, and takes the products at the eye tried next. The passes go
    // over every point, two at a time, until one leaves some out.
    double tryEye = (low + high) / 2.0;
    double productLeast = infinity;
    double productGreatest = -infinity;
    std::size_t left = 0;
    const auto passOverAll = [&] {
        productLeast = infinity;
        productGreatest = -infinity;
        left = 0;
        std::size_t i = 0;
#ifdef __SSE2__
        const __m128d lowV = _mm_set1_pd(low), highV = _mm_set1_pd(high);
        const __m128d tryV = _mm_set1_pd(tryEye);
        const __m128d leastV = _mm_set1_pd(leastCut), greatestV = _mm_set1_pd(greatestCut);
        __m128d leastProducts = _mm_set1_pd(infinity), greatestProducts = _mm_set1_pd(-infinity);
        for (; i + 2 <= count; i += 2) {
            const __m128d a = _mm_loadu_pd(atAll + i), w = _mm_loadu_pd(inverse + i);
            const __m128d productLow = _mm_mul_pd(_mm_sub_pd(a, lowV), w);
            const __m128d productHigh = _mm_mul_pd(_mm_sub_pd(a, highV), w);
            const __m128d product = _mm_mul_pd(_mm_sub_pd(a, tryV), w);
            leastProducts = _mm_min_pd(leastProducts, product);
            greatestProducts = _mm_max_pd(greatestProducts, product);
            const int clear = _mm_movemask_pd(_mm_and_pd(_mm_cmpgt_pd(productHigh, leastV),
                                                         _mm_cmplt_pd(productLow, greatestV)));
            if (clear == 3)
                continue;
            index[left] = static_cast<std::uint32_t>(i);
            left += !(clear & 1);
            index[left] = static_cast<std::uint32_t>(i + 1);
            left += !(clear & 2);
        }
        double lanes[4];
        _mm_storeu_pd(lanes, leastProducts);
        _mm_storeu_pd(lanes + 2, greatestProducts);
        productLeast = std::min(lanes[0], lanes[1]);
        productGreatest = std::max(lanes[2], lanes[3]);
#endif
        for (; i < count; ++i) {
            const double productLow = (atAll[i] - low) * inverse[i];
            const double productHigh = (atAll[i] - high) * inverse[i];
            const double product = (atAll[i] - tryEye) * inverse[i];
            productLeast = std::min(productLeast, product);
            productGreatest = std::max(productGreatest, product);
            index[left] = static_cast<std::uint32_t>(i);
            left += !(productHigh > leastCut && productLow < greatestCut);
        }
    };
    passOverAll();
    // The least and the greatest product of a pass are taken over all of its points, those left
    // out in it included: the least and the greatest value are among those left all the same.
    int step = 0;
    for (; step < kCentringSteps && left > kFewPoints; ++step) {
        // The least and the greatest value at the eye tried lie between nearBelow and nearAbove
        // of the least and the greatest product; the sign of their sum (rounded or not, the
        // same) is beyond doubt when the bounds' sums agree.
        bool raise;
        if (nearBelow(productLeast) + nearBelow(productGreatest) > 0.0)
            raise = true;
        else if (nearAbove(productLeast) + nearAbove(productGreatest) < 0.0)
            raise = false;
        else
            break;
        if (raise) {
            low = tryEye;
            leastCut = nearAbove(nearAbove(productLeast));
        } else {
            high = tryEye;
            greatestCut = nearBelow(nearBelow(productGreatest));
        }
        tryEye = (low + high) / 2.0;
        if (left == count) {
            passOverAll();
            continue;
        }
        productLeast = infinity;
        productGreatest = -infinity;
        std::size_t kept = 0;
        for (std::size_t n = 0; n < left; ++n) {
            const std::uint32_t place = index[n];
            const double a = atAll[place];
            const double w = inverse[place];
            const double productLow = (a - low) * w;
            const double productHigh = (a - high) * w;
            const double product = (a - tryEye) * w;
            productLeast = std::min(productLeast, product);
            productGreatest = std::max(productGreatest, product);
            index[kept] = place;
            kept += !(productHigh > leastCut && productLow < greatestCut);
        }
        left = kept;
    }
    if (step == kCentringSteps)
        return;

    // The halvings that divide, over the points left: their coordinate, distance, and values at
    // low, at high and at the eye tried.
    double* at = column(arrays.at, left);
    double* distance = column(arrays.distance, left);
    double* atLow = column(arrays.atLow, left);
    double* atHigh = column(arrays.atHigh, left);
    double* atTry = column(arrays.atTry, left);
    for (std::size_t n = 0; n < left; ++n) {
        at[n] = atAll[index[n]];
        distance[n] = eyeZ - z[index[n]];
    }
    for (std::size_t i = 0; i < left; ++i) {
        atLow[i] = (at[i] - low) / distance[i];
        atHigh[i] = (at[i] - high) / distance[i];
    }
    const auto keepPossibleEdges = [&] {
        double leastLow = infinity;
        double greatestHigh = -leastLow;
        for (std::size_t i = 0; i < left; ++i) {
            leastLow = std::min(leastLow, atLow[i]);
            greatestHigh = std::max(greatestHigh, atHigh[i]);
        }
        std::size_t kept = 0;
        for (std::size_t i = 0; i < left; ++i) {
            if (atHigh[i] > leastLow && atLow[i] < greatestHigh)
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
    for (; step < kCentringSteps; ++step) {
        const double tryEye = (low + high) / 2.0;
        for (std::size_t i = 0; i < left; ++i)
            atTry[i] = (at[i] - tryEye) / distance[i];
        double seenLow = infinity;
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
    FitArrays& arrays = fitArrays();
    double* eyeX = column(arrays.x, count);
    double* eyeY = column(arrays.y, count);
    double* eyeZs = column(arrays.z, count);
    Extremes found;
    if (!turnPoints(turn, reach, xyz, count, eyeX, eyeY, eyeZs, found)) {
        // Points that are not finite are left out, the others kept in their order.
        arrays.finite.clear();
        for (std::size_t i = 0; i < count; ++i) {
            const float* p = xyz + 3 * i;
            if (std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]))
                arrays.finite.insert(arrays.finite.end(), p, p + 3);
        }
        xyz = arrays.finite.data();
        count = arrays.finite.size() / 3;
        turnPoints(turn, reach, xyz, count, eyeX, eyeY, eyeZs, found);
    }
    if (count == 0)
        return false;
    const std::size_t turned = count;
    const double* most = found.most;
    const double* least = found.least;
    const double* low = found.low;
    const double* high = found.high;
    const double extent =
        std::max({high[0] - low[0], high[1] - low[1], most[2] - least[2]});
    // The eye stays in front of the nearest point by a hundredth of the points' extent.
    double eyeZ = std::max({(most[0] - least[0]) / (2.0 * reach),
                            (most[1] - least[1]) / (2.0 * reach), most[2] + extent / 100.0});
    // Never nearer to the middle of the points than kLeastDistance times the farthest point's
    // distance from it: a long model seen along its length would otherwise be framed from right
    // in front of its near end, that end filling the picture.
    const double middleZ = most[2] / 2.0 + least[2] / 2.0;
    const double boxMiddle[3] = {low[0] / 2.0 + high[0] / 2.0, low[1] / 2.0 + high[1] / 2.0,
                                 middleZ};
    const double farthest = farthestSquared(eyeX, eyeY, eyeZs, turned, boxMiddle);
    eyeZ = std::max(eyeZ, middleZ + kLeastDistance * std::sqrt(farthest));
    // Across and up, the eye stands where the picture's two edges lie equally far from the
    // middle: the sum of the least and the greatest (x - ex) / (ez - z) falls as ex grows, and is
    // halved toward 0 within the room the reach leaves (on the tight axis that room is a point).
    double lowEye[2] = {most[0] - reach * eyeZ, most[1] - reach * eyeZ};
    double highEye[2] = {least[0] + reach * eyeZ, least[1] + reach * eyeZ};
    for (int k = 0; k < 2; ++k)
        if (highEye[k] < lowEye[k])
            lowEye[k] = highEye[k] = (lowEye[k] + highEye[k]) / 2.0;
    // Every point lies in front of the eye when the eye is beyond the nearest one (a difference
    // of two finite values is above 0 exactly when the first is the greater).
    // Each axis's room is halved (centre) unless it is a point, which every halving would try and
    // keep (while the point's double fits in a double). When every point lies in front of the eye
    // (a difference of two finite values is above 0 exactly when the first is the greater) and the
    // room is finite, the halvings narrow the points down with the inverse distances, all finite
    // when the nearest point's is (never not for points that are floats); otherwise, and for more
    // points than 32-bit places reach, every point takes part in every halving. Both compare the
    // same values.
    const bool inFront = eyeZ - most[2] > 0.0 && std::isfinite(1.0 / (eyeZ - most[2])) &&
                         turned <= std::numeric_limits<std::uint32_t>::max();
    enum class Centring { None, Narrowed, OverAll } centring[2];
    for (int k = 0; k < 2; ++k) {
        if (lowEye[k] == highEye[k] &&
            std::fabs(lowEye[k]) < std::numeric_limits<double>::max() / 2.0)
            centring[k] = Centring::None;
        else if (inFront && std::isfinite(lowEye[k]) && std::isfinite(highEye[k]) &&
                 lowEye[k] <= highEye[k])
            centring[k] = Centring::Narrowed;
        else
            centring[k] = Centring::OverAll;
    }
    const double* eyeColumns[2] = {eyeX, eyeY};
    double* inverse = nullptr;
    ProductBounds bounds[2];
    if (centring[0] == Centring::Narrowed || centring[1] == Centring::Narrowed) {
        inverse = column(arrays.inverse, turned);
        inverseDistances(eyeColumns, eyeZs, turned, eyeZ, lowEye, highEye, inverse, bounds);
    }
    for (int k = 0; k < 2; ++k) {
        if (centring[k] == Centring::Narrowed)
            centre(eyeColumns[k], inverse, eyeZs, turned, eyeZ, bounds[k], lowEye[k], highEye[k],
                   arrays);
        else if (centring[k] == Centring::OverAll)
            centreOverAll(eyeColumns[k], eyeZs, turned, eyeZ, lowEye[k], highEye[k]);
    }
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

namespace {

struct GroupBox {
    double low[3] = {0, 0, 0};
    double high[3] = {0, 0, 0};
    std::size_t points = 0; // finite points
    bool any = false;

    void add(const float* p) {
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]))
            return;
        ++points;
        for (int k = 0; k < 3; ++k) {
            low[k] = any ? std::min(low[k], double(p[k])) : p[k];
            high[k] = any ? std::max(high[k], double(p[k])) : p[k];
        }
        any = true;
    }
    void add(const GroupBox& other) {
        if (!other.any)
            return;
        points += other.points;
        for (int k = 0; k < 3; ++k) {
            low[k] = any ? std::min(low[k], other.low[k]) : other.low[k];
            high[k] = any ? std::max(high[k], other.high[k]) : other.high[k];
        }
        any = true;
    }
    double centre(int k) const { return 0.5 * (low[k] + high[k]); }
};

} // namespace

std::vector<bool> thrownGroups(const float* xyz, std::size_t count,
                               const std::vector<std::size_t>& starts, double storedDiagonal) {
    const std::size_t groups = starts.size();
    std::vector<bool> thrown(groups, false);
    if (groups < 2 || !(storedDiagonal > 0.0) || !std::isfinite(storedDiagonal))
        return thrown;
    std::vector<GroupBox> boxes(groups);
    for (std::size_t g = 0; g < groups; ++g) {
        const std::size_t end = std::min(g + 1 < groups ? starts[g + 1] : count, count);
        for (std::size_t i = std::min(starts[g], end); i < end; ++i)
            boxes[g].add(xyz + 3 * i);
    }
    const double limit = kThrownMeshFactor * storedDiagonal;
    for (;;) {
        std::size_t farthest = groups;
        double farthestDistance = 0.0;
        for (std::size_t g = 0; g < groups; ++g) {
            if (thrown[g] || !boxes[g].any)
                continue;
            GroupBox others;
            for (std::size_t o = 0; o < groups; ++o)
                if (o != g && !thrown[o])
                    others.add(boxes[o]);
            if (!others.any)
                continue;
            double squared = 0.0;
            for (int k = 0; k < 3; ++k) {
                const double d = boxes[g].centre(k) - others.centre(k);
                squared += d * d;
            }
            const double distance = std::sqrt(squared);
            // Only the smaller part is thrown: of two far apart, the larger is the model.
            if (distance > farthestDistance && others.points > boxes[g].points) {
                farthestDistance = distance;
                farthest = g;
            }
        }
        if (farthest == groups || !(farthestDistance > limit))
            return thrown;
        thrown[farthest] = true;
    }
}
