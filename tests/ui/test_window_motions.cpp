// The "motions" section and View > "Bones" in the real window under Xvfb: a generated arm is
// chosen a motion, played, paused with the button and with Space on the view, scrubbed with the
// time slider, drawn with its skeleton, and put back in its stored pose pixel for pixel.
#include "app/main_form.h"
#include "app/render_gl_panel.h"
#include "app/rollup_bar.h"
#include "tests/support/file_bytes.h"
#include "tests/support/dds_writer.h"
#include "tests/support/model_fakes.h"
#include "tests/support/scripted_keyboard.h"
#include "tests/support/skeletal_model.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_main.h"
#include "tests/support/window_harness.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTreeWidget>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QMouseEvent>
#include <QTest>

#include <filesystem>
#include <fstream>

namespace {

struct Window : WindowHarness {
    TempDir dir;

    Window() {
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
        open(dir.file("arm.ogf"));
        EXPECT_TRUE(waitFrames(2));
    }
    ~Window() { stop(); }
    QImage grab() {
        waitFrames(2);
        return WindowHarness::grab();
    }
    ModelAnimator& animator() { return form->Core.Animator; }
};

// The mean height on screen (pixels from the top) of the arm's red pixels, and how many.
struct Red {
    int count = 0;
    double y = 0;
};

Red redPixels(const QImage& image) {
    Red red;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor p = image.pixelColor(x, y);
            if (p.red() > 150 && p.green() < 60 && p.blue() < 60) {
                ++red.count;
                red.y += y;
            }
        }
    if (red.count)
        red.y /= red.count;
    return red;
}

int yellowPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor p = image.pixelColor(x, y);
            count += p.red() > 200 && p.green() > 170 && p.blue() < 60;
        }
    return count;
}

TEST(WindowMotions, ChoosePlayPauseScrubAndBackToTheStoredPose) {
    Window w;
    TMainForm& form = *w.form;
    EXPECT_TRUE(form.MotionsSection->isExpanded());
    ASSERT_EQ(form.MotionList->topLevelItemCount(), 3);
    EXPECT_EQ(form.MotionList->topLevelItem(1)->text(0), "bend  (31)");
    EXPECT_EQ(form.MotionList->topLevelItem(2)->text(0), "raise  (16)");
    EXPECT_EQ(form.MotionList->indexOfTopLevelItem(form.MotionList->currentItem()), 0);
    EXPECT_FALSE(form.PlayPause->isEnabled());
    EXPECT_NE(form.ModelInfoText->text().indexOf("2 bones, 2 motions"), -1)
        << form.ModelInfoText->text().toStdString();
    const QImage stored = w.grab();
    const Red storedRed = redPixels(stored);
    ASSERT_GT(storedRed.count, 50);

    form.MotionList->setCurrentItem(form.MotionList->topLevelItem(1));
    EXPECT_EQ(w.animator().chosen(), 0);
    EXPECT_TRUE(form.PlayPause->isEnabled());
    EXPECT_EQ(form.TimeSlider->maximum(), 30 * TMainForm::kSliderStepsPerFrame);

    // Play: time passes frame by frame; Pause: it stands still.
    form.PlayPause->click();
    EXPECT_TRUE(w.animator().Playing);
    EXPECT_EQ(form.PlayPause->text(), "Pause");
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.TimeSlider->value() > 0; }, 10000));
    form.PlayPause->click();
    EXPECT_FALSE(w.animator().Playing);
    const double paused = w.animator().frame();
    w.waitFrames(5);
    EXPECT_EQ(w.animator().frame(), paused);

    // Space on the view plays and pauses too.
    form.RenderPanel->requestActivate();
    QTest::keyClick(form.RenderPanel, Qt::Key_Space);
    EXPECT_TRUE(w.animator().Playing);
    QTest::keyClick(form.RenderPanel, Qt::Key_Space);
    EXPECT_FALSE(w.animator().Playing);

    // Scrub to frame 30: the arm is bent up, its pixels higher on the screen.
    form.TimeSlider->setValue(30 * TMainForm::kSliderStepsPerFrame);
    EXPECT_DOUBLE_EQ(w.animator().frame(), 30.0);
    EXPECT_EQ(form.FrameLabel->text(), "frame 30.0 / 31");
    const Red bent = redPixels(w.grab());
    ASSERT_GT(bent.count, 50);
    EXPECT_LT(bent.y, storedRed.y - 10);

    // The skeleton over the model.
    EXPECT_EQ(yellowPixels(w.grab()), 0);
    form.Bones1->trigger();
    EXPECT_TRUE(form.Bones1->isChecked());
    EXPECT_GT(yellowPixels(w.grab()), 20);
    form.Bones1->trigger();

    // Back to the stored pose: the very same picture as before any motion.
    form.MotionList->setCurrentItem(form.MotionList->topLevelItem(0));
    EXPECT_EQ(w.animator().chosen(), -1);
    EXPECT_FALSE(form.PlayPause->isEnabled());
    EXPECT_EQ(w.grab(), stored);
}

TEST(WindowMotions, OpenMotionsAddsAFileAndLoopOffStopsAtTheEnd) {
    Window w;
    TMainForm& form = *w.form;
    MotionSetSpec extra = armMotions();
    extra.Motions.resize(1);
    extra.Motions[0].Name = "wave";
    extra.Motions[0].Frames = 2;
    for (MotionTrackSpec& track : extra.Motions[0].Tracks)
        track.Rotations.resize(std::min<std::size_t>(track.Rotations.size(), 2));
    writeBytes(w.dir.file("extra.omf"), buildOmf(extra));
    w.dialog.MotionAnswer = w.dir.file("extra.omf");
    form.OpenMotions1->trigger();
    ASSERT_EQ(form.MotionList->topLevelItemCount(), 4);
    EXPECT_EQ(form.MotionList->topLevelItem(3)->text(0), "wave  (2)");

    form.LoopCheck->setChecked(false);
    form.MotionList->setCurrentItem(form.MotionList->topLevelItem(3));
    form.PlayPause->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.animator().Playing; }, 10000));
    EXPECT_DOUBLE_EQ(w.animator().frame(), 1.0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.PlayPause->text() == "Play"; }, 5000));
    EXPECT_TRUE(w.messages.Messages.empty());
}

TEST(WindowMotions, ANewModelStartsWithAnEmptyFilterAndReloadKeepsIt) {
    Window w;
    TMainForm& form = *w.form;
    form.MotionFilter->setText("raise");
    ASSERT_TRUE(form.MotionList->topLevelItem(1)->isHidden()) << "bend is filtered out";
    // A reload is the same model: the filter stays, and so does what it hides.
    form.Reload1->trigger();
    EXPECT_EQ(form.MotionFilter->text(), "raise");
    EXPECT_TRUE(form.MotionList->topLevelItem(1)->isHidden());
    // Another model opened (here the same file again, as an Open): every motion is listed.
    writeBytes(w.dir.file("other.ogf"), armModel());
    w.open(w.dir.file("other.ogf"));
    EXPECT_EQ(form.MotionFilter->text(), "");
    ASSERT_EQ(form.MotionList->topLevelItemCount(), 3);
    for (int row = 0; row < 3; ++row)
        EXPECT_FALSE(form.MotionList->topLevelItem(row)->isHidden()) << row;
}

TEST(WindowMotions, LongNamesAreShownWholeAndAWiderPanelWidensTheList) {
    Window w;
    TMainForm& form = *w.form;
    MotionSetSpec extra = armMotions();
    extra.Motions.resize(1);
    extra.Motions[0].Name = "wpn_ak74_reload_empty_with_grenade_launcher_attached_slowly";
    writeBytes(w.dir.file("long.omf"), buildOmf(extra));
    w.dialog.MotionAnswer = w.dir.file("long.omf");
    form.OpenMotions1->trigger();
    ASSERT_EQ(form.MotionList->topLevelItemCount(), 4);
    QTreeWidgetItem* item = form.MotionList->topLevelItem(3);
    const int textWidth = form.MotionList->fontMetrics().horizontalAdvance(item->text(0));
    EXPECT_EQ(form.MotionList->textElideMode(), Qt::ElideNone);
    EXPECT_GE(form.MotionList->columnWidth(0), textWidth) << "the column holds the whole name";
    EXPECT_EQ(form.MotionList->width(), 180) << "at the bar's own width the list is as laid out";

    // The grip on the bar's left edge dragged 150 pixels to the left widens the bar and the list.
    QWidget* grip = form.findChild<QWidget*>("PanelGrip");
    ASSERT_NE(grip, nullptr);
    const int barWidth = form.PanelBar->width();
    const QPoint start(2, grip->height() / 2);
    QTest::mousePress(grip, Qt::LeftButton, Qt::NoModifier, start);
    QMouseEvent move(QEvent::MouseMove, QPointF(start - QPoint(150, 0)),
                     grip->mapToGlobal(QPointF(start - QPoint(150, 0))), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(grip, &move);
    QTest::mouseRelease(grip, Qt::LeftButton, Qt::NoModifier, start - QPoint(150, 0));
    EXPECT_EQ(form.PanelBar->width(), barWidth + 150);
    EXPECT_EQ(form.MotionList->width(), form.MotionsSection->width() - 16);
    EXPECT_GT(form.MotionList->width(), 180 + 150 - 16);
    EXPECT_EQ(form.RenderPanelContainer->width() + form.PanelBar->width(),
              form.centralWidget()->width());
}

} // namespace

MOXTREL_UI_TEST_MAIN()
