// Opening files from outside (safe_open) and replacing files whole (atomic_file): the outcome
// of every kind of path, a staged write that fails or is given up leaving nothing, and what a
// killed writer left being cleaned up by the next one without touching anything else.
#include "io/atomic_file.h"
#include "io/safe_open.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <stdexcept>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A process id that was in use a moment ago and is not any more.
pid_t deadPid() {
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return child;
}

std::string stagingName(const std::string& base, pid_t pid, const std::string& unique = "a1B2c3") {
    return "." + base + ".moxtrel-" + std::to_string(pid) + "-" + unique;
}

// ---- Opening -------------------------------------------------------------------------------

TEST(SafeOpen, EveryKindOfPathHasItsOutcome) {
    TempDir dir;
    dir.write("file", "12345");
    dir.write("big", "");
    ASSERT_EQ(::truncate(dir.file("big").c_str(), 4096), 0);
    fs::create_directory(dir.path() / "folder");
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    fs::create_symlink("file", dir.path() / "link");
    fs::create_symlink("none", dir.path() / "dangling");
    fs::create_symlink("loop2", dir.path() / "loop1");
    fs::create_symlink("loop1", dir.path() / "loop2");

    OpenRules noLinks;
    noLinks.FollowLinks = false;
    OpenRules small;
    small.MaxSize = 4095;
    struct Case {
        const char* Name;
        OpenRules Rules;
        OpenOutcome Outcome;
        int Error;
    };
    const Case cases[] = {
        {"file", {}, OpenOutcome::Opened, 0},
        {"missing", {}, OpenOutcome::NotFound, ENOENT},
        {"file/inside", {}, OpenOutcome::NotFound, ENOTDIR},
        {"folder", {}, OpenOutcome::Directory, EISDIR},
        {"fifo", {}, OpenOutcome::NotRegular, 0}, // and it does not wait for a writer
        {"link", {}, OpenOutcome::Opened, 0},
        {"link", noLinks, OpenOutcome::Link, 0},
        {"dangling", {}, OpenOutcome::NotFound, ENOENT},
        {"loop1", {}, OpenOutcome::Failed, ELOOP}, // there, but it cannot be opened
        {"big", small, OpenOutcome::TooLarge, 0},
        {"big", {}, OpenOutcome::Opened, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        UntrustedFile file;
        EXPECT_EQ(file.open(dir.file(c.Name), c.Rules), c.Outcome);
        EXPECT_EQ(file.error(), c.Error);
        EXPECT_EQ(file.isOpen(), c.Outcome == OpenOutcome::Opened);
    }
    UntrustedFile file;
    ASSERT_EQ(file.open(dir.file("file")), OpenOutcome::Opened);
    EXPECT_EQ(file.size(), 5u);
    std::vector<std::uint8_t> bytes;
    EXPECT_EQ(file.readAll(bytes), 0);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "12345");
    char two[2] = {};
    EXPECT_EQ(file.readAt(3, two, 2), 2u);
    EXPECT_EQ(std::string(two, 2), "45");
}

TEST(SafeOpen, AFileTheSystemRefusesIsNotTakenForAMissingOne) {
    if (geteuid() == 0)
        GTEST_SKIP() << "permission bits do not stop root";
    TempDir dir;
    dir.write("secret", "x");
    ::chmod(dir.file("secret").c_str(), 0);
    UntrustedFile file;
    EXPECT_EQ(file.open(dir.file("secret")), OpenOutcome::Failed);
    EXPECT_EQ(file.error(), EACCES);
}

// ---- One file --------------------------------------------------------------------------------

TEST(AtomicFile, ReplacesWholeAndAFailureOrAnAbandonLeavesTheOldFileAlone) {
    TempDir dir;
    const std::string target = dir.write("out.txt", "old");
    {
        AtomicFile file;
        ASSERT_EQ(file.begin(target), 0);
        EXPECT_EQ(file.write("new text", 8), 0);
        EXPECT_EQ(dir.read("out.txt"), "old"); // nothing shows before commit
        EXPECT_EQ(file.commit(), 0);
    }
    EXPECT_EQ(dir.read("out.txt"), "new text");
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"out.txt"});

    // An exception between the start and the commit: the staging file goes with the object.
    try {
        AtomicFile file;
        ASSERT_EQ(file.begin(target), 0);
        file.write("half", 4);
        throw std::runtime_error("stop");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(dir.read("out.txt"), "new text");
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"out.txt"});

    // A write the system cuts short (a size limit stands for a full disk).
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit tight = saved;
    tight.rlim_cur = 4;
    AtomicFile file;
    ASSERT_EQ(file.begin(target), 0);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    const int written = file.write("longer than four", 16);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(written, EFBIG);
    file.abandon();
    EXPECT_EQ(dir.read("out.txt"), "new text");
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"out.txt"});
}

TEST(AtomicFile, AFileShorterThanWhatWasWrittenIsNotPutInPlace) {
    TempDir dir;
    const std::string target = dir.write("out.txt", "old");
    AtomicFile file;
    ASSERT_EQ(file.begin(target), 0);
    ASSERT_EQ(file.write("0123456789", 10), 0);
    // Something took the tail away behind the writer's back (as a full disk can at close).
    ASSERT_EQ(::ftruncate(file.fd(), 5), 0);
    EXPECT_EQ(file.commit(), EIO);
    EXPECT_EQ(dir.read("out.txt"), "old");
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"out.txt"});
}

// ---- A set -------------------------------------------------------------------------------------

TEST(AtomicFileSet, OnlyASetWhoseFilesAreAllWholeIsCommitted) {
    TempDir dir;
    {
        AtomicFileSet set;
        ASSERT_EQ(set.begin(dir.file("m.gltf")), 0);
        EXPECT_EQ(set.writeFile("m.bin", "bin", 3), 0);
        std::ofstream(set.stage("m.gltf")) << "{}"; // written by someone else, never checked
        std::string failed;
        EXPECT_EQ(set.commit(failed), EIO);
        EXPECT_EQ(failed, dir.file("m.gltf"));
    }
    EXPECT_EQ(entries(dir.path()), std::vector<std::string>{});
    {
        AtomicFileSet set;
        ASSERT_EQ(set.begin(dir.file("m.gltf")), 0);
        EXPECT_EQ(set.writeFile("m.bin", "bin", 3), 0);
        std::ofstream(set.stage("m.gltf")) << "{}";
        EXPECT_EQ(set.seal("m.gltf", 3), EIO); // it came out short
        EXPECT_EQ(set.seal("m.gltf", 2), 0);
        std::string failed;
        EXPECT_EQ(set.commit(failed), 0);
    }
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"m.bin", "m.gltf"}));
    EXPECT_EQ(dir.read("m.gltf"), "{}");
}

// ---- What a killed writer left ------------------------------------------------------------------

TEST(StagingNames, OnlyTheExactPatternNamesAWriter) {
    struct Case {
        std::string Name;
        pid_t Pid;
    };
    const Case cases[] = {
        {".out.glb.moxtrel-4242-a1B2c3", 4242},
        {".a.moxtrel-1-000000", 1},
        {".out.glb.moxtrel-17-a1B2c3.extra", 0},
        {".out.glb.moxtrel-17-a1B2c", 0},   // five
        {".out.glb.moxtrel-17-a1B2c3d", 0}, // seven, so "17-a" is no pid
        {".out.glb.moxtrel-17-a1B-c3", 0},
        {".out.glb.moxtrel--a1B2c3", 0},
        {".out.glb.moxtrel-017-a1B2c3", 0},
        {".out.glb.moxtrel-1234567890-a1B2c3", 0},
        {"out.glb.moxtrel-17-a1B2c3", 0}, // no leading dot
        {"..moxtrel-17-a1B2c3", 0},       // no name
        {".out.glb.XXXXXX", 0},           // what earlier versions named it
        {".out.glb.17.a1B2c3", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stagingOwner(c.Name), c.Pid) << c.Name;
}

TEST(StagingNames, ADeadWritersStagingGoesAndNothingElse) {
    TempDir dir;
    const pid_t dead = deadPid();
    const pid_t live = getppid();
    ASSERT_FALSE(::kill(dead, 0) == 0) << "the pid came back already";

    // A dead writer's file and folder, the folder with a file and a folder inside.
    dir.write(stagingName("a.png", dead), "stale");
    const fs::path stale = dir.path() / stagingName("out.glb", dead);
    fs::create_directories(stale / "inner");
    dir.write(stagingName("out.glb", dead) + "/out.glb", std::string(1000, 'x'));
    dir.write(stagingName("out.glb", dead) + "/inner/x", "x");
    // A running writer's, this process's, and names close to the pattern.
    dir.write(stagingName("b.png", live), "running");
    dir.write(stagingName("c.png", getpid()), "mine");
    dir.write(".d.png.moxtrel-" + std::to_string(dead) + "-a1B2c", "no match");
    dir.write("keep.txt", "keep");
    // A link named like a dead writer's folder, to a folder outside: neither followed nor
    // removed.
    TempDir outside;
    outside.write("precious", "keep");
    fs::create_directory_symlink(outside.path(), dir.path() / stagingName("link.glb", dead));
    // Something else in the dead writer's folder is a link to a file outside: the link goes, its
    // target stays.
    fs::create_symlink(outside.file("precious"), stale / "inner" / "to_precious");

    removeStaleStaging(dir.path().string() + "/");

    std::vector<std::string> expected = {
        stagingName("b.png", live), stagingName("c.png", getpid()),
        ".d.png.moxtrel-" + std::to_string(dead) + "-a1B2c", "keep.txt",
        stagingName("link.glb", dead)};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries(dir.path()), expected);
    EXPECT_EQ(outside.read("precious"), "keep");
    EXPECT_EQ(entries(outside.path()), std::vector<std::string>{"precious"});

    // A new write into the folder cleans up on its own: a dead writer's file beside it goes.
    dir.write(stagingName("keep.txt", dead), "stale");
    AtomicFile file;
    ASSERT_EQ(file.begin(dir.file("keep.txt")), 0);
    EXPECT_FALSE(fs::exists(dir.path() / stagingName("keep.txt", dead)));
    file.abandon();
    EXPECT_EQ(entries(dir.path()), expected);
}

} // namespace
