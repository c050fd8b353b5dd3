/*
 * Gates the render and idle events with two flags: m_mayRender allows drawing now, m_resume
 * remembers to restore it on activation.
 */
#include "app/frame_timer.h"

void TPowerTimer::setFPS(int fps) {
    if (fps >= 1 && fps <= 240)
        m_fps = fps;
}

void TPowerTimer::setMayRender(bool value) {
    // Asking for false gets past this check and clears both flags, which cancels the pending
    // resume.
    if (!m_mayRender && m_resume && value)
        return;
    m_mayRender = value;
    m_resume = value;
}

void TPowerTimer::idlePass() {
    if (!m_mayRender && !MayProcess && !MayRealTime)
        return;
    if (m_mayRender && OnRender)
        OnRender();
    if (OnAppIdle)
        OnAppIdle();
}

void TPowerTimer::appActivate() {
    if (m_resume) {
        m_mayRender = true;
        m_resume = false;
    }
}

void TPowerTimer::appDeactivate() {
    if (m_mayRender) {
        m_mayRender = false;
        m_resume = true;
    }
}
