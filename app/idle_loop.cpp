#include "app/idle_loop.h"

#include "app/frame_timer.h"

#include <QApplication>
#include <QEvent>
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
            m_resting = false;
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
    if (m_mayRest && qApp)
        qApp->removeEventFilter(this);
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
    if (m_mayRest && !m_stopped && m_mayRest()) {
        m_resting = true;
        m_pump.stop();
    }
}

void IdleLoop::setRestRule(std::function<bool()> mayRest) {
    if (!m_mayRest && mayRest && qApp)
        qApp->installEventFilter(this);
    m_mayRest = std::move(mayRest);
}

void IdleLoop::wake() {
    if (!m_resting || m_stopped)
        return;
    m_resting = false;
    // A modal window or menu keeps the loop waiting for it as before.
    if (!m_waitForUnblock.isActive())
        m_pump.start();
}

bool IdleLoop::wakesTheLoop(const QEvent* event) {
    // What may change the picture or start something moving; not the timers, paints and layout
    // requests that a resting window still gets (a text cursor blinking).
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::Resize:
    case QEvent::Expose:
    case QEvent::Show:
    case QEvent::WindowStateChange:
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::ApplicationStateChange:
    case QEvent::MetaCall:
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        return true;
    default:
        return false;
    }
}

bool IdleLoop::eventFilter(QObject* watched, QEvent* event) {
    if (m_resting && wakesTheLoop(event))
        wake();
    return QObject::eventFilter(watched, event);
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
    wake();
    if (active)
        m_timer.appActivate();
    else
        m_timer.appDeactivate();
}
