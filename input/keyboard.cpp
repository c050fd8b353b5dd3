#include "input/keyboard.h"

namespace {

constexpr std::uint8_t kKeyHeld = 0x80;
constexpr double kLiftStep = 0.05;
constexpr double kYawStepDegrees = 2.0;

bool isHeld(const KeyboardSnapshot& keys, std::uint8_t code) {
    return keys[code] == kKeyHeld;
}

// Reads into a scratch buffer so that a failing read can never leave part of a snapshot behind.
KeyReadResult readInto(KeyboardSource& source, KeyboardSnapshot& snapshot) {
    KeyboardSnapshot fresh = snapshot;
    const KeyReadResult result = source.readState(fresh);
    if (result == KeyReadResult::Ok) {
        snapshot = fresh;
    }
    return result;
}

} // namespace

bool InitKeyboard(KeyboardState& keyboard, KeyboardSource& source) {
    // Held before create() so that ReleaseKeyboard gives back whatever a failed create made.
    keyboard.KeyboardDevice = &source;
    if (!source.create()) {
        return false;
    }
    source.acquire();
    return true;
}

void ReleaseKeyboard(KeyboardState& keyboard) {
    if (keyboard.KeyboardDevice == nullptr) {
        return;
    }
    keyboard.KeyboardDevice->release();
    keyboard.KeyboardDevice = nullptr;
}

bool PollKeyboard(KeyboardState& keyboard) {
    KeyboardSource* device = keyboard.KeyboardDevice;
    if (device == nullptr) {
        // No device to read: the keyboard cannot be recovered by polling.
        return false;
    }
    if (readInto(*device, keyboard.KeyState) != KeyReadResult::InputLost) {
        // Any other failure keeps the previous snapshot for this pass and is not reported.
        return true;
    }
    device->acquire();
    return readInto(*device, keyboard.KeyState) == KeyReadResult::Ok;
}

void applyArrowKeys(const KeyboardSnapshot& keys, CameraState& camera) {
    if (isHeld(keys, DIK_UP)) {
        camera.CameraLift = addInDouble(camera.CameraLift, -kLiftStep);
    }
    if (isHeld(keys, DIK_DOWN)) {
        camera.CameraLift = addInDouble(camera.CameraLift, kLiftStep);
    }
    if (isHeld(keys, DIK_LEFT)) {
        camera.ModelYaw = addInDouble(camera.ModelYaw, kYawStepDegrees);
    }
    if (isHeld(keys, DIK_RIGHT)) {
        camera.ModelYaw = addInDouble(camera.ModelYaw, -kYawStepDegrees);
    }
}
