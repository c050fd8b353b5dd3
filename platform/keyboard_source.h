#pragma once

#include <array>
#include <cstdint>

// A 256-byte keyboard snapshot indexed by DirectInput key codes: 0x80 held, 0 up.
using KeyboardSnapshot = std::array<std::uint8_t, 256>;

enum class KeyReadResult {
    Ok,        // the snapshot was written
    InputLost, // access to the device was lost; nothing was written
    Failed     // any other failure (not acquired, ...); nothing was written
};

// The keyboard device as the polling logic needs it.
class KeyboardSource {
public:
    virtual ~KeyboardSource() = default;
    // Creates the device and sets its format and sharing mode. False when any of that fails; what
    // was created stays until release().
    virtual bool create() = 0;
    // Asks the device to deliver state. Its outcome is not examined.
    virtual void acquire() = 0;
    // Reads the whole keyboard into the snapshot.
    virtual KeyReadResult readState(KeyboardSnapshot& state) = 0;
    // Stops delivering state and gives the device back. Safe when nothing was created.
    virtual void release() = 0;
    // Whether every change of the keys reaches the application as a window-system event, so
    // that a window which stops drawing while nothing moves still hears of a key pressed. A
    // device read behind the window system's back does not: it must be polled on every pass.
    virtual bool changesArriveAsEvents() const { return false; }
};
