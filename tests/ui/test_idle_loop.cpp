// The frame timer's rules and the idle loop that feeds it from the Qt event loop.
#include "app/frame_timer.h"
#include "app/idle_loop.h"
#include "tests/support/ui_main.h"

#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <string>

namespace {

// A started timer as the main window sets it up, logging its events.
struct LoggedTimer {
    // Each IdleLoop in the tests is declared after its LoggedTimer, so it is destroyed first and
    // never outlives the timer it refers to.
    TPowerTimer timer;
    std::string log;
    LoggedTimer() {
        // Each handler appends one letter, so the log holds both the number of calls and their
        // order. The lambdas capture this, so a LoggedTimer has to stay where it was built and
        // must not be copied.
        timer.OnRender = [this] { log += 'R'; };
        timer.OnAppIdle = [this] { log += 'I'; };
        timer.setFPS(60);
        timer.setMayRender(true);
    }
};

} // namespace

// The passes are called directly, with no event loop. The second follows the first at once and
// still renders, so a pass does not wait for a sixtieth of a second to go by.
TEST(FrameTimer, EachPassRaisesRenderThenIdle) {
    LoggedTimer t;
    t.timer.idlePass();
    t.timer.idlePass();
    EXPECT_EQ(t.log, "RIRI");
}

// Uses a bare TPowerTimer because the LoggedTimer constructor already switches rendering on.
TEST(FrameTimer, NothingRunsWhileAllSwitchesAreOff) {
    TPowerTimer timer;
    std::string log;
    timer.OnRender = [&] { log += 'R'; };
    timer.OnAppIdle = [&] { log += 'I'; };
    timer.idlePass();
    EXPECT_EQ(log, "");
    timer.MayProcess = true; // the idle event alone, no frame
    timer.idlePass();
    EXPECT_EQ(log, "I");
}

// Follows the resume flag: setMayRender(true) sets it, appActivate() clears it, and
// appDeactivate() turns MayRender off until the next activation turns it on again. Only the passes
// made while active reach the log, one before the pause and one after it.
TEST(FrameTimer, PausesWhileInactiveAndResumesOnItsOwn) {
    LoggedTimer t;
    EXPECT_TRUE(t.timer.resumePending()) << "after start-up both MayRender and resume are set";
    t.timer.appActivate();
    EXPECT_FALSE(t.timer.resumePending());
    t.timer.idlePass();
    t.timer.appDeactivate();
    t.timer.idlePass();
    t.timer.idlePass();
    EXPECT_EQ(t.log, "RI") << "no frame and no keyboard poll while inactive";
    // Asking for rendering while paused only waits for the next activation.
    t.timer.setMayRender(true);
    EXPECT_FALSE(t.timer.MayRender());
    t.timer.idlePass();
    EXPECT_EQ(t.log, "RI");
    t.timer.appActivate();
    t.timer.idlePass();
    EXPECT_EQ(t.log, "RIRI");
    // A second activation changes nothing.
    t.timer.appActivate();
    EXPECT_TRUE(t.timer.MayRender());
}

// A rate outside 1 to 240 is ignored, not clamped: 241 would otherwise give 240, but the timer
// stays at its initial 60. Both limits are themselves accepted.
TEST(FrameTimer, KeepsItsRateWhenGivenOneOutOfRange) {
    TPowerTimer timer;
    for (int fps : {0, -5, 241, 100000})
        timer.setFPS(fps);
    EXPECT_EQ(timer.FPS(), 60);
    timer.setFPS(1);
    EXPECT_EQ(timer.FPS(), 1);
    timer.setFPS(240);
    EXPECT_EQ(timer.FPS(), 240);
}

TEST(IdleLoop, TheEventLoopDrivesPassesButNotWhileAModalBoxIsOpen) {
    LoggedTimer t;
    IdleLoop loop(t.timer);
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.log.size() >= 4; }, 10000))
        << "passes run as fast as the loop turns";
    // Only the first four letters are compared, as more passes may have run before the wait
    // noticed the size.
    EXPECT_EQ(t.log.substr(0, 4), "RIRI");

    // While a modal box runs its own loop, no pass runs and the loop does not spin.
    QMessageBox box(QMessageBox::NoIcon, "caption", "text");
    size_t passesWhileOpen = 0;
    bool pumpingWhileOpen = true;
    // Both timers have to be set up before exec(), which returns only when the box is done. After
    // 30 ms the log size is noted, and 60 ms later it is compared. The inner lambda copies before,
    // because the outer lambda's locals are gone by then.
    QTimer::singleShot(30, [&] {
        const size_t before = t.log.size();
        QTimer::singleShot(60, [&, before] {
            passesWhileOpen = t.log.size() - before;
            pumpingWhileOpen = loop.pumping();
            box.done(0);
        });
    });
    box.exec();
    EXPECT_EQ(passesWhileOpen, 0u);
    EXPECT_FALSE(pumpingWhileOpen);
    const size_t after = t.log.size();
    EXPECT_TRUE(QTest::qWaitFor([&] { return t.log.size() > after; }, 10000))
        << "passes resume once the box is closed";
}

TEST(IdleLoop, AnOpenMenuPausesThePasses) {
    LoggedTimer t;
    IdleLoop loop(t.timer);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !t.log.empty(); }, 10000));
    QMenu menu;
    menu.addAction("item");
    menu.popup(QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activePopupWidget() != nullptr; }));
    // popup() returns at once, so the test waits for the menu to show and then a little longer,
    // letting a pass already due finish before the count is taken.
    QTest::qWait(30);
    const size_t before = t.log.size();
    QTest::qWait(60);
    EXPECT_EQ(t.log.size(), before) << "no frame and no keyboard poll while a menu is open";
    menu.close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return t.log.size() > before; }, 10000));
}

TEST(IdleLoop, ForegroundChangesPauseAndResumeTheTimer) {
    LoggedTimer t;
    IdleLoop loop(t.timer);
    // The signals are emitted by hand, so no second application is needed. The first one makes the
    // timer active, which gives the second something to pause.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_FALSE(t.timer.MayRender()) << "another application came to the foreground";
    const size_t before = t.log.size();
    QTest::qWait(30);
    EXPECT_EQ(t.log.size(), before);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(t.timer.MayRender());
    EXPECT_TRUE(QTest::qWaitFor([&] { return t.log.size() > before; }, 10000));
}

TEST(IdleLoop, StopEndsThePasses) {
    LoggedTimer t;
    IdleLoop loop(t.timer);
    // Stopped before the event loop has turned, so the empty log also shows that the constructor
    // runs no pass itself.
    loop.stop();
    QTest::qWait(30);
    EXPECT_EQ(t.log, "");
    EXPECT_FALSE(loop.pumping());
}

// The render handler calls back into the loop. Without a guard in runPass() this would recurse
// without end; with it the inner call returns without rendering, so one render at depth 1 is
// counted.
TEST(IdleLoop, APassDoesNotRunInsideAnother) {
    TPowerTimer timer;
    IdleLoop* loopPtr = nullptr;
    int depth = 0, maxDepth = 0, renders = 0;
    timer.OnRender = [&] {
        ++renders;
        maxDepth = std::max(maxDepth, ++depth);
        loopPtr->runPass(); // as a message box shown from a handler would
        --depth;
    };
    timer.setMayRender(true);
    IdleLoop loop(timer);
    // The handler dereferences loopPtr, so it has to be set before the first pass runs.
    loopPtr = &loop;
    loop.runPass();
    EXPECT_EQ(renders, 1);
    EXPECT_EQ(maxDepth, 1);
}

MOXTREL_UI_TEST_MAIN()
