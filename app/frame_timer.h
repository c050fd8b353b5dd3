#pragma once

#include <functional>

// The frame timer that drives the main loop: on every idle pass of the application it raises the
// render event and then the idle event, and it pauses while the application is not in the
// foreground. It owns no clock of its own that the viewer relies on; the idle passes come from
// the event loop (see IdleLoop).
class TPowerTimer {
public:
    std::function<void()> OnRender;  // the render event, first in a pass
    std::function<void()> OnAppIdle; // the idle event, after the render event
    bool MayProcess = false;         // kept for the pass rule; the viewer leaves it off
    bool MayRealTime = false;        // likewise

    int FPS() const { return m_fps; }
    // A value outside 1..240 is ignored and the old one kept.
    void setFPS(int fps);

    bool MayRender() const { return m_mayRender; }
    // While paused by a deactivation, asking for true only waits for the next activation.
    void setMayRender(bool value);

    // One idle pass: nothing unless one of the three switches is on; else the render event (when
    // MayRender) and then the idle event.
    void idlePass();

    // The application came to the foreground / left it.
    void appActivate();
    void appDeactivate();

    bool resumePending() const { return m_resume; }

private:
    int m_fps = 60;
    bool m_mayRender = false;
    bool m_resume = false;
};
