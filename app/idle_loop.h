#pragma once

#include <QObject>
#include <QTimer>

class TPowerTimer;

// Feeds a TPowerTimer with idle passes from the Qt event loop: a zero-interval timer fires once
// the window system's queue has been drained, so pending input is always handled before the next
// pass. No pass runs while a modal dialog or message box is open, nor from inside another pass.
// The application's foreground changes become the timer's activate and deactivate events.
class IdleLoop : public QObject {
    Q_OBJECT
public:
    explicit IdleLoop(TPowerTimer& timer, QObject* parent = nullptr);
    ~IdleLoop() override;

    // Runs one pass now, under the same rules as the event loop's passes.
    void runPass();

private:
    void onApplicationStateChanged(Qt::ApplicationState state);

    TPowerTimer& m_timer;
    QTimer m_pump;
    bool m_inPass = false;
    bool m_active = false;
};
