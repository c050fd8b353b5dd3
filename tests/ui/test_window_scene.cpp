// The window's second day under Xvfb: the viewport after a resize made while empty, the named
// views on a character with a marked face, the grid, the meshes' check boxes, the motion list
// over thousands of names, a HUD pair on one time slider, the empty view's hint, and what the
// View options and the recent list keep.
#include "app/main_form.h"
#include "app/render_gl_panel.h"
#include "app/rollup_bar.h"
#include "tests/support/dds_writer.h"
#include "tests/support/file_bytes.h"
#include "tests/support/hud_models.h"
#include "tests/support/model_fakes.h"
#include "tests/support/scripted_keyboard.h"
#include "tests/support/skeletal_model.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_main.h"
#include "tests/support/window_harness.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>
#include <filesystem>

namespace {

// Drives the window through its own actions, lists and keys, then checks the state the form holds
// and the pixels of a frame captured on demand. Textures are solid colours written into a
// temporary folder before the window starts, so counting pixels of one colour tells whether a mesh
// was drawn. The settings file in that folder points the window at those textures. Results that
// arrive through the event loop are waited for with a time limit; the others are checked straight
// after the call.
void writeTexture(const TempDir& dir, const std::string& name, DdsColour colour) {
    DdsImage image;
    image.width = image.height = 8;
    image.top = image.bottom = colour;
    std::filesystem::create_directories(std::filesystem::path(dir.file("textures/" + name)).parent_path());
    writeBytes(dir.file("textures/" + name + ".dds"), makeDds(image));
}

// The files and the settings are written before start(), because the window reads its texture
// folder and saved options from them. The base class holds the window and this struct holds the
// folder.
struct Window : WindowHarness {
    // A member of a derived struct is destroyed before the base class, so without the stop() in
    // the destructor this folder would go while the window still runs.
    TempDir dir;

    // The view text is appended after the [path] section, so it has to open with its own header,
    // as "[view]\nGrid=1\n" does. Left empty, the options start at their defaults.
    explicit Window(const std::string& view = "") {
        writeTexture(dir, "people/body", {128, 128, 128, 255});
        writeTexture(dir, "people/face", {255, 0, 0, 255});
        writeTexture(dir, "hud/hands", {0, 0, 255, 255});
        writeTexture(dir, "hud/weapon", {0, 255, 0, 255});
        writeBytes(dir.file("character.ogf"), markedFaceModel());
        writeBytes(dir.file("hands.ogf"), hudHandsModel());
        writeBytes(dir.file("weapon.ogf"), hudWeaponModel());
        dir.write("config.cfg", "[path]\ntextures=" + dir.file("textures") + "\n" + view);
        AppServices services;
        services.SettingsPath = dir.file("config.cfg");
        services.Home = dir.path().string();
        start(services);
    }
    // The window goes before the folder it reads and saves in.
    ~Window() { stop(); }
    // Hides the base class's open() so that tests can give a bare file name. The qualified call is
    // needed: an unqualified one would find this function again and recurse.
    void open(const std::string& name) { WindowHarness::open(dir.file(name)); }
    std::vector<std::uint8_t> frame() { return form->Core.captureFrame(*form->RenderPanel); }
    int width() const { return form->RenderPanel->clientWidth(); }
    int height() const { return form->RenderPanel->clientHeight(); }
};

// Takes a plain function pointer, so isRed and lambdas that capture nothing both fit. The bytes
// are read in threes, and the i + 2 bound leaves out an incomplete last pixel; an empty frame
// counts as 0.
int countPixels(const std::vector<std::uint8_t>& rgb, bool (*match)(int r, int g, int b)) {
    int count = 0;
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
        count += match(rgb[i], rgb[i + 1], rgb[i + 2]);
    return count;
}

// The limits leave room for shading and filtering around the face texture's 255, 0, 0, while the
// body's 128, 128, 128 fails on all three channels.
bool isRed(int r, int g, int b) {
    return r > 150 && g < 60 && b < 60;
}

TEST(WindowScene, AResizeWhileEmptyMovesTheViewportForTheNextModel) {
    Window w;
    EXPECT_TRUE(w.form->EmptyHint->isVisible());
    w.form->resize(1100, 800);
    // The new size reaches the panel through the event loop, so the test waits for its width
    // instead of reading it right after resize().
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.width() > 850; }, 5000))
        << w.form->width() << " " << w.width() << " " << w.form->RenderPanelContainer->width();
    // Handles what is still queued once the width has changed, before the viewport kept by the
    // core is compared with the panel.
    QApplication::processEvents();
    EXPECT_EQ(w.form->Core.Render.ViewportWidth, w.width());
    EXPECT_EQ(w.form->Core.Render.ViewportHeight, w.height());

    // Set before the open, because the centring and height checks below hold only for a model
    // framed as it is opened.
    w.form->FitOnOpen1->setChecked(true);
    w.open("character.ogf");
    EXPECT_FALSE(w.form->EmptyHint->isVisible());
    // Framed, the character stands in the middle of the whole panel, not of an old corner.
    const std::vector<std::uint8_t> rgb = w.frame();
    // Fatal on purpose: the loop below indexes the bytes by the panel's size, and a smaller frame
    // would be read past its end.
    ASSERT_EQ(rgb.size(), static_cast<std::size_t>(w.width() * w.height() * 3));
    // The bounds start inside out, so the first matching pixel sets all four. With no match right
    // stays -1, which the assertion after the loop catches.
    int left = w.width(), right = -1, top = w.height(), bottom = -1;
    for (int y = 0; y < w.height(); ++y)
        for (int x = 0; x < w.width(); ++x) {
            // Rows follow one another without padding, three bytes a pixel. In a panel 900 wide, x
            // = 5 and y = 2 gives (2 * 900 + 5) * 3 = 5415.
            const std::uint8_t* p = &rgb[(static_cast<std::size_t>(y) * w.width() + x) * 3];
            // Grey means channels within 12 of each other and brighter than 40. The bytes are
            // promoted to int before the subtraction, so a negative difference reaches std::abs
            // intact.
            const bool grey = std::abs(p[0] - p[1]) < 12 && std::abs(p[1] - p[2]) < 12 && p[0] > 40;
            if (grey || isRed(p[0], p[1], p[2])) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    ASSERT_GE(right, 0);
    // The middle of the drawn area may miss the panel's middle by 5 percent: in a panel 900 wide,
    // by 45 pixels from 450.
    EXPECT_NEAR((left + right) / 2.0, w.width() / 2.0, w.width() * 0.05);
    EXPECT_NEAR((top + bottom) / 2.0, w.height() / 2.0, w.height() * 0.05);
    EXPECT_GT(bottom - top, w.height() * 0.8);
}

TEST(WindowScene, FrontShowsTheFaceAndBackHidesIt) {
    Window w;
    w.open("character.ogf");
    // The camera a model is first seen with looks from behind: no face.
    EXPECT_EQ(countPixels(w.frame(), isRed), 0);
    w.form->RenderPanel->requestActivate();
    // The key goes to the panel's own native window, not to the form, so this also shows that the
    // menu's shortcut works from the view.
    QTest::keyClick(w.form->RenderPanel, Qt::Key_1); // View > Front
    // Kept as the measure for the side views and for the return to Front at the end.
    const int front = countPixels(w.frame(), isRed);
    EXPECT_GT(front, 200);
    w.form->Back1->trigger();
    EXPECT_EQ(countPixels(w.frame(), isRed), 0);
    for (QAction* side : {w.form->Left1, w.form->Right1}) {
        side->trigger();
        // From the side the face may show only a sliver: with 300 red pixels in front, fewer than
        // 30 may remain.
        EXPECT_LT(countPixels(w.frame(), isRed), front / 10);
    }
    // The check below takes the absolute value, so a pitch of -67 or of -73 passes.
    w.form->Top1->trigger();
    // Straight down, but for the 3 degrees Fit to Model keeps off the up axis.
    EXPECT_NEAR(std::abs(w.form->Camera.OrbitPitch + 70.0f), 3.0f, 0.01f);
    w.form->Front1->trigger();
    // The same count to the pixel: the views visited in between leave nothing behind in the camera
    // that changes the picture.
    EXPECT_EQ(countPixels(w.frame(), isRed), front);
}

TEST(WindowScene, GridKeyDrawsGreySquaresAndTheViewOptionsAreKept) {
    Window w;
    w.open("character.ogf");
    // An exact match, unlike isRed, since the grid's lines are looked for in one known grey. The
    // body's texture is 128, not 115.
    const auto gridGrey = [](int r, int g, int b) { return r == 115 && g == 115 && b == 115; };
    // Zero before the grid is on, so the pixels counted after the key press can only come from the
    // grid.
    EXPECT_EQ(countPixels(w.frame(), gridGrey), 0);
    w.form->RenderPanel->requestActivate();
    QTest::keyClick(w.form->RenderPanel, Qt::Key_G);
    EXPECT_TRUE(w.form->Grid1->isChecked());
    EXPECT_GT(countPixels(w.frame(), gridGrey), 100);
    w.form->Bones1->setChecked(true);
    w.form->MissingChecker1->setChecked(true);
    w.form->close();
    const std::string saved = w.dir.read("config.cfg");
    // Searched as one run of text, which fixes the order of the three lines too. Bones was
    // switched on before Missing_Checker, so the order in the file is not the order of the
    // changes.
    EXPECT_NE(saved.find("Missing_Checker=1\nGrid=1\nBones=1\n"), std::string::npos) << saved;

    // Read back at the next start.
    Window again("[view]\nGrid=1\nBones=1\n");
    EXPECT_TRUE(again.form->Grid1->isChecked());
    EXPECT_TRUE(again.form->Bones1->isChecked());
    // The settings given to this second window do not name Missing_Checker, and a missing key
    // leaves the option off.
    EXPECT_FALSE(again.form->MissingChecker1->isChecked());
    // The menu's check mark alone would not prove the option works; the saved value has to reach
    // the animator as well.
    EXPECT_TRUE(again.form->Core.Animator.ShowBones);
}

TEST(WindowScene, MeshCheckBoxesHideUntilTheNextOpenAndReloadKeepsThem) {
    Window w;
    w.open("character.ogf");
    // A model opens seen from behind, where the red count is 0 whatever the check box says. Only
    // from the front does the count tell hidden from shown.
    w.form->Front1->trigger();
    ASSERT_EQ(w.form->MeshList->count(), 2);
    // A list inside a folded section is not visible, so visibility is asked for only when the
    // section is open.
    EXPECT_TRUE(w.form->MeshList->isVisible() || !w.form->ModelInfo->isExpanded());
    EXPECT_EQ(w.form->MeshList->item(1)->text(), "2: people\\face");
    EXPECT_GT(countPixels(w.frame(), isRed), 200);
    w.form->MeshList->item(1)->setCheckState(Qt::Unchecked);
    // Row 1 of the list stands for Materials[1]; the label counts from one, the index from zero.
    EXPECT_TRUE(w.form->Viewer.model()->Materials[1].Hidden);
    EXPECT_EQ(countPixels(w.frame(), isRed), 0);

    w.form->Reload1->trigger();
    // The model is asked for again after each step instead of being held by pointer, so the check
    // reads what the viewer holds now.
    EXPECT_TRUE(w.form->Viewer.model()->Materials[1].Hidden);
    EXPECT_EQ(w.form->MeshList->item(1)->checkState(), Qt::Unchecked);
    EXPECT_EQ(countPixels(w.frame(), isRed), 0);

    // The same path as before, so it is the open itself that clears the hidden mark, not a change
    // of file.
    w.open("character.ogf");
    EXPECT_FALSE(w.form->Viewer.model()->Materials[1].Hidden);
    EXPECT_EQ(w.form->MeshList->item(1)->checkState(), Qt::Checked);
}

// The arm with count motions of one frame named by name(i), and an .omf of extra ones.
std::string manyMotionsModel(const TempDir& dir, int count, std::string (*name)(int)) {
    MotionSetSpec set;
    set.Parts = {{"arm", {{"shoulder", 1}, {"elbow", 0}}}};
    for (int i = 0; i < count; ++i) {
        MotionSpec motion;
        motion.Name = name(i);
        // Two tracks, one for each of the two bones named in the part.
        motion.Tracks = {MotionTrackSpec{}, MotionTrackSpec{}};
        set.Motions.push_back(motion);
    }
    OgfFileSpec file;
    file.Meshes = {armMesh()};
    // The chunks are joined into one run of bytes in a fixed order: bone names, ik, motion
    // parameters, motions.
    std::vector<std::uint8_t> trailer = boneNamesChunk(armBones());
    for (const std::vector<std::uint8_t>& chunk :
         {ikChunk(armBones()), motionParamsChunk(set), motionsChunk(set)})
        trailer.insert(trailer.end(), chunk.begin(), chunk.end());
    file.Trailer = trailer;
    const std::string path = dir.file("many.ogf");
    writeBytes(path, buildOgf(file));
    return path;
}

// The stems differ in letter case to exercise the filter and the sorting. The remainder picks the
// stem: 1001 % 3 is 2 and gives "CROUCH_1001", 997 % 3 is 1 and gives "walk_997".
std::string motionName(int i) {
    static const char* const kStems[] = {"Stand_", "walk_", "CROUCH_"};
    return kStems[i % 3] + std::to_string(i);
}

// Gives the first column of the rows a filter left visible, in list order, so a comparison checks
// the order as well as the choice.
std::vector<QString> shownRows(QTreeWidget* list) {
    std::vector<QString> rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (!list->topLevelItem(i)->isHidden())
            rows.push_back(list->topLevelItem(i)->text(0));
    return rows;
}

TEST(WindowScene, MotionListFiltersThreeThousandNamesShowsSourcesAndIsReachable) {
    Window w;
    constexpr int kMotions = 3000;
    manyMotionsModel(w.dir, kMotions, motionName);
    w.open("many.ogf");
    TMainForm& form = *w.form;
    QTreeWidget* list = form.MotionList;
    // One row more than there are motions: the stored pose comes first.
    ASSERT_EQ(list->topLevelItemCount(), kMotions + 1);

    // Reachable at the default size: the section is open, those above it folded, all of it
    // inside the side panel.
    EXPECT_TRUE(form.MotionsSection->isExpanded());
    // Walks the sections from the top and stops at the motions, so those below it are not held to
    // being folded.
    for (RollupSection* section : form.PanelBar->sections()) {
        if (section == form.MotionsSection)
            break;
        EXPECT_FALSE(section->isExpanded()) << section->objectName().toStdString();
    }
    // The section's rectangle in the bar's own coordinates: a negative top would mean that it is
    // scrolled out of reach.
    const QRect inBar(form.MotionsSection->mapTo(form.PanelBar, QPoint(0, 0)),
                      form.MotionsSection->size());
    EXPECT_GE(inBar.top(), 0);
    EXPECT_LE(inBar.bottom(), form.PanelBar->height());

    // Any part of a name, in any case.
    form.MotionFilter->setText("crouch_1");
    // The stored pose matches no filter text here and is still expected, so a filter must not hide
    // it. Each other row ends in its number of frames, 1.
    std::vector<QString> expected = {"(stored pose)"};
    for (int i = 0; i < kMotions; ++i)
        if (i % 3 == 2 && std::to_string(i).rfind('1', 0) == 0)
            expected.push_back(QString::fromStdString(motionName(i)) + "  (1)");
    EXPECT_EQ(shownRows(list), expected);
    // Matches from the middle of a name. Only "Stand_" contains "nd_", so the hits are 291, 294,
    // 297 and the 33 multiples of three from 2901 to 2997.
    form.MotionFilter->setText("ND_29");
    std::vector<QString> nd29 = {"(stored pose)"};
    for (int i = 0; i < kMotions; ++i)
        if (QString::fromStdString(motionName(i)).contains("nd_29", Qt::CaseInsensitive))
            nd29.push_back(QString::fromStdString(motionName(i)) + "  (1)");
    // Keeps the comparison below from passing on a nearly empty list; 36 names and the stored pose
    // make 37.
    EXPECT_GT(nd29.size(), 10u);
    EXPECT_EQ(shownRows(list), nd29);
    form.MotionFilter->clear();
    EXPECT_EQ(shownRows(list).size(), static_cast<std::size_t>(kMotions + 1));

    // An .omf that gives "walk_1" again: both rows shown and marked, each with its source.
    MotionSetSpec extra;
    extra.Parts = {{"arm", {{"shoulder", 1}, {"elbow", 0}}}};
    MotionSpec again;
    again.Name = "WALK_1";
    // Two frames instead of one, so the rows of the two motions can be told apart by the number in
    // brackets.
    again.Frames = 2;
    again.Tracks = {MotionTrackSpec{}, MotionTrackSpec{}};
    extra.Motions = {again};
    writeBytes(w.dir.file("extra.omf"), buildOmf(extra));
    w.dialog.MotionAnswer = w.dir.file("extra.omf");
    form.OpenMotions1->trigger();
    form.MotionFilter->setText("walk_1");
    // The asterisk is matched as a plain character and hidden rows are searched too, so exactly
    // two marked rows exist in the whole list, not just among the filtered ones.
    const QList<QTreeWidgetItem*> marked = list->findItems("*", Qt::MatchContains, 0);
    ASSERT_EQ(marked.size(), 2);
    EXPECT_EQ(marked[0]->text(0), "walk_1  (1) *");
    EXPECT_EQ(marked[0]->text(1), "embedded");
    EXPECT_EQ(marked[1]->text(0), "WALK_1  (2) *");
    EXPECT_EQ(marked[1]->text(1), "extra.omf");

    // By name: letter case aside, the file's order among equal names.
    form.MotionFilter->clear();
    form.MotionOrder->setCurrentIndex(1);
    // The 3000 embedded motions, one from the .omf and the stored pose.
    ASSERT_EQ(list->topLevelItemCount(), kMotions + 2);
    EXPECT_EQ(list->topLevelItem(0)->text(0), "(stored pose)");
    // Numbers sort as text: "1001" comes before "101" and "11", and at the other end "997" follows
    // "97".
    EXPECT_EQ(list->topLevelItem(1)->text(0), "CROUCH_1001  (1)");
    EXPECT_EQ(list->topLevelItem(kMotions + 1)->text(0), "walk_997  (1)");
    // Picked by its row, not by its name: the spelling "WALK_1" below shows that the motion from
    // the .omf was chosen, not the embedded "walk_1".
    list->setCurrentItem(list->findItems("WALK_1  (2) *", Qt::MatchExactly, 0).value(0));
    ASSERT_NE(form.Core.Animator.chosenMotion(), nullptr);
    EXPECT_EQ(form.Core.Animator.chosenMotion()->Name, "WALK_1");
    form.MotionOrder->setCurrentIndex(0);
    EXPECT_EQ(list->topLevelItem(1)->text(0), "Stand_0  (1)");
}

// Gives null when no row has exactly this text, since value(0) of an empty list is a default
// pointer; callers check it first.
QTreeWidgetItem* motionRow(QTreeWidget* list, const QString& text) {
    return list->findItems(text, Qt::MatchExactly, 0).value(0);
}

// The game's names are Windows-1251 bytes: the mesh and motion lists show their letters.
TEST(WindowScene, NamesAreShownAsWindows1251Text) {
    Window w;
    ArmModelOptions options;
    MotionSetSpec set = armMotions();
    set.Motions[0].Name = "\xE2\xE7\xFF\xF2\xFC"; // "взять"
    options.Motions = set;
    std::vector<std::uint8_t> arm = armModel(options);
    const std::string texture = "arm\\skin";
    // Finds the texture name in the finished file. One byte replaces one byte, so the lengths
    // stored around it stay right.
    const auto at = std::search(arm.begin(), arm.end(), texture.begin(), texture.end());
    ASSERT_NE(at, arm.end());
    *at = 0xE0; // "аrm\skin"
    writeBytes(w.dir.file("arm.ogf"), arm);
    w.open("arm.ogf");
    ASSERT_EQ(w.form->MeshList->count(), 1);
    // Byte 0xE0 is the Cyrillic letter U+0430 in Windows-1251, which is D0 B0 in UTF-8.
    EXPECT_EQ(w.form->MeshList->item(0)->text(), QString::fromUtf8("1: \xD0\xB0rm\\skin"));
    const std::vector<QString> rows = shownRows(w.form->MotionList);
    EXPECT_NE(std::find(rows.begin(), rows.end(),
                        QString::fromUtf8("\xD0\xB2\xD0\xB7\xD1\x8F\xD1\x82\xD1\x8C  (31)")),
              rows.end());
}

TEST(WindowScene, HudPairPlaysOneMotionOnOneSliderAndIsListedWithRemoveButtons) {
    Window w;
    TMainForm& form = *w.form;
    w.open("hands.ogf");
    w.dialog.setAnswer(w.dir.file("weapon.ogf"));
    form.AddModel1->trigger();
    ASSERT_EQ(form.Core.addedModels().size(), 1u);
    EXPECT_TRUE(w.messages.Messages.empty());
    // Looks the rows up afresh at each call, because adding and removing models changes them.
    const auto rows = [&] {
        return form.ShownModels->findChildren<QWidget*>("ShownModelRow", Qt::FindDirectChildrenOnly);
    };
    ASSERT_EQ(rows().size(), 2);
    EXPECT_TRUE(form.ShownModels->isExpanded());

    // Both in the picture, each with its own texture: the hands blue, the weapon green.
    form.FitToModel1->trigger();
    const auto blue = [](int r, int g, int b) { return b > 150 && r < 60 && g < 60; };
    const auto green = [](int r, int g, int b) { return g > 150 && r < 60 && b < 60; };
    std::vector<std::uint8_t> picture = w.frame();
    EXPECT_GT(countPixels(picture, blue), 100);
    EXPECT_GT(countPixels(picture, green), 100);

    QTreeWidgetItem* shoot = motionRow(form.MotionList, "shoot  (11)");
    ASSERT_NE(shoot, nullptr);
    form.MotionList->setCurrentItem(shoot);
    // The slider counts in fractions of a frame, so frame 4 is four times the steps per frame.
    // With 11 frames there are 10 intervals, hence the 0.4 share used below.
    form.TimeSlider->setValue(4 * TMainForm::kSliderStepsPerFrame);
    // A reference into the added model, so it must not be used once the remove button has been
    // clicked.
    ModelAnimator& weapon = form.Core.addedModels()[0]->Animator;
    ASSERT_NE(weapon.chosenMotion(), nullptr);
    // The hands name the motion "shoot" and the weapon "SHOOT": the pair is matched without regard
    // to letter case.
    EXPECT_EQ(weapon.chosenMotion()->Name, "SHOOT");
    EXPECT_DOUBLE_EQ(form.Core.Animator.frame(), 4.0);
    EXPECT_DOUBLE_EQ(weapon.frame(), 4.0);
    // The weapon's muzzle (x = -0.6 stored) turned about Y by a 0.4 share of its turn.
    const double angle = kWeaponShootTurn * 0.4;
    const TRenderVertex* posed = weapon.posedVertices(0);
    ASSERT_NE(posed, nullptr);
    const std::vector<float> stored = hudWeaponVertices();
    // The stored positions are a flat array of three floats a vertex, so vertex 8 has its X at 24
    // and its Z at 26. Both go into a turn about Y.
    EXPECT_NEAR(posed[8].X, stored[24] * std::cos(angle) + stored[26] * std::sin(angle), 1e-3);
    EXPECT_NEAR(posed[8].Z, -stored[24] * std::sin(angle) + stored[26] * std::cos(angle), 1e-3);

    // Playing moves both on one clock.
    form.PlayPause->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.Core.Animator.frame() > 5.0; }, 10000));
    form.PlayPause->click();
    // Exact equality, not a tolerance: after the pause both animators must hold the very same
    // time.
    EXPECT_DOUBLE_EQ(weapon.frame(), form.Core.Animator.frame());

    // Remove the weapon by its button; add it back; Close All removes all.
    auto* remove = rows()[1]->findChild<QPushButton*>("RemoveShownModel");
    ASSERT_NE(remove, nullptr);
    remove->click();
    // The removal and the rebuilt rows may come on a later turn of the event loop, so both are
    // waited for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.Core.addedModels().empty(); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return rows().size() == 1; }, 5000));
    EXPECT_EQ(countPixels(w.frame(), green), 0);
    // The dialog still answers with weapon.ogf from before, so the same weapon is added again.
    form.AddModel1->trigger();
    ASSERT_EQ(form.Core.addedModels().size(), 1u);
    form.Button3->click();
    EXPECT_TRUE(form.Core.addedModels().empty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return rows().empty(); }, 5000));
    EXPECT_TRUE(form.EmptyHint->isVisible());
}

TEST(WindowScene, PageDownBrowsingLeavesTheRecentListAlone) {
    Window w;
    w.open("character.ogf");
    ASSERT_EQ(w.form->recentFiles().size(), 1u);
    for (int i = 0; i < 2; ++i) // character, hands, weapon
        w.form->NextModel1->trigger();
    // Makes sure that browsing really left the first file; otherwise an unchanged recent list
    // would prove nothing.
    EXPECT_NE(w.form->Core.CurrentFile, w.dir.file("character.ogf"));
    ASSERT_EQ(w.form->recentFiles().size(), 1u);
    EXPECT_EQ(std::filesystem::path(w.form->recentFiles()[0]).filename(), "character.ogf");
}

} // namespace

MOXTREL_UI_TEST_MAIN()
