#pragma once

#include "input/camera_state.h"
#include "platform/keyboard_source.h"

#include <cstdint>

// DirectInput key codes of the keys the viewer reads.
constexpr std::uint8_t DIK_UP = 0xC8;
constexpr std::uint8_t DIK_DOWN = 0xD0;
constexpr std::uint8_t DIK_LEFT = 0xCB;
constexpr std::uint8_t DIK_RIGHT = 0xCD;

// The keyboard device and its last snapshot.
struct KeyboardState {
    KeyboardSource* KeyboardDevice = nullptr; // set by InitKeyboard, cleared by ReleaseKeyboard
    KeyboardSnapshot KeyState{};              // 0x80 held, 0 up; overwritten by each good read
};

// Starts the device: create, then acquire (its outcome not examined). False when the device could
// not be created; what was made is given back by ReleaseKeyboard.
bool InitKeyboard(KeyboardState& keyboard, KeyboardSource& source);

// Gives the device back. Safe with nothing started, and safe to call twice.
void ReleaseKeyboard(KeyboardState& keyboard);

// Reads the snapshot. Lost input gets one re-acquire and one more read; false only when that
// second read fails. Any other failed read keeps the previous snapshot and counts as success.
// The snapshot is only ever replaced whole, by a read that reports Ok. With no device started
// (KeyboardDevice empty) nothing is read and the result is false.
bool PollKeyboard(KeyboardState& keyboard);

// Applies the arrow keys held in the snapshot, in the order Up, Down, Left, Right. A key is held
// only when its byte is exactly 0x80.
void applyArrowKeys(const KeyboardSnapshot& keys, CameraState& camera);
