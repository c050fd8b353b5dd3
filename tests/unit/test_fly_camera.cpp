#include "input/fly_camera.h"
#include "tests/support/matrix_math.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace test_matrix;

// Where the frame's view (RenderFrame, panel offsets left out) puts the scene point p, in eye
// space.
std::array<double, 3> eyeOf(const CameraState& c, const double* p) {
    const Matrix view = translation(0, c.CameraLift, 0) * translation(0, 0, -8) * rotationX(20) *
                        rotationY(180) * rotationX(c.OrbitPitch) *
                        translation(c.PanX, 0, c.PanZ) * rotationY(-50) * scaling(c.Zoom) *
                        rotationY(c.OrbitYaw) * rotationY(c.ModelYaw);
    std::array<double, 3> eye{};
    for (int r = 0; r < 3; ++r)
        eye[r] = view[r] * p[0] + view[4 + r] * p[1] + view[8 + r] * p[2] + view[12 + r];
    return eye;
}

// Each fly key moves the eye along or across the line of sight by the step (scaled by the zoom),
// Shift five times as far, whatever the turns; the scene's points keep their place relative to
// each other.
TEST(FlyCamera, KeysMoveTheEyeAlongAndAcrossTheView) {
    struct Case {
        std::uint8_t Key;
        bool Shift;
        double Dx, Dz; // the scene's move in eye space, in steps
    };
    const Case cases[] = {
        {DIK_A, false, 0, 1},  {DIK_Z, false, 0, -1},     {DIK_COMMA, false, 1, 0},
        {DIK_PERIOD, false, -1, 0}, {DIK_A, true, 0, kFlyFastFactor},
    };
    const float pitches[] = {0.0f, 35.0f, -40.0f, 200.0f};
    const double point[3] = {3, -2, 5};
    for (float pitch : pitches) {
        for (const Case& c : cases) {
            CameraState camera;
            camera.Zoom = 0.5f;
            camera.OrbitPitch = pitch;
            camera.OrbitYaw = 30;
            camera.ModelYaw = -10;
            camera.PanX = 1;
            camera.CameraLift = 0.3f;
            const auto before = eyeOf(camera, point);
            KeyboardSnapshot keys{};
            keys[c.Key] = 0x80;
            if (c.Shift)
                keys[DIK_LSHIFT] = 0x80;
            const float step = 2.0f;
            ASSERT_TRUE(applyFlyKeys(keys, camera, step));
            const auto after = eyeOf(camera, point);
            const double unit = step * 0.5; // the step at Zoom 0.5
            EXPECT_NEAR(after[0] - before[0], c.Dx * unit, 1e-4) << pitch << " key " << int(c.Key);
            EXPECT_NEAR(after[1] - before[1], 0.0, 1e-4) << pitch << " key " << int(c.Key);
            EXPECT_NEAR(after[2] - before[2], c.Dz * unit, 1e-4) << pitch << " key " << int(c.Key);
        }
    }
    CameraState still;
    EXPECT_FALSE(applyFlyKeys(KeyboardSnapshot{}, still, 1.0f));
}

// Shift and period held through a second of frames read off a fake clock, at several frame
// rates: the eye moves by the same distance at each, a tenth of the level's diagonal (the fast
// speed crosses it in kFlyCrossSeconds), not a step a frame.
TEST(FlyCamera, TheFastSpeedIsMetresASecondWhateverTheFrameRate) {
    const double diagonal = 1500.0; // a level's box, corner to corner
    KeyboardSnapshot keys{};
    keys[DIK_PERIOD] = 0x80;
    keys[DIK_LSHIFT] = 0x80;
    for (const int framesPerSecond : {15, 60, 144, 1000}) {
        SCOPED_TRACE(framesPerSecond);
        CameraState camera;
        camera.Zoom = 1.0f;
        FlyTime time;
        const double speed = flySpeedFor(diagonal);
        double clock = 100.0;
        // The first frame of the flight only starts the clock.
        EXPECT_EQ(time.step(clock, true), 0.0);
        for (int frame = 0; frame < framesPerSecond; ++frame) {
            clock += 1.0 / framesPerSecond;
            applyFlyKeys(keys, camera, static_cast<float>(speed * time.step(clock, true)));
        }
        EXPECT_NEAR(camera.PanX, diagonal / kFlyCrossSeconds, 0.02);
    }
}

TEST(FlyCamera, AFlightStartsFromRestAndAStallDoesNotMakeTheEyeJump) {
    FlyTime time;
    EXPECT_EQ(time.step(5.0, false), 0.0) << "no key held";
    EXPECT_EQ(time.step(9.0, true), 0.0) << "the first step after the keys were up";
    EXPECT_NEAR(time.step(9.02, true), 0.02, 1e-9);
    EXPECT_DOUBLE_EQ(time.step(12.0, true), kLongestFlyStep) << "a stall of three seconds";
    EXPECT_EQ(time.step(11.0, true), 0.0) << "a clock going back moves nothing";
    EXPECT_EQ(time.step(11.5, false), 0.0);
    // At least a hundredth of a unit a second; a level with no size gets that.
    EXPECT_DOUBLE_EQ(flySpeedFor(0.0), 0.01);
    EXPECT_DOUBLE_EQ(flySpeedFor(std::numeric_limits<double>::infinity()), 0.01);
    EXPECT_DOUBLE_EQ(flySpeedFor(1000.0), 1000.0 / (kFlyCrossSeconds * kFlyFastFactor));
}

} // namespace
