#include "app/idle_loop.h"

#include "app/frame_timer.h"

#include <QApplication>
#include <QGuiApplication>

IdleLoop::IdleLoop(TPowerTimer& timer, QObject* parent) : QObject(parent), m_timer(timer) {
    m_pump.setInterval(0);
    connect(&m_pump, &QTimer::timeout, this, &IdleLoop::runPass);
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            &IdleLoop::onApplicationStateChanged);
    m_active = QGuiApplication::applicationState() == Qt::ApplicationActive;
    m_pump.start();
}

IdleLoop::~IdleLoop() { m_pump.stop(); }

void IdleLoop::runPass() {
    // A modal dialog runs its own event loop; the frames and the keyboard wait until it closes.
    if (m_inPass || QApplication::activeModalWidget() != nullptr)
        return;
    m_inPass = true;
    m_timer.idlePass();
    m_inPass = false;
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
