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

// The fly step for a level whose drawn vertices span extent units at their widest: a
// two-hundred-and-fiftieth of it a frame, at least a hundredth of a unit.
float flyStepFor(float extent);
