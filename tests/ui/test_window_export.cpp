// File > "Export…" (Ctrl+E) in the real window under Xvfb: the model shown is written as it is
// shown, with its bones and motions in the stored pose, in its pose (and without bones) while a
// motion is chosen, with the effect meshes only while View > "Effects" shows them; a model added
// beside it is written with it, and "Export Listed Motions…" keeps the motions the list shows.
#include "app/main_form.h"
#include "tests/support/export_models.h"
#include "tests/support/file_bytes.h"
#include "tests/support/hud_models.h"
#include "tests/support/level_writer.h"
#include "tests/support/model_fakes.h"
#include "tests/support/scripted_keyboard.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_main.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTreeWidget>
#include <QTest>
#include <tiny_gltf.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

struct Window {
    TempDir dir;
    std::vector<ExportModel> models = writeExportModels(dir.file("tree"));
    RecordingMessageSink messages;
    ScriptedKeyboard keyboard;
    FakeFileDialog dialog;
    std::unique_ptr<TMainForm> form;

    Window() {
        std::ofstream(dir.file("config.cfg")) << "[path]\ntextures=" << dir.file("none") << "\n";
        AppServices services;
        services.SettingsPath = dir.file("config.cfg");
        services.Messages = &messages;
        services.Keyboard = &keyboard;
        services.Dialog = &dialog;
        services.Pictures = dir.file("pictures");
        fs::create_directories(services.Pictures);
        form = std::make_unique<TMainForm>(services);
        EXPECT_TRUE(form->FormCreate().Run);
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }
    void open(const std::string& name) {
        dialog.setAnswer(dir.file("tree/gamedata/meshes/" + name + ".ogf"));
        form->OpenModel->trigger();
    }
    // By the menu, or by Ctrl+E with the keyboard focus on the widget given.
    void exportTo(const std::string& name, QWidget* focus = nullptr) {
        if (!focus) {
            dialog.ExportAnswer = dir.file(name);
            form->ExportModel1->trigger();
            return;
        }
        focus->setFocus();
        EXPECT_EQ(QApplication::focusWidget(), focus);
        exportByKey(name);
    }
    // By Ctrl+E wherever the keyboard focus is.
    void exportByKey(const std::string& name) {
        dialog.ExportAnswer = dir.file(name);
        QTest::keyClick(form->windowHandle(), Qt::Key_E, Qt::ControlModifier);
    }
};

tinygltf::Model load(const std::string& file) {
    tinygltf::TinyGLTF loader;
    tinygltf::Model model;
    std::string error, warning;
    EXPECT_TRUE(loader.LoadBinaryFromFile(&model, &error, &warning, file)) << error;
    return model;
}

TEST(WindowExport, TheModelIsWrittenAsItIsShown) {
    Window w;
    EXPECT_EQ(w.form->ExportModel1->text(), "Export…");
    EXPECT_EQ(w.form->ExportModel1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_E));

    // Nothing open: said so, and no dialog.
    w.exportTo("nothing.glb", w.form->Button3);
    ASSERT_EQ(w.messages.Messages.size(), 1u);
    EXPECT_TRUE(w.messages.Messages[0].Error);
    EXPECT_TRUE(w.dialog.ExportAsked.empty());
    w.messages.Messages.clear();

    // The stored pose: the skin, the bones and both motions.
    w.open("skin2");
    w.exportTo("arm.glb", w.form->MeshList);
    ASSERT_EQ(w.dialog.ExportAsked.size(), 1u);
    EXPECT_EQ(w.dialog.ExportAsked[0],
              (std::pair<std::string, std::string>{w.dir.file("pictures"), "skin2.glb"}));
    ASSERT_TRUE(w.messages.Messages.empty()) << w.messages.Messages[0].Text;
    const tinygltf::Model stored = load(w.dir.file("arm.glb"));
    EXPECT_EQ(stored.skins.size(), 1u);
    ASSERT_EQ(stored.animations.size(), 2u);
    EXPECT_EQ(stored.animations[1].name, "raise");

    // "bend" chosen at its last frame: the posed meshes alone.
    w.form->MotionList->setCurrentItem(w.form->MotionList->topLevelItem(1));
    w.form->TimeSlider->setValue(30 * TMainForm::kSliderStepsPerFrame);
    w.exportTo("bent.glb");
    const tinygltf::Model bent = load(w.dir.file("bent.glb"));
    EXPECT_TRUE(bent.skins.empty());
    EXPECT_TRUE(bent.animations.empty());
    const tinygltf::Accessor& stretched =
        stored.accessors[static_cast<std::size_t>(stored.meshes[0].primitives[0].attributes.at("POSITION"))];
    const tinygltf::Accessor& posed =
        bent.accessors[static_cast<std::size_t>(bent.meshes[0].primitives[0].attributes.at("POSITION"))];
    // Straight, the arm reaches 2 m along glTF's -X; bent by 45° and 90°, far less.
    EXPECT_NEAR(stretched.minValues[0], -2.0, 1e-5);
    EXPECT_GT(posed.minValues[0], -1.5);

    // Effects: left out, then written once View > "Effects" shows them.
    // Ctrl+E is the export in a line edit too, where X11 binds it to the line's end.
    w.open("draw_modes");
    w.exportTo("modes.glb", w.form->MotionFilter);
    EXPECT_EQ(load(w.dir.file("modes.glb")).meshes.size(), 5u);
    w.form->Effects1->trigger();
    w.exportTo("modes_effects.glb", w.form->MotionFilter);
    EXPECT_EQ(load(w.dir.file("modes_effects.glb")).meshes.size(), 6u);

    // A file that cannot be written is told, with its name.
    w.messages.Messages.clear();
    w.exportTo("no/such/folder/arm.glb");
    ASSERT_EQ(w.messages.Messages.size(), 1u);
    EXPECT_TRUE(w.messages.Messages[0].Error);
    EXPECT_NE(w.messages.Messages[0].Text.find("no/such/folder/arm.glb"), std::string::npos)
        << w.messages.Messages[0].Text;

    // A level shown: its drawn visuals, one mesh per shader, offered under its folder's name.
    w.messages.Messages.clear();
    const std::string level = w.dir.file("tree/gamedata/levels/l01");
    fs::create_directories(level);
    ASSERT_TRUE(writeTestLevelFolder(level, makeCoverageTestLevel()));
    w.dialog.LevelAnswer = level + "/level.geom";
    w.form->OpenLevel1->trigger();
    ASSERT_TRUE(w.form->Core.levelShown());
    w.exportByKey("level.glb");
    ASSERT_TRUE(w.messages.Messages.empty()) << w.messages.Messages[0].Text;
    EXPECT_EQ(w.dialog.ExportAsked.back().second, "l01.glb");
    const tinygltf::Model exported = load(w.dir.file("level.glb"));
    ASSERT_EQ(exported.meshes.size(), 4u);
    EXPECT_EQ(exported.meshes[0].primitives[0].attributes.count("TEXCOORD_1"), 1u);
    EXPECT_TRUE(exported.skins.empty());
}

// The HUD pair shown (the weapon added by File > "Add Model…"): Ctrl+E writes both models, each
// with its skin, and every motion, "shoot" once for both; "Export Listed Motions…" writes only
// the motions the list's filter leaves shown.
TEST(WindowExport, TheHudPairIsWrittenWholeAndTheListedMotionsAlone) {
    Window w;
    writeBytes(w.dir.file("hud/hands.ogf"), hudHandsModel());
    writeBytes(w.dir.file("hud/weapon.ogf"), hudWeaponModel());
    w.dialog.setAnswer(w.dir.file("hud/hands.ogf"));
    w.form->OpenModel->trigger();
    w.dialog.setAnswer(w.dir.file("hud/weapon.ogf"));
    w.form->AddModel1->trigger();
    ASSERT_EQ(w.form->Core.addedModels().size(), 1u);

    w.exportByKey("pair.glb");
    ASSERT_TRUE(w.messages.Messages.empty()) << w.messages.Messages[0].Text;
    const tinygltf::Model pair = load(w.dir.file("pair.glb"));
    EXPECT_EQ(pair.meshes.size(), 2u);
    EXPECT_EQ(pair.skins.size(), 2u);
    std::vector<std::string> names;
    for (const tinygltf::Animation& animation : pair.animations)
        names.push_back(animation.name);
    EXPECT_EQ(names, (std::vector<std::string>{"shoot", "hands_idle", "weapon_idle"}));

    EXPECT_EQ(w.form->ExportListedMotions1->text(), "Export Listed Motions…");
    w.form->MotionFilter->setText("sho");
    w.dialog.ExportAnswer = w.dir.file("listed.glb");
    w.form->ExportListedMotions1->trigger();
    ASSERT_TRUE(w.messages.Messages.empty()) << w.messages.Messages[0].Text;
    const tinygltf::Model listed = load(w.dir.file("listed.glb"));
    ASSERT_EQ(listed.animations.size(), 1u);
    EXPECT_EQ(listed.animations[0].name, "shoot");
    EXPECT_EQ(listed.skins.size(), 2u);
    // Ctrl+E stays the export of every motion, whatever the list shows.
    w.exportByKey("all.glb");
    EXPECT_EQ(load(w.dir.file("all.glb")).animations.size(), 3u);
}

} // namespace

MOXTREL_UI_TEST_MAIN()
