#pragma once

#include "input/camera_state.h"
#include "platform/keyboard_source.h"

#include <cstdint>

// DirectInput key codes of the fly keys (keys the viewer uses for nothing else): A forward,
// Z back, comma to the left, period to the right, either Shift for the fast step.
constexpr std::uint8_t DIK_A = 0x1E;
constexpr std::uint8_t DIK_Z = 0x2C;
constexpr std::uint8_t DIK_COMMA = 0x33;
constexpr std::uint8_t DIK_PERIOD = 0x34;
constexpr std::uint8_t DIK_LSHIFT = 0x2A;
constexpr std::uint8_t DIK_RSHIFT = 0x36;
// How many times the plain step the fast one is.
constexpr float kFlyFastFactor = 5.0f;

// Moves the eye along the view by step scene units (before the zoom) for each fly key held:
// forward and back along the line of sight, left and right across it, kFlyFastFactor times as
// far while a Shift key is held. The view is the frame's (RenderFrame): the pan and the camera
// lift take the move, so the turns stay as they are. Returns whether the camera moved.
bool applyFlyKeys(const KeyboardSnapshot& keys, CameraState& camera, float step);

// How many seconds the fast speed takes to cross a level's box from corner to corner.
constexpr double kFlyCrossSeconds = 10.0;
// The longest time one step covers: after a stall (a dialog, a busy system) the eye does not
// jump.
constexpr double kLongestFlyStep = 0.1;

// The plain fly speed, in scene units (metres) a second, for a level whose box of drawn vertices
// has a diagonal of `diagonal` units: at the fast speed (kFlyFastFactor times it) the eye
// crosses the box in kFlyCrossSeconds; at least a hundredth of a unit a second.
double flySpeedFor(double diagonal);

// The time each fly step covers, from the readings of a monotonic clock (seconds): the time since
// the previous step while the keys keep flying, so that the speed does not hang on the frame
// rate. The first step of a flight covers nothing; none covers more than kLongestFlyStep.
class FlyTime {
public:
    // The seconds the step at `now` covers; flying: a fly key is held.
    double step(double now, bool flying);

private:
    double m_last = 0.0;
    bool m_flying = false;
};

// Whether a fly key (A, Z, comma, period) is held.
bool flyKeyHeld(const KeyboardSnapshot& keys);
