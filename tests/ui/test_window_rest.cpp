// The window at rest under Xvfb: with a model open and nothing moving it draws nothing and uses
// next to no processor time; a held arrow key and a playing motion still draw a frame on every
// pass, and a command or a key wakes it for the frame that shows the change.
#include "app/main_form.h"
#include "app/render_gl_panel.h"
#include "tests/support/dds_writer.h"
#include "tests/support/file_bytes.h"
#include "tests/support/skeletal_model.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_main.h"
#include "tests/support/window_harness.h"

#include <QAction>
#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <sys/resource.h>

#include <chrono>
#include <vector>

namespace {

// Processor time (user and system) the process has used so far, in seconds.
double processorSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The window on the keyboard of its own key events, the arm model open, each pass's rendered
// camera logged.
struct Window : WindowHarness {
    TempDir dir;
    std::vector<CameraState> rendered; // the camera each frame was drawn with
    int idlePasses = 0;

    Window() {
        qtKeyboard = true;
        DdsImage image;
        image.kind = DdsKind::Rgb24;
        image.width = image.height = 8;
        image.top = image.bottom = {255, 0, 0, 255};
        writeBytes(dir.file("textures/arm/skin.dds"), makeDds(image));
        writeBytes(dir.file("arm.ogf"), armModel());
        dir.write("config.cfg", "[path]\ntextures=" + dir.file("textures") + "\n");
        AppServices services;
        services.SettingsPath = dir.file("config.cfg");
        start(services);
        std::function<void()> render = form->FrameTimer->OnRender;
        form->FrameTimer->OnRender = [this, render] {
            render();
            rendered.push_back(form->Camera);
        };
        std::function<void()> idle = form->FrameTimer->OnAppIdle;
        form->FrameTimer->OnAppIdle = [this, idle] {
            idle();
            ++idlePasses;
        };
        open(dir.file("arm.ogf"));
        EXPECT_TRUE(waitFrames(1));
    }
    ~Window() { stop(); }
    bool waitForRest() {
        return QTest::qWaitFor([&] { return form->idleResting(); }, 10000);
    }
};

} // namespace

TEST(WindowRest, AnOpenModelWithNothingMovingUsesNextToNoProcessorTime) {
    Window w;
    ASSERT_TRUE(w.waitForRest()) << "the loop rests once a pass changed nothing";
    // The last frame drawn shows the camera as it is.
    ASSERT_FALSE(w.rendered.empty());
    EXPECT_EQ(w.rendered.back(), w.form->Camera);

    const int framesBefore = w.frames;
    const auto wallStart = std::chrono::steady_clock::now();
    const double cpuStart = processorSeconds();
    QTest::qWait(3000); // the event loop turns, with nothing to do
    const double cpu = processorSeconds() - cpuStart;
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    EXPECT_LT(cpu / wall, 0.05) << cpu << " s of processor time in " << wall << " s";
    EXPECT_EQ(w.frames, framesBefore) << "nothing changed, nothing drawn";
    EXPECT_TRUE(w.form->idleResting());
}

TEST(WindowRest, AHeldArrowKeyDrawsOnEveryPassAndTheLastFrameShowsWhereItStopped) {
    Window w;
    ASSERT_TRUE(w.waitForRest());
    const float liftBefore = w.form->Camera.CameraLift;
    const std::size_t firstFrame = w.rendered.size();
    const int passesBefore = w.idlePasses;

    QTest::keyPress(w.form->windowHandle(), Qt::Key_Up);
    ASSERT_TRUE(w.waitFrames(30)) << "a held key keeps the loop turning";
    EXPECT_FALSE(w.form->idleResting());
    QTest::keyRelease(w.form->windowHandle(), Qt::Key_Up);
    ASSERT_TRUE(w.waitForRest());

    // One frame and one keyboard poll a pass, and each frame one lift step (0.05) lower than the
    // one before, while the key was held: the frames of the continuous loop.
    const int passes = w.idlePasses - passesBefore;
    EXPECT_EQ(static_cast<std::size_t>(passes), w.rendered.size() - firstFrame);
    int steps = 0;
    for (std::size_t i = firstFrame + 1; i < w.rendered.size(); ++i) {
        const double change = w.rendered[i].CameraLift - w.rendered[i - 1].CameraLift;
        if (change != 0.0) {
            EXPECT_NEAR(change, -0.05, 1e-4) << "frame " << i;
            ++steps;
        }
    }
    EXPECT_GE(steps, 29);
    EXPECT_LT(w.form->Camera.CameraLift, liftBefore);
    EXPECT_EQ(w.rendered.back(), w.form->Camera) << "the final lift is drawn before resting";
}

TEST(WindowRest, APlayingMotionDrawsOnEveryPassUntilPaused) {
    Window w;
    ASSERT_TRUE(w.waitForRest());
    w.form->MotionList->setCurrentItem(w.form->MotionList->topLevelItem(1));
    w.form->LoopCheck->setChecked(true);
    w.form->PlayPause->click();
    ASSERT_TRUE(w.waitFrames(20));
    EXPECT_FALSE(w.form->idleResting());
    const double frameBefore = w.form->Core.Animator.frame();
    ASSERT_TRUE(w.waitFrames(5));
    EXPECT_NE(w.form->Core.Animator.frame(), frameBefore) << "the motion moves on";
    w.form->PlayPause->click();
    ASSERT_TRUE(w.waitForRest()) << "a paused motion lets the loop rest";
}

TEST(WindowRest, CommandsAndResizingWakeTheLoopForTheirFrame) {
    Window w;
    ASSERT_TRUE(w.waitForRest());
    struct Command {
        const char* name;
        std::function<void()> run;
    };
    const std::vector<Command> commands = {
        {"Fit to Model", [&] { w.form->FitToModel1->trigger(); }},
        {"Front view", [&] { w.form->Front1->trigger(); }},
        {"Top view", [&] { w.form->Top1->trigger(); }},
        {"Wireframe", [&] { w.form->Wireframe1->trigger(); }},
        {"Reset camera", [&] { w.form->ResetCamera1Click(); }},
        {"Resize", [&] { w.form->resize(w.form->width() + 40, w.form->height() + 30); }},
        {"Reload", [&] { w.form->Reload1->trigger(); }},
    };
    for (const Command& command : commands) {
        SCOPED_TRACE(command.name);
        ASSERT_TRUE(w.waitForRest());
        const int before = w.frames;
        command.run();
        EXPECT_TRUE(QTest::qWaitFor([&] { return w.frames > before; }, 10000));
        EXPECT_TRUE(w.waitForRest());
        EXPECT_EQ(w.rendered.back(), w.form->Camera);
    }
}

MOXTREL_UI_TEST_MAIN()
