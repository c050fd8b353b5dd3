#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

class TPowerTimer;

// Feeds a TPowerTimer with idle passes from the Qt event loop: a zero-interval timer fires once
// the window system's queue has been drained, so pending input is always handled before the next
// pass. No pass runs while a modal dialog, a message box or a menu is open, nor from inside
// another pass; while such a window is open the loop only looks every few milliseconds whether
// it has gone, instead of spinning. The application's foreground changes become the timer's
// activate and deactivate events.
//
// With a rest rule (setRestRule) the loop stops turning after a pass when the rule says nothing
// moves any more, and waits without a timer for the next event that may change what is shown:
// input, a resize or expose, a queued call, the foreground changing, or wake(). Without one it
// turns for good, as fast as the event loop does.
class IdleLoop : public QObject {
    Q_OBJECT
public:
    explicit IdleLoop(TPowerTimer& timer, QObject* parent = nullptr);
    ~IdleLoop() override;

    // Runs one pass now, under the same rules as the event loop's passes.
    void runPass();
    // No more passes, for good.
    void stop();

    // Asked after each pass: true when the loop may rest until something happens.
    void setRestRule(std::function<bool()> mayRest);
    // Something changed what is shown: the passes start again if the loop rests.
    void wake();
    // Whether the loop is resting (after a pass the rest rule allowed).
    bool resting() const { return m_resting; }

    // Whether passes are being fed as fast as the loop turns (false while waiting for a modal
    // window or menu to close, and after stop()).
    bool pumping() const { return m_pump.isActive(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static bool blocked();
    static bool wakesTheLoop(const QEvent* event);
    void waitWhileBlocked();
    void onApplicationStateChanged(Qt::ApplicationState state);

    TPowerTimer& m_timer;
    QTimer m_pump;
    QTimer m_waitForUnblock;
    bool m_inPass = false;
    bool m_active = false;
    bool m_stopped = false;
    bool m_resting = false;
    std::function<bool()> m_mayRest;
};
