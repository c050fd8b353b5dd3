// Opening a file that is missing or is not an .ogf model in the window: an error box names the
// file and what is wrong, and the Open command still does what it always did (a new, empty
// model is shown, so the axes and the camera keep working).
#include "tests/support/temp_dir.h"
#include "tests/support/ui_main.h"
#include "tests/support/window_harness.h"

#include <gtest/gtest.h>

TEST(OpenProblems, MissingAndForeignFilesAreToldAndStillReplaceTheModel) {
    TempDir dir;
    dir.write("config.cfg", "[path]\ntextures=" + dir.file("tex") + "\n");
    OgfFileSpec layout;
    layout.Meshes = {makeTriangleMesh(kOgfFormat64, "a")};
    ASSERT_TRUE(writeBytes(dir.file("good.ogf"), buildOgf(layout)));
    const std::string foreign = dir.write("notes.ogf", "just some text, no model");

    WindowHarness w;
    AppServices services;
    services.SettingsPath = dir.file("config.cfg");
    ASSERT_TRUE(w.create(services).Run);
    std::vector<RecordedMessage>& messages = w.messages.Messages;

    w.form->openModelFile(dir.file("good.ogf"));
    EXPECT_TRUE(messages.empty()) << "a good model is opened without a word";
    ASSERT_EQ(w.form->Viewer.model()->MeshCount, 1);

    const struct {
        std::string File;
        std::string Text;
    } cases[] = {
        {dir.file("gone.ogf"), "Файл не найден: " + dir.file("gone.ogf")},
        {foreign, "Файл " + foreign + " не является моделью .ogf: в начале нет заголовка версии 4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        messages.clear();
        w.open(c.File);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_TRUE(messages[0].Error);
        EXPECT_EQ(messages[0].Text, c.Text);
        EXPECT_TRUE(w.form->Viewer.ModelShown);
        EXPECT_EQ(w.form->Viewer.model()->MeshCount, 0);
    }
    w.stop();
}

MOXTREL_UI_TEST_MAIN()
