// Opening a file that is missing or is not an .ogf model in the window: an error box names the
// file and what is wrong, and the Open command still does what it always did (a new, empty
// model is shown, so the axes and the camera keep working).
#include "app/main_form.h"
#include "tests/support/model_fakes.h"
#include "tests/support/ogf_writer.h"
#include "tests/support/scripted_keyboard.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_main.h"

#include <gtest/gtest.h>

TEST(OpenProblems, MissingAndForeignFilesAreToldAndStillReplaceTheModel) {
    TempDir dir;
    dir.write("config.cfg", "[path]\ntextures=" + dir.file("tex") + "\n");
    OgfFileSpec layout;
    layout.Meshes = {makeTriangleMesh(kOgfFormat64, "a")};
    ASSERT_TRUE(writeBytes(dir.file("good.ogf"), buildOgf(layout)));
    const std::string foreign = dir.write("notes.ogf", "just some text, no model");

    RecordingMessageSink messages;
    ScriptedKeyboard keyboard;
    FakeFileDialog dialog;
    AppServices services;
    services.SettingsPath = dir.file("config.cfg");
    services.Messages = &messages;
    services.Keyboard = &keyboard;
    services.Dialog = &dialog;
    TMainForm form(services);
    ASSERT_TRUE(form.FormCreate().Run);

    form.openModelFile(dir.file("good.ogf"));
    EXPECT_TRUE(messages.Messages.empty()) << "a good model is opened without a word";
    ASSERT_EQ(form.Viewer.Model->MeshCount, 1);

    const struct {
        std::string File;
        std::string Text;
    } cases[] = {
        {dir.file("gone.ogf"), "Файл не найден: " + dir.file("gone.ogf")},
        {foreign, "Файл " + foreign + " не является моделью .ogf: в начале нет заголовка версии 4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        messages.Messages.clear();
        dialog.setAnswer(c.File);
        form.OpenModel->trigger();
        ASSERT_EQ(messages.Messages.size(), 1u);
        EXPECT_TRUE(messages.Messages[0].Error);
        EXPECT_EQ(messages.Messages[0].Text, c.Text);
        EXPECT_TRUE(form.Viewer.ModelShown);
        EXPECT_EQ(form.Viewer.Model->MeshCount, 0);
    }
    form.FormDestroy();
}

MOXTREL_UI_TEST_MAIN()
