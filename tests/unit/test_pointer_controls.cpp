// Pointer scripts run against the camera: the handlers record, foldPointerIntoCamera (one call per
// frame that shows a model) moves the camera.
#include "input/pointer_controls.h"
#include "tests/support/model_fakes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace {

// One script event per value. Five stand for mouse input and go to a handler; Frame stands for the
// point at which the recorded drag is folded into the camera. A new value needs its own case in
// run, because that switch has no default.
enum class Kind { Down, Move, Up, Leave, Wheel, Frame };

// Which fields count depends on kind: Down reads button, x and y; Move reads ctrl, x and y; Wheel
// reads ctrl and wheelDelta; the other kinds read none. The helpers below fill the fields by
// position, so reordering them would silently change the scripts.
struct Step {
    Kind kind;
    MouseButton button = MouseButton::Left;
    bool ctrl = false;
    int x = 0;
    int y = 0;
    int wheelDelta = 0;
};

// Carries no Ctrl argument because a press does not sample the key. A script that needs Ctrl held
// must say so on a later move.
Step down(MouseButton button, int x, int y) {
    return {Kind::Down, button, false, x, y, 0};
}
Step move(int x, int y, bool ctrl = false) {
    return {Kind::Move, MouseButton::Left, ctrl, x, y, 0};
}
Step up() {
    return {Kind::Up};
}
Step leave() {
    return {Kind::Leave};
}
// The delta is in wheel units, where 120 is one notch. The cases expect 120 to add 0.1 to the
// zoom, or 0.01 with Ctrl.
Step wheel(int delta, bool ctrl = false) {
    return {Kind::Wheel, MouseButton::Left, ctrl, 0, 0, delta};
}
// A frame that shows a model; frames without a model do not fold in, so they have no step.
Step frame() {
    return {Kind::Frame};
}

// Replays the steps in order against one camera and one pointer, both changed in place so the
// caller can check them afterwards. Drag events reach the camera only through a Frame step: a
// script that ends on a move leaves the camera as it was.
void run(const std::vector<Step>& steps, CameraState& camera, PointerState& pointer) {
    for (const Step& s : steps) {
        switch (s.kind) {
        case Kind::Down:
            RenderPanelMouseDown(pointer, s.button, s.x, s.y);
            break;
        case Kind::Move:
            RenderPanelMouseMove(pointer, s.ctrl, s.x, s.y);
            break;
        case Kind::Up:
            RenderPanelMouseUp(pointer);
            break;
        case Kind::Leave:
            RenderPanelMouseLeave(pointer);
            break;
        case Kind::Wheel:
            // The wheel bypasses the pointer state and changes the camera at once, so a wheel
            // script shows its effect without a frame. The limit on the zoom still waits for the
            // next fold-in.
            FormMouseWheel(camera, s.ctrl, s.wheelDelta);
            break;
        case Kind::Frame:
            foldPointerIntoCamera(camera, pointer);
            break;
        }
    }
}

// The camera as a freshly created model leaves it.
CameraState modelCamera() {
    CameraState camera;
    camera.Zoom = 1.5f;
    return camera;
}

// Starts a case near or beyond the zoom limits, the rest of the camera being that of a fresh
// model. The value is stored as given, NaN and infinities included.
CameraState withZoom(float zoom) {
    CameraState camera = modelCamera();
    camera.Zoom = zoom;
    return camera;
}

// The five camera values that pointer input may change, with defaults equal to modelCamera, so
// Expected{} means that nothing moved. Pitch comes before yaw: Expected{2.5f, 50, 20, 0, 0} is
// pitch 50 and yaw 20.
struct Expected {
    float Zoom = 1.5f;
    float OrbitPitch = 0.0f;
    float OrbitYaw = 0.0f;
    float PanX = 0.0f;
    float PanZ = 0.0f;
};

struct PointerCase {
    std::string name;
    CameraState start;
    std::vector<Step> steps;
    Expected expected;
};

// GoogleTest calls this to describe a parameter. Without it the case would be printed as raw
// bytes.
std::ostream& operator<<(std::ostream& os, const PointerCase& c) {
    return os << c.name;
}

Expected zoomed(float zoom) {
    Expected e;
    e.Zoom = zoom;
    return e;
}

// Takes yaw first, to match the x, y order of a drag, whereas Expected stores pitch first. The
// assignments go by name, so the two orders do not get mixed up.
Expected orbit(float yaw, float pitch) {
    Expected e;
    e.OrbitYaw = yaw;
    e.OrbitPitch = pitch;
    return e;
}

Expected panned(float x, float z) {
    Expected e;
    e.PanX = x;
    e.PanZ = z;
    return e;
}

// Builds a left drag whose total does not depend on the number of steps. Each point is computed
// from the start rather than from the point before, so integer division loses nothing in the end:
// with 30 steps the first two moves rise 0 pixels, the third 1, and the last lands on (130, 90).
// The frame must precede the release, since movement not yet folded when the button goes up is
// dropped.
std::vector<Step> leftDragInSteps(int steps) {
    // 30 pixels right and 10 up in total, one frame after each move.
    std::vector<Step> script{down(MouseButton::Left, 100, 100)};
    for (int i = 1; i <= steps; ++i) {
        script.push_back(move(100 + 30 * i / steps, 100 - 10 * i / steps));
        script.push_back(frame());
    }
    script.push_back(up());
    return script;
}

// Holds x still and raises the pointer by one pixel before each frame. With 100 pixels the 100
// small zoom changes must add up to the single change of a 100 pixel drag. The script ends with
// the button still down.
std::vector<Step> rightDragUpOnePixelAFrame(int pixels) {
    std::vector<Step> script{down(MouseButton::Right, 50, 500)};
    for (int i = 1; i <= pixels; ++i) {
        script.push_back(move(50, 500 - i));
        script.push_back(frame());
    }
    return script;
}

// NaN compares false with both limits, so a plain pair of comparisons would let it through. The
// cases below require the fold-in to turn it into 0.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Each row gives a start camera, a script and the camera after it. Right drags change zoom or pan
// by 0.02 a pixel: 100 pixels up takes 1.5 to 3.5, and with Ctrl the same drag gives PanZ 2. The
// limited zoom is what gets stored: 1000 pixels down would reach -18.5, is held at 0, and 50
// pixels up then gives 1 rather than -17.5. Names become test names, so they must be unique and
// made of letters, digits or underscores.
const PointerCase kPointerCases[] = {
    // Rates and directions.
    {"LeftDragRightTurnsOrbitYawOneDegreeAPixel",
     modelCamera(),
     {down(MouseButton::Left, 10, 10), move(100, 10), frame()},
     orbit(90, 0)},
    {"LeftDragUpRaisesOrbitPitch",
     modelCamera(),
     {down(MouseButton::Left, 10, 50), move(10, 20), frame()},
     orbit(0, 30)},
    {"LeftDragLeftAndDownGoesNegative",
     modelCamera(),
     {down(MouseButton::Left, 100, 100), move(60, 125), frame()},
     orbit(-40, -25)},
    {"RightDragUpWithoutCtrlZoomsTwoPerHundredPixels",
     modelCamera(),
     {down(MouseButton::Right, 0, 300), move(0, 200), frame()},
     zoomed(3.5f)},
    {"RightDragDownWithoutCtrlShrinks",
     modelCamera(),
     {down(MouseButton::Right, 0, 200), move(0, 250), frame()},
     zoomed(0.5f)},
    {"RightDragSidewaysWithoutCtrlChangesNothing",
     modelCamera(),
     {down(MouseButton::Right, 0, 200), move(400, 200), frame()},
     Expected{}},
    {"CtrlRightDragLeftPansXUp",
     modelCamera(),
     {down(MouseButton::Right, 200, 200), move(150, 200, true), frame()},
     panned(1, 0)},
    {"CtrlRightDragRightAndUpPans",
     modelCamera(),
     {down(MouseButton::Right, 200, 200), move(300, 100, true), frame()},
     panned(-2, 2)},
    {"CtrlRightDragLeavesZoomAlone",
     modelCamera(),
     {down(MouseButton::Right, 0, 300), move(0, 200, true), frame()},
     panned(0, 2)},
    {"WheelNotchAwayAddsATenth", modelCamera(), {wheel(120), frame()}, zoomed(1.6f)},
    {"WheelNotchTowardTakesATenth", modelCamera(), {wheel(-120), frame()}, zoomed(1.4f)},
    {"CtrlWheelNotchAddsAHundredth", modelCamera(), {wheel(120, true), frame()}, zoomed(1.51f)},
    {"CtrlWheelNotchTowardTakesAHundredth",
     modelCamera(),
     {wheel(-120, true), frame()},
     zoomed(1.49f)},
    {"FineWheelStepIsNotTruncated", modelCamera(), {wheel(12)}, zoomed(1.51f)},

    // Zoom held in [0, 200] by the fold-in, not by the wheel.
    {"RightDragStopsZoomAt200",
     withZoom(199.0f),
     {down(MouseButton::Right, 0, 300), move(0, 200), frame()},
     zoomed(200)},
    {"LongDownwardDragStopsZoomAt0",
     modelCamera(),
     {down(MouseButton::Right, 0, 0), move(0, 1000), frame()},
     zoomed(0)},
    {"ZoomAt0GrowsAgainFrom0",
     modelCamera(),
     {down(MouseButton::Right, 0, 0), move(0, 1000), frame(), move(0, 950), frame()},
     zoomed(1)},
    {"WheelBeyond200IsUnclampedUntilTheFrame", withZoom(199.95f), {wheel(120)}, zoomed(200.05f)},
    {"WheelBeyond200IsClampedByTheFrame", withZoom(199.95f), {wheel(120), frame()}, zoomed(200)},
    {"WheelBelow0IsClampedByTheFrame", withZoom(0.05f), {wheel(-120), frame()}, zoomed(0)},
    {"NaNZoomBecomes0", withZoom(kNaN), {frame()}, zoomed(0)},
    {"InfiniteZoomBecomes200", withZoom(kInf), {frame()}, zoomed(200)},
    {"NegativeInfiniteZoomBecomes0", withZoom(-kInf), {frame()}, zoomed(0)},

    // Drags start and end.
    {"PressAndReleaseWithoutMovingChangesNothing",
     modelCamera(),
     {down(MouseButton::Left, 40, 40), frame(), up(), frame(), down(MouseButton::Right, 9, 9),
      frame(), up(), frame()},
     Expected{}},
    {"MiddleButtonStartsNoDrag",
     modelCamera(),
     {down(MouseButton::Middle, 0, 0), move(50, 50), frame()},
     Expected{}},
    {"MiddleButtonLeavesALeftDragRunning",
     modelCamera(),
     {down(MouseButton::Left, 0, 0), down(MouseButton::Middle, 5, 5), move(20, 0), frame()},
     orbit(20, 0)},
    {"ReleaseEndsTheLeftDrag",
     modelCamera(),
     {down(MouseButton::Left, 0, 0), move(10, 0), frame(), up(), move(90, 0), frame()},
     orbit(10, 0)},
    {"ReleaseOfOneButtonEndsBothDrags",
     modelCamera(),
     {down(MouseButton::Left, 0, 100), down(MouseButton::Right, 0, 100), move(10, 50), frame(),
      up(), move(100, 0), frame()},
     Expected{1.5f + 1.0f, 50, 10, 0, 0}},
    {"LeavingThePanelEndsBothDrags",
     modelCamera(),
     {down(MouseButton::Left, 0, 100), down(MouseButton::Right, 0, 100), leave(), move(10, 50),
      frame()},
     Expected{}},
    {"MovesAfterReleaseBeforeAFrameAreNotFolded",
     modelCamera(),
     {down(MouseButton::Left, 0, 0), move(10, 0), up(), move(50, 0), frame()},
     Expected{}},
    {"BothDragsTogether",
     modelCamera(),
     {down(MouseButton::Left, 0, 100), down(MouseButton::Right, 0, 100), move(20, 50), frame()},
     Expected{2.5f, 50, 20, 0, 0}},

    // Ctrl is sampled by pointer moves only, and the mode is chosen at each frame.
    {"CtrlPressedMidDragSwitchesToPanAtTheNextMove",
     modelCamera(),
     {down(MouseButton::Right, 0, 300), move(0, 250), frame(), move(0, 200, true), frame()},
     Expected{2.5f, 0, 0, 0, 1}},
    {"CtrlFromTheLastMoveDecidesTheWholeFrame",
     modelCamera(),
     {down(MouseButton::Right, 0, 300), move(0, 250, true), move(0, 200), frame()},
     zoomed(3.5f)},

    // Frames are the unit of change; movement between them is folded once.
    {"LeftDragSpreadOverThreeFramesSumsUp", modelCamera(), leftDragInSteps(3), orbit(30, 10)},
    {"LeftDragSpreadOverThirtyFramesSumsUp", modelCamera(), leftDragInSteps(30), orbit(30, 10)},
    {"ManyMovesBetweenFramesFoldOnce",
     modelCamera(),
     {down(MouseButton::Left, 0, 0), move(5, 0), move(80, 0), move(30, 0), frame()},
     orbit(30, 0)},
    {"RightDragOnePixelAFrameSumsToTheSameZoom", modelCamera(), rightDragUpOnePixelAFrame(100),
     zoomed(3.5f)},
    {"FramesWithoutMovementChangeNothing",
     modelCamera(),
     {down(MouseButton::Left, 0, 0), move(10, 0), frame(), frame(), frame()},
     orbit(10, 0)},

    // No model shown: nothing is folded until a frame shows one.
    {"DragWhileHiddenIsFoldedWholeByTheFirstShownFrame",
     modelCamera(),
     {down(MouseButton::Left, 0, 0), move(30, 0), move(90, 0), frame()},
     orbit(90, 0)},
    {"DragEndedWhileHiddenMovesNothing",
     modelCamera(),
     {down(MouseButton::Left, 0, 0), move(90, 0), up(), frame(), down(MouseButton::Left, 0, 0),
      move(5, 0), frame()},
     orbit(5, 0)},
    {"CatchUpThenFollowsFrameByFrame",
     modelCamera(),
     {down(MouseButton::Left, 0, 0), move(90, 0), frame(), move(100, 0), frame()},
     orbit(100, 0)},
};

class PointerScript : public testing::TestWithParam<PointerCase> {};

TEST_P(PointerScript, MovesTheCameraAsExpected) {
    const PointerCase& c = GetParam();
    // A copy, since the parameter is shared and constant while run changes the camera it is given.
    CameraState camera = c.start;
    PointerState pointer;
    run(c.steps, camera, pointer);

    // The pointer never touches what the keys and a new model own (ModelYaw, CameraLift).
    const CameraState expected{c.expected.Zoom, c.expected.OrbitPitch, c.expected.OrbitYaw,
                               c.expected.PanX, c.expected.PanZ,       c.start.ModelYaw,
                               c.start.CameraLift};
    // Compared with a tolerance because 0.02 and 0.1 have no exact float form, so a sum over 100
    // frames may miss 3.5 by a few rounding steps.
    EXPECT_PRED3(camerasNear, camera, expected, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(Scripts, PointerScript, testing::ValuesIn(kPointerCases),
                         [](const testing::TestParamInfo<PointerCase>& info) {
                             // The case name becomes the last part of the test name, so one script
                             // can be picked with a filter instead of by its index.
                             return info.param.name;
                         });

// A fold-in must set both previous points to the current ones even when no button is held. The
// release clears the two drag flags but leaves the points at (70, 80), so the gap back to the
// press points is still there when the frame comes.
TEST(PointerFoldIn, BringsThePreviousPointsForwardEvenWithoutADrag) {
    PointerState pointer;
    RenderPanelMouseDown(pointer, MouseButton::Left, 1, 2);
    RenderPanelMouseDown(pointer, MouseButton::Right, 3, 4);
    RenderPanelMouseMove(pointer, false, 70, 80);
    RenderPanelMouseUp(pointer);

    CameraState camera = modelCamera();
    foldPointerIntoCamera(camera, pointer);

    EXPECT_EQ(pointer.LeftPrev.X, 70);
    EXPECT_EQ(pointer.LeftPrev.Y, 80);
    EXPECT_EQ(pointer.RightPrev.X, 70);
    EXPECT_EQ(pointer.RightPrev.Y, 80);
    EXPECT_FALSE(pointer.LeftDragging);
    EXPECT_FALSE(pointer.RightDragging);
}

// The pointer goes from the highest to the lowest 32-bit y, a distance of 4294967295 pixels. In
// 32-bit arithmetic that difference would wrap to a single pixel.
TEST(PointerFoldIn, FarApartPointsGiveTheirTrueDistance) {
    // Coordinates at both ends of the 32-bit range: the difference does not wrap around.
    PointerState pointer;
    RenderPanelMouseDown(pointer, MouseButton::Right, 0, std::numeric_limits<std::int32_t>::max());
    RenderPanelMouseMove(pointer, true, 0, std::numeric_limits<std::int32_t>::min());
    CameraState camera = modelCamera();
    foldPointerIntoCamera(camera, pointer);
    // With Ctrl held the drag pans: 4294967295 times 0.02 is about 8.59e7. The bounds leave room
    // for float rounding, yet a wrapped difference would fall far outside them.
    EXPECT_GT(camera.PanZ, 8.5e7f);
    EXPECT_LT(camera.PanZ, 8.6e7f);
}

// A move updates the current point of a running drag and leaves its previous point at the press,
// so the gap between the two is what the next frame folds in. The left points stay at zero because
// no left press came before. Leaving the panel then clears Ctrl along with the drag.
TEST(PointerHandlers, MoveRecordsCtrlAndOnlyTheRunningDrags) {
    PointerState pointer;
    RenderPanelMouseDown(pointer, MouseButton::Right, 5, 6);
    RenderPanelMouseMove(pointer, true, 7, 8);
    EXPECT_TRUE(pointer.CtrlHeld);
    EXPECT_EQ(pointer.RightCur.X, 7);
    EXPECT_EQ(pointer.RightCur.Y, 8);
    EXPECT_EQ(pointer.RightPrev.X, 5);
    EXPECT_EQ(pointer.LeftCur.X, 0); // no left drag under way
    RenderPanelMouseLeave(pointer);
    EXPECT_FALSE(pointer.CtrlHeld);
    EXPECT_FALSE(pointer.RightDragging);
}

// Ctrl may be held before the button goes down. The press has to keep what the last move recorded,
// while a release forgets it until another move samples the key again.
TEST(PointerHandlers, PressLeavesCtrlAndReleaseClearsIt) {
    PointerState pointer;
    RenderPanelMouseMove(pointer, true, 0, 0);
    RenderPanelMouseDown(pointer, MouseButton::Right, 0, 0);
    EXPECT_TRUE(pointer.CtrlHeld); // only a move samples Ctrl
    RenderPanelMouseUp(pointer);
    EXPECT_FALSE(pointer.CtrlHeld);
}

TEST(ViewCommands, ToCenterZeroesOnlyThePan) {
    // Seven different values, in the order Zoom, OrbitPitch, OrbitYaw, PanX, PanZ, ModelYaw,
    // CameraLift, so that a command which writes the wrong field shows up in the comparison.
    CameraState camera{3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f};
    toCenter1Click(camera);
    EXPECT_EQ(camera, (CameraState{3.0f, 4.0f, 5.0f, 0.0f, 0.0f, 8.0f, 9.0f}));
}

TEST(ViewCommands, DefZoomSetsOnlyZoom) {
    CameraState camera{3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f};
    // Sets the 1.5 that a fresh model also starts with. The orbit, pan and lift values must come
    // through untouched.
    defZoom1Click(camera);
    EXPECT_EQ(camera, (CameraState{1.5f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f}));
}

// The reset is given only the camera, so a drag in progress keeps its recorded points and its
// unfolded movement lands on top of the reset values.
TEST(ViewCommands, DefCameraSetsAllSevenAndLeavesThePointer) {
    CameraState camera{3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f};
    PointerState pointer;
    RenderPanelMouseDown(pointer, MouseButton::Left, 10, 20);
    RenderPanelMouseMove(pointer, true, 30, 40);

    ResetCamera1Click(camera);
    EXPECT_EQ(camera, (CameraState{1.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}));

    // A drag under way goes on: the next frame still folds in what it moved.
    foldPointerIntoCamera(camera, pointer);
    // From the press at (10, 20) to (30, 40) is 20 right and 20 down, hence yaw 20 and pitch -20.
    // Ctrl was held on that move and does not affect a left drag. Whole degrees added to zero are
    // exact, so plain equality will do.
    EXPECT_EQ(camera.OrbitYaw, 20.0f);
    EXPECT_EQ(camera.OrbitPitch, -20.0f);
}

} // namespace
