#pragma once

#include "input/camera_state.h"
#include "input/keyboard.h"

#include <functional>

// The keyboard half of an idle pass: polls the keyboard; when it is lost for good, calls
// onKeyboardLost (the window shows "Потеряно устройство управления!" and closes itself) and
// still goes on; then, only while a model is shown, applies the arrow keys of the snapshot,
// which after a failed read is the previous one. An empty onKeyboardLost is skipped.
void keyboardIdlePass(KeyboardState& keyboard, bool modelShown, CameraState& camera,
                      const std::function<void()>& onKeyboardLost);
