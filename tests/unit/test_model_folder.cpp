// Stepping through the .ogf files of a folder, and what the recent list shows of its files.
#include "tests/support/temp_dir.h"
#include "viewer/model_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

TEST(ModelFolder, NextAndPreviousGoByNameWhateverTheCaseAndWrap) {
    TempDir dir;
    // Letter case in the extension does not matter, but it must end the name after a dot, so the
    // last three are left out. C.ogf and c.ogf are two files only where the file system tells case
    // apart.
    for (const char* name : {"b.OGF", "a.ogf", "C.ogf", "c.ogf", "notes.txt", "ogf", "x.ogf.bak"})
        dir.write(name, "x");
    fs::create_directory(dir.path() / "d.ogf"); // a folder is no model
    // A link to a file is listed too, under its own name and not its target's.
    fs::create_symlink(dir.file("a.ogf"), dir.file("e.ogf"));
    const std::string f = dir.path().string() + "/";
    // Names that differ only in case tie, and the capital goes first, which keeps the order fixed
    // for stepping.
    EXPECT_EQ(modelFilesIn(dir.path().string()),
              (std::vector<std::string>{f + "a.ogf", f + "b.OGF", f + "C.ogf", f + "c.ogf",
                                        f + "e.ogf"}));
    struct Case {
        const char* current;
        int step;
        const char* expected;
    };
    // bb.ogf would stand between b.OGF and C.ogf; z.ogf would stand after e.ogf, so a step forward
    // wraps to a.ogf.
    const Case cases[] = {
        {"a.ogf", 1, "b.OGF"},
        {"b.OGF", 1, "C.ogf"},
        {"C.ogf", 1, "c.ogf"},
        {"e.ogf", 1, "a.ogf"},
        {"a.ogf", -1, "e.ogf"},
        {"c.ogf", -1, "C.ogf"},
        // A file that has gone counts from where its name would stand.
        {"bb.ogf", 1, "C.ogf"},
        {"bb.ogf", -1, "b.OGF"},
        {"z.ogf", 1, "a.ogf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.current) + " " + std::to_string(c.step));
        EXPECT_EQ(neighbourModelFile(f + c.current, c.step), f + c.expected);
    }
    // A folder that does not exist gives an empty path.
    EXPECT_EQ(neighbourModelFile(dir.file("gone/a.ogf"), 1), "");
}

TEST(ModelFolder, RecentEntriesOfFilesThatAreGoneAreGreyed) {
    TempDir dir;
    dir.write("here.ogf", "x");
    fs::create_directory(dir.path() / "folder.ogf");
    const std::vector<RecentEntry> entries =
        recentEntries({dir.file("here.ogf"), dir.file("gone.ogf"), dir.file("folder.ogf")});
    // Missing files keep their place in the list; only Present tells them apart.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].Path, dir.file("here.ogf"));
    EXPECT_TRUE(entries[0].Present);
    EXPECT_FALSE(entries[1].Present);
    // The path exists, but a folder does not count as present.
    EXPECT_FALSE(entries[2].Present);
    EXPECT_EQ(folderOf(dir.file("here.ogf")), dir.path().string());
    // The root keeps its slash, which tells it from a bare name with no folder.
    EXPECT_EQ(folderOf("/a.ogf"), "/");
    EXPECT_EQ(folderOf("a.ogf"), "");
}
