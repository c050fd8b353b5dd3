// "Fit to Model": the box's eight corners, sent through the frame's own view (built here from
// its steps, not taken from the code under test) and the projection, land inside the panel and
// fill a fair part of it, for boxes from a millimetre to hundreds of metres, off the origin, and
// with the camera turned.
#include "input/camera_fit.h"
#include "input/pointer_controls.h"
#include "tests/support/matrix_math.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr int kPanel = 601;

using namespace test_matrix;

Matrix perspective(double fovyDegrees) {
    return test_matrix::perspective(fovyDegrees, 0.01, 1000.0);
}

// What the frame draws a model with, on a square panel of kPanel pixels.
Matrix modelView(const CameraState& c) {
    return translation(4.42 / kPanel, c.CameraLift, -(3.314 / kPanel)) * translation(0, 0, -8) *
           rotationX(20) * rotationY(180) * rotationX(c.OrbitPitch) *
           translation(c.PanX, 0, c.PanZ) * rotationY(-50) * scaling(c.Zoom) *
           rotationY(c.OrbitYaw) * rotationY(c.ModelYaw);
}

struct Projected {
    double x, y, z; // normalised device coordinates
};

Projected project(const Matrix& m, double x, double y, double z) {
    double out[4];
    for (int row = 0; row < 4; ++row)
        out[row] = m[row] * x + m[4 + row] * y + m[8 + row] * z + m[12 + row];
    return {out[0] / out[3], out[1] / out[3], out[3] > 0 ? out[2] / out[3] : 2.0};
}

struct Case {
    const char* name;
    std::array<float, 3> min, max;
    double fieldOfView = 85.0;
    float orbitPitch = 0.0f, orbitYaw = 0.0f, modelYaw = 0.0f;
    // The least span of the box across or up the panel, in device units (2: the whole panel).
    double minSpan = 0.8;
};

} // namespace

TEST(fitCameraToBounds, TheBoxLandsInsideThePanelAndFillsAFairPartOfIt) {
    const Case cases[] = {
        {"10 cm prop", {-0.05f, 0.0f, -0.05f}, {0.05f, 0.1f, 0.05f}},
        {"1 mm screw, past the most zoom", {0.3f, 0.2f, 0.1f}, {0.301f, 0.201f, 0.101f}},
        {"200 m building", {-100.0f, 0.0f, -100.0f}, {100.0f, 50.0f, 100.0f}},
        {"off the origin", {100.0f, 50.0f, -30.0f}, {102.0f, 51.0f, -28.0f}},
        {"flat", {-1.0f, 0.0f, -1.0f}, {1.0f, 0.0f, 1.0f}},
        {"turned and tilted",
         {100.0f, 50.0f, -30.0f},
         {102.0f, 51.0f, -28.0f},
         85.0,
         -25.0f,
         30.0f,
         45.0f},
        {"looking down the up axis",
         {100.0f, 50.0f, -30.0f},
         {102.0f, 51.0f, -28.0f},
         85.0,
         110.0f},
        {"narrow field of view", {-3.0f, 0.0f, -1.0f}, {3.0f, 2.0f, 1.0f}, 20.0},
        // The eye keeps its distance, and everything looks small through so wide a view.
        {"wide field of view", {-3.0f, 0.0f, -1.0f}, {3.0f, 2.0f, 1.0f}, 170.0, 0, 0, 0, 0.1},
        // Long and thin, as the default view sees it: it fills most of the width.
        {"rifle", {-0.5f, -0.1f, -0.025f}, {0.5f, 0.1f, 0.025f}, 85.0, 0, 0, 0, 1.3},
        {"rifle along Z", {-0.025f, -0.1f, -0.6f}, {0.025f, 0.1f, 0.6f}, 85.0, 0, 0, 0, 1.3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CameraState camera;
        camera.Zoom = 1.5f;
        camera.OrbitPitch = c.orbitPitch;
        camera.OrbitYaw = c.orbitYaw;
        camera.ModelYaw = c.modelYaw;
        camera.PanX = 7.0f;
        camera.CameraLift = -2.0f;
        ASSERT_TRUE(
            fitCameraToBounds(camera, c.min.data(), c.max.data(), c.fieldOfView, kPanel, kPanel));
        EXPECT_EQ(camera.OrbitYaw, c.orbitYaw) << "the turns are kept";
        EXPECT_EQ(camera.ModelYaw, c.modelYaw);
        EXPECT_NEAR(camera.OrbitPitch, c.orbitPitch, 3.0);

        // The next frame's fold-in leaves the camera as the fit made it.
        const CameraState fitted = camera;
        PointerState pointer;
        foldPointerIntoCamera(camera, pointer);
        EXPECT_EQ(camera.Zoom, fitted.Zoom);

        const Matrix m = perspective(c.fieldOfView) * modelView(camera);
        double left = 1, right = -1, bottom = 1, top = -1;
        for (int corner = 0; corner < 8; ++corner) {
            const Projected p =
                project(m, corner & 1 ? c.max[0] : c.min[0], corner & 2 ? c.max[1] : c.min[1],
                        corner & 4 ? c.max[2] : c.min[2]);
            EXPECT_LE(std::fabs(p.x), 1.0) << "corner " << corner;
            EXPECT_LE(std::fabs(p.y), 1.0) << "corner " << corner;
            EXPECT_GT(p.z, -1.0) << "corner " << corner << " is not in front of the near plane";
            EXPECT_LT(p.z, 1.0) << "corner " << corner;
            left = std::min(left, p.x);
            right = std::max(right, p.x);
            bottom = std::min(bottom, p.y);
            top = std::max(top, p.y);
        }
        EXPECT_GT(std::max(right - left, top - bottom), c.minSpan)
            << "the box spans " << right - left << " x " << top - bottom;
        // Centred as it is seen: its picture's middle lies in the panel's middle.
        EXPECT_NEAR((left + right) / 2.0, 0.0, 0.03) << left << " .. " << right;
        EXPECT_NEAR((bottom + top) / 2.0, 0.0, 0.03) << bottom << " .. " << top;
        // Inside the margin.
        EXPECT_LE(std::max(right - left, top - bottom), 2.0 * kFitMargin + 0.01);
    }
}

TEST(fitCameraToBounds, APointIsCentredAndABrokenBoxChangesNothing) {
    CameraState camera;
    camera.OrbitYaw = 30.0f;
    const float point[3] = {2.0f, 1.0f, -4.0f};
    ASSERT_TRUE(fitCameraToBounds(camera, point, point, 85.0, kPanel, kPanel));
    EXPECT_EQ(camera.Zoom, 1.5f);
    const Projected p = project(perspective(85.0) * modelView(camera), 2.0, 1.0, -4.0);
    EXPECT_NEAR(p.x, 0.0, 0.01);
    EXPECT_NEAR(p.y, 0.0, 0.01);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float good[3] = {0.0f, 0.0f, 0.0f};
    const float broken[][3] = {{nan, 0.0f, 0.0f}, {0.0f, inf, 0.0f}, {-1.0f, -1.0f, -1.0f}};
    for (const auto& max : broken) {
        CameraState before;
        before.Zoom = 3.0f;
        before.PanX = 1.0f;
        CameraState after = before;
        EXPECT_FALSE(fitCameraToBounds(after, good, max, 85.0));
        EXPECT_EQ(after, before);
    }
}

// The meshes framing leaves out: each case is groups of points as boxes (low and high corners,
// each box's eight corners its points, a count of extra copies of its centre to weigh it) with
// the stored pose's diagonal.
TEST(thrownGroups, OnlyASmallerPartCarriedFarFromTheRestIsLeftOut) {
    struct Box {
        std::array<float, 3> low, high;
        int extra = 0;
    };
    struct Case {
        const char* what;
        std::vector<Box> boxes;
        double storedDiagonal;
        std::vector<bool> thrown;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {"all near one another", {{{0, 0, 0}, {1, 1, 1}}, {{1, 0, 0}, {2, 1, 1}}}, 2.0,
         {false, false}},
        {"a magazine thrown 20 m",
         {{{0, 0, 0}, {1, 0.1f, 0.1f}, 4}, {{20, 0, 0}, {20.1f, 0.1f, 0.1f}}}, 1.1,
         {false, true}},
        {"just within twice the diagonal", {{{0, 0, 0}, {1, 0, 0}, 4}, {{2.5f, 0, 0}, {2.5f, 0, 0}}},
         1.0, {false, false}},
        {"just beyond it", {{{0, 0, 0}, {1, 0, 0}, 4}, {{2.6f, 0, 0}, {2.6f, 0, 0}}}, 1.0,
         {false, true}},
        {"two equal halves far apart: neither is the model",
         {{{0, 0, 0}, {1, 1, 1}}, {{30, 0, 0}, {31, 1, 1}}}, 1.7, {false, false}},
        {"the larger part is kept whichever comes first",
         {{{30, 0, 0}, {30.1f, 0.1f, 0.1f}}, {{0, 0, 0}, {1, 1, 1}, 4}}, 1.7, {true, false}},
        {"two parts thrown, each its own way",
         {{{0, 0, 0}, {1, 1, 1}, 20}, {{-40, 0, 0}, {-39.9f, 0, 0}}, {{0, 25, 0}, {0, 25.1f, 0}}},
         1.7, {false, true, true}},
        {"no stored size: nothing", {{{0, 0, 0}, {1, 0, 0}, 4}, {{50, 0, 0}, {50, 0, 0}}}, 0.0,
         {false, false}},
        {"a lone mesh", {{{100, 0, 0}, {101, 0, 0}}}, 0.1, {false}},
        {"non-finite points weigh nothing",
         {{{0, 0, 0}, {1, 1, 1}, 2}, {{inf, 0, 0}, {inf, 0, 0}, 20}, {{9, 9, 9}, {9, 9, 9}}}, 1.7,
         {false, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<float> xyz;
        std::vector<std::size_t> starts;
        for (const Box& box : c.boxes) {
            starts.push_back(xyz.size() / 3);
            for (int corner = 0; corner < 8; ++corner)
                xyz.insert(xyz.end(), {corner & 1 ? box.high[0] : box.low[0],
                                       corner & 2 ? box.high[1] : box.low[1],
                                       corner & 4 ? box.high[2] : box.low[2]});
            for (int k = 0; k < box.extra; ++k)
                xyz.insert(xyz.end(), {(box.low[0] + box.high[0]) / 2, (box.low[1] + box.high[1]) / 2,
                                       (box.low[2] + box.high[2]) / 2});
        }
        EXPECT_EQ(thrownGroups(xyz.data(), xyz.size() / 3, starts, c.storedDiagonal), c.thrown);
    }
}
