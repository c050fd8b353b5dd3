#include "input/keyboard_idle.h"

void keyboardIdlePass(KeyboardState& keyboard, bool modelShown, CameraState& camera,
                      const std::function<void()>& onKeyboardLost) {
    if (!PollKeyboard(keyboard) && onKeyboardLost) {
        onKeyboardLost();
    }
    // The keyboard is polled, and its loss reported, even with no model to move.
    if (!modelShown) {
        return;
    }
    applyArrowKeys(keyboard.KeyState, camera);
}
