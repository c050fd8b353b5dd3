// The one open: what a name stands for, decided once (by the content where the name does not
// say), what reading it reports, the words an entry is told in, and the exit status a report
// gives.
#include "viewer/document.h"
#include "viewer/report.h"
#include "viewer/viewer_core.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kSample = std::string(MOXTREL_SOURCE_DIR) + "/samples/sample.ogf";
const std::string kRealLevel = std::string(MOXTREL_TEST_DATA_DIR) + "/realdata/level";

class OpenDocument : public testing::Test {
protected:
    void SetUp() override {
        fs::copy(kRealLevel, dir.file("level1"), fs::copy_options::recursive);
        fs::create_directories(dir.file("folder.ogf"));
        fs::copy_file(kSample, dir.file("model.bin"));
        fs::copy_file(kSample, dir.file("model.ogf"));
        // A level's own file under a name that does not say so: its header chunk does.
        fs::copy_file(kRealLevel + "/level", dir.file("level1/renamed"));
        // The same bytes away from a level's folder are no level.
        fs::copy_file(kRealLevel + "/level", dir.file("lonely"));
        dir.write("broken.ogf", "not a chunk");
        // A level as real ones often come: its `level` file alone, without level.geom.
        fs::create_directories(dir.file("bare"));
        fs::copy_file(kRealLevel + "/level", dir.file("bare/level"));
        // A folder with a file named `level` that is no level's is only a folder.
        fs::create_directories(dir.file("notes"));
        dir.write("notes/level", "the third level of the mod, to do");
    }
    TempDir dir;
};

TEST_F(OpenDocument, KindIsDecidedByTheNameOrTheContent) {
    const struct {
        std::string Name;
        DocumentKind Kind;
        std::string Folder; // of a level
    } cases[] = {
        {"model.ogf", DocumentKind::Model, ""},
        {"model.bin", DocumentKind::Model, ""},
        {"broken.ogf", DocumentKind::Model, ""},
        {"lonely", DocumentKind::Model, ""},
        {"folder.ogf", DocumentKind::Folder, ""},
        {"gone.ogf", DocumentKind::Nothing, ""},
        {"level1", DocumentKind::Level, "level1"},
        {"level1/", DocumentKind::Level, "level1"},
        {"level1/level", DocumentKind::Level, "level1"},
        {"level1/level.geom", DocumentKind::Level, "level1"},
        {"level1/renamed", DocumentKind::Level, "level1"},
        {"bare", DocumentKind::Level, "bare"},
        {"bare/level", DocumentKind::Level, "bare"},
        {"bare/level.geom", DocumentKind::Level, "bare"},
        {"notes", DocumentKind::Folder, ""},
    };
    for (const auto& c : cases) {
        std::string folder;
        EXPECT_EQ(documentKindOf(dir.file(c.Name), &folder), c.Kind) << c.Name;
        EXPECT_EQ(folder, c.Folder.empty() ? "" : dir.file(c.Folder)) << c.Name;
    }
}

TEST_F(OpenDocument, ReadingReportsOnceWhatWentWrong) {
    const struct {
        std::string Name;
        ReportTopic Topic;
        int Exit;
    } failures[] = {
        {"gone.ogf", ReportTopic::FileNotFound, kExitNoInput},
        {"folder.ogf", ReportTopic::CannotOpen, kExitNoInput},
    };
    for (const auto& c : failures) {
        const OpenedDocument document = openDocument(dir.file(c.Name));
        EXPECT_FALSE(document.read()) << c.Name;
        ASSERT_EQ(document.Entries.Entries.size(), 1u) << c.Name;
        const ReportEntry& entry = document.Entries.Entries[0];
        EXPECT_EQ(entry.Kind, ReportKind::Error) << c.Name;
        EXPECT_EQ(entry.Topic, c.Topic) << c.Name;
        EXPECT_EQ(entry.Path, dir.file(c.Name));
        EXPECT_EQ(exitStatusOf(document.Entries), c.Exit) << c.Name;
    }
    const OpenedDocument model = openDocument(dir.file("model.bin"));
    EXPECT_EQ(model.Kind, DocumentKind::Model);
    EXPECT_TRUE(model.read());
    EXPECT_EQ(exitStatusOf(model.Entries), 0);

    const OpenedDocument level = openDocument(dir.file("level1/renamed"));
    EXPECT_EQ(level.Kind, DocumentKind::Level);
    EXPECT_TRUE(level.read());
    EXPECT_EQ(level.Level.Folder, dir.file("level1"));
    EXPECT_EQ(exitStatusOf(level.Entries), 0);

    // A level without level.geom is read (and can be described) but has nothing to draw: one
    // error says so, in the shape of a level that cannot be read, and fails the run with 65;
    // the reader's warning of the same words is not told twice.
    for (const std::string name : {"bare", "bare/level"}) {
        const OpenedDocument bare = openDocument(dir.file(name));
        EXPECT_EQ(bare.Kind, DocumentKind::Level) << name;
        EXPECT_TRUE(bare.read()) << name;
        ASSERT_EQ(bare.Entries.Entries.size(), 1u) << name;
        const ReportEntry& entry = bare.Entries.Entries[0];
        EXPECT_EQ(entry.Kind, ReportKind::Error);
        EXPECT_EQ(entry.Topic, ReportTopic::LevelNotOpened);
        EXPECT_EQ(entryWords(entry, MessageWording::CommandLine).render(),
                  dir.file(name) + ": level.geom is missing: nothing to draw");
        EXPECT_EQ(exitStatusOf(bare.Entries), kExitDataError) << name;
    }
}

TEST_F(OpenDocument, TheCoreHoldsOneDocumentAtATime) {
    class Sink : public MessageSink {
    public:
        void showError(const UserMessage& message) override { Told.push_back(message.render()); }
        void showPlain(const std::string& caption, const std::string& text) override {
            Told.push_back(caption + ": " + text);
        }
        std::vector<std::string> Told;
    } sink;
    ViewerSession session;
    session.UploadTextures = false;
    session.Wording = MessageWording::CommandLine;
    ViewerCore core(sink, session);
    core.openFile(dir.file("model.ogf"));
    ASSERT_NE(core.Viewer.model(), nullptr);
    EXPECT_EQ(core.Viewer.level(), nullptr);
    core.openFile(dir.file("level1"));
    EXPECT_EQ(core.Viewer.model(), nullptr);
    ASSERT_NE(core.Viewer.level(), nullptr);
    EXPECT_TRUE(core.levelShown());
    // A file that cannot be read beside the model is reported, not an error of the whole, and
    // the command line's session does not tell it in the window's words.
    core.openFile(dir.file("model.ogf"));
    core.addModel(dir.file("folder.ogf"));
    EXPECT_TRUE(core.addedModels().empty());
    EXPECT_EQ(exitStatusOf(core.report()), 0);
    ASSERT_FALSE(core.report().Entries.empty());
    EXPECT_EQ(core.report().Entries.back().Topic, ReportTopic::CannotOpen);
    EXPECT_TRUE(sink.Told.empty());
}

// What became of the textures is recorded once asked for, as warnings: a texture that is not in
// the folders fails nothing and is told by no one but the front end that renders the report.
TEST_F(OpenDocument, TexturesNotFoundAreRecordedAsWarnings) {
    class Sink : public MessageSink {
    public:
        void showError(const UserMessage& message) override { Told.push_back(message.render()); }
        void showPlain(const std::string& caption, const std::string& text) override {
            Told.push_back(caption + ": " + text);
        }
        std::vector<std::string> Told;
    } sink;
    fs::create_directories(dir.file("textures"));
    ViewerSession session;
    session.UploadTextures = false;
    session.Wording = MessageWording::CommandLine;
    session.TextureFolders = {dir.file("textures")};
    ViewerCore core(sink, session);
    core.openFile(dir.file("model.ogf"));
    ASSERT_NE(core.Viewer.model(), nullptr);
    ASSERT_GT(core.Viewer.model()->MeshCount, 0);
    const std::size_t before = core.report().Entries.size();
    core.recordTextures();
    const std::vector<ReportEntry>& entries = core.report().Entries;
    ASSERT_GT(entries.size(), before);
    for (std::size_t i = before; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].Kind, ReportKind::Warning);
        EXPECT_EQ(entries[i].Topic, ReportTopic::TextureMissing);
        ASSERT_EQ(entries[i].Args.size(), 2u);
        bool asked = false;
        for (std::int32_t m = 0; m < core.Viewer.model()->MeshCount; ++m)
            asked = asked || entries[i].Args[0] ==
                                 core.Viewer.model()->Materials[std::size_t(m)].TextureName + ".dds";
        EXPECT_TRUE(asked) << entries[i].Args[0];
        EXPECT_EQ(entryWords(entries[i], MessageWording::CommandLine).render().rfind("texture ", 0),
                  0u);
    }
    EXPECT_EQ(exitStatusOf(core.report()), 0);
    // The bones' and motions' warnings are recorded once, however often asked.
    const std::size_t recorded = core.report().Entries.size();
    core.recordAnimationWarnings();
    EXPECT_EQ(core.report().Entries.size(), recorded);
    EXPECT_TRUE(sink.Told.empty());
}

TEST(ReportWords, EachWordingInOnePlace) {
    const struct {
        ReportEntry Entry;
        std::string Window;
        std::string CommandLine;
        bool WindowAtOnce;
        bool CommandLineAtOnce;
    } cases[] = {
        {{ReportKind::Error, ReportTopic::FileNotFound, "/m/a.ogf"},
         "Файл не найден: /m/a.ogf", "/m/a.ogf: no such file", true, false},
        {{ReportKind::Error, ReportTopic::CannotOpen, "/m/a.ogf", {"Is a directory"}},
         "Не удалось открыть файл /m/a.ogf: Is a directory",
         "cannot open /m/a.ogf: Is a directory", true, false},
        {{ReportKind::Error, ReportTopic::NotAModel, "/m/a.ogf"},
         "Файл /m/a.ogf не является моделью .ogf: в начале нет заголовка версии 4",
         "/m/a.ogf: not an .ogf model (no header chunk of version 4)", true, false},
        {{ReportKind::Error, ReportTopic::LevelNotOpened, "/l", {"no level.geom"}},
         "Уровень /l не открыт: no level.geom", "/l: no level.geom", true, false},
        {{ReportKind::Warning, ReportTopic::MotionFile, "/m/a.omf", {"no such file"}},
         "Не удалось открыть файл движений /m/a.omf:\nno such file",
         "cannot open the motion file /m/a.omf: no such file", true, true},
        {{ReportKind::Note, ReportTopic::FormatIdent, "/m/a.ogf", {"305419896"}}, "305419896",
         "305419896", true, true},
        {{ReportKind::Warning, ReportTopic::LevelWarning, "/l", {"visual 3: no shader"}},
         "/l: visual 3: no shader", "/l: visual 3: no shader", false, false},
        {{ReportKind::Error, ReportTopic::CannotWrite, "/o.png", {"No space left"}},
         "cannot write /o.png: No space left", "cannot write /o.png: No space left", false,
         false},
        // A texture's name is the model's Windows-1251 bytes, told as UTF-8 text; the file
        // looked for only when there is one.
        {{ReportKind::Warning, ReportTopic::TextureMissing, "/t/a\xE4.dds",
          {"a\xE4.dds", "not found"}},
         "texture a\xD0\xB4.dds: not found (/t/a\xE4.dds)",
         "texture a\xD0\xB4.dds: not found (/t/a\xE4.dds)", false, false},
        {{ReportKind::Warning, ReportTopic::TextureMissing, "", {"b.dds", "no texture folder"}},
         "texture b.dds: no texture folder", "texture b.dds: no texture folder", false, false},
        {{ReportKind::Warning, ReportTopic::TextureWarning, "", {"b.dds", "brought down"}},
         "texture b.dds: brought down", "texture b.dds: brought down", false, false},
        {{ReportKind::Warning, ReportTopic::AnimationWarning, "", {"bones: cut short"}},
         "bones: cut short", "bones: cut short", false, false},
        {{ReportKind::Error, ReportTopic::Usage, "", {"--json needs --info"}},
         "--json needs --info (see 'moxtrel --help')",
         "--json needs --info (see 'moxtrel --help')", false, false},
        {{ReportKind::Error, ReportTopic::NoContext, "", {"no display"}},
         "no OpenGL context can be had: no display", "no OpenGL context can be had: no display",
         false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(entryWords(c.Entry, MessageWording::Window).render(), c.Window);
        EXPECT_EQ(entryWords(c.Entry, MessageWording::CommandLine).render(), c.CommandLine);
        EXPECT_EQ(toldAtOnce(c.Entry, MessageWording::Window), c.WindowAtOnce) << c.CommandLine;
        EXPECT_EQ(toldAtOnce(c.Entry, MessageWording::CommandLine), c.CommandLineAtOnce)
            << c.CommandLine;
    }
    EXPECT_EQ(entryCaption({ReportKind::Note, ReportTopic::FormatIdent}), "ident");
}

TEST(ReportExit, TheGravestErrorDecides) {
    const ReportEntry missing{ReportKind::Error, ReportTopic::FileNotFound, "a"};
    const ReportEntry noMesh{ReportKind::Error, ReportTopic::NoMesh, "a"};
    const ReportEntry notWritten{ReportKind::Error, ReportTopic::CannotWrite, "o", {"why"}};
    const ReportEntry lost{ReportKind::Error, ReportTopic::OutputLost};
    const ReportEntry warning{ReportKind::Warning, ReportTopic::CannotOpen, "b", {"why"}};
    const ReportEntry malformed{ReportKind::Error, ReportTopic::LevelNotOpened, "l", {"why"},
                                ReadStatus::Malformed};
    const ReportEntry unreadable{ReportKind::Error, ReportTopic::LevelNotOpened, "l", {"why"},
                                 ReadStatus::CannotOpen};
    const ReportEntry failedFile{ReportKind::Error, ReportTopic::BatchFileFailed, "f"};
    const ReportEntry noContext{ReportKind::Error, ReportTopic::NoContext, "", {"why"}};
    const ReportEntry usage{ReportKind::Error, ReportTopic::Usage, "", {"why"}};
    const struct {
        std::vector<ReportEntry> Entries;
        int Exit;
    } cases[] = {
        {{}, 0},
        {{warning}, 0},
        {{noMesh}, kExitDataError},
        {{noMesh, notWritten}, kExitCantCreate},
        {{notWritten, lost}, kExitIoError},
        {{noMesh, missing}, kExitNoInput},
        {{malformed}, kExitDataError},
        {{unreadable}, kExitNoInput},
        // A batch: its files' failures, a picture not written, no context for any file.
        {{failedFile, failedFile}, kExitDataError},
        {{failedFile, notWritten}, kExitCantCreate},
        {{failedFile, notWritten, noContext}, kExitSoftware},
        {{missing, noContext}, kExitSoftware},
        {{noContext, usage}, kExitUsage},
    };
    for (const auto& c : cases) {
        Report report;
        for (const ReportEntry& entry : c.Entries)
            report.add(entry);
        EXPECT_EQ(exitStatusOf(report), c.Exit);
    }
}

} // namespace
