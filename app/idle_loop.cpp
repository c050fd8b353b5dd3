#include "app/idle_loop.h"

#include "app/frame_timer.h"

#include <QApplication>
#include <QGuiApplication>

namespace {
// How often the loop looks whether a modal window or a menu has closed.
constexpr int kBlockedPollMs = 15;
} // namespace

IdleLoop::IdleLoop(TPowerTimer& timer, QObject* parent) : QObject(parent), m_timer(timer) {
    m_pump.setInterval(0);
    connect(&m_pump, &QTimer::timeout, this, &IdleLoop::runPass);
    m_waitForUnblock.setInterval(kBlockedPollMs);
    connect(&m_waitForUnblock, &QTimer::timeout, this, [this] {
        if (!blocked() && !m_stopped) {
            m_waitForUnblock.stop();
            m_pump.start();
        }
    });
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            &IdleLoop::onApplicationStateChanged);
    m_active = QGuiApplication::applicationState() == Qt::ApplicationActive;
    m_pump.start();
}

IdleLoop::~IdleLoop() {
    stop();
}

bool IdleLoop::blocked() {
    // A modal dialog runs its own event loop and an open menu tracks the pointer: the frames and
    // the keyboard wait until they close.
    return QApplication::activeModalWidget() != nullptr ||
           QApplication::activePopupWidget() != nullptr;
}

void IdleLoop::waitWhileBlocked() {
    m_pump.stop();
    if (!m_stopped)
        m_waitForUnblock.start();
}

void IdleLoop::runPass() {
    if (m_stopped)
        return;
    if (blocked()) {
        waitWhileBlocked();
        return;
    }
    if (m_inPass)
        return;
    m_inPass = true;
    m_timer.idlePass();
    m_inPass = false;
}

void IdleLoop::stop() {
    m_stopped = true;
    m_pump.stop();
    m_waitForUnblock.stop();
}

void IdleLoop::onApplicationStateChanged(Qt::ApplicationState state) {
    const bool active = state == Qt::ApplicationActive;
    if (active == m_active)
        return;
    m_active = active;
    if (active)
        m_timer.appActivate();
    else
        m_timer.appDeactivate();
}
