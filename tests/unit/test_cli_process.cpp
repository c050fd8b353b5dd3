// The real executable, run as a user runs it: exit statuses, what goes to which stream, and
// --info with no display at all. Skipped when the viewer was not built (a build without the app).
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// The viewer is started as a child process, and its exit status and the text on its two output
// streams are checked. One helper does this for the tests: it copies the environment without the
// display variables, forks, points the child's standard streams at files and the null device,
// waits, and reads the files back. The viewer is looked up relative to the running test binary,
// and the fixture checks that it exists before a test body runs.
extern char** environ;

namespace {

const std::string kSample = std::string(MOXTREL_SOURCE_DIR) + "/samples/sample.ogf";

// The build tree puts this test in <build>/tests and the viewer in <build>/app.
std::filesystem::path viewerPath() {
    std::error_code error;
    // This link names the running test whatever the current folder is. If it cannot be read, the
    // empty path returned does not exist, so the tests are skipped. Otherwise the first
    // parent_path drops the file name and the second drops the tests folder.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return {};
    return self.parent_path().parent_path() / "app" / "moxtrel";
}

struct Outcome {
    int Status = -1; // the exit status, or 128 + the signal
    std::string Out;
    std::string Err;
};

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs the viewer with arguments, with no display of any kind in its environment; its standard
// output goes to stdoutPath when one is given.
Outcome runViewer(const std::vector<std::string>& arguments, const std::string& stdoutPath = "") {
    TempDir dir;
    // Files are used rather than pipes, so a child with much to say cannot block on a full pipe
    // while the parent waits. They go away with dir, so they have to be read before this function
    // returns.
    const std::string out = stdoutPath.empty() ? dir.file("out") : stdoutPath;
    const std::string err = dir.file("err");
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        // The '=' is part of each prefix, so a variable whose name merely begins with DISPLAY is
        // kept. QT_QPA_PLATFORM goes too, because it could choose a Qt platform that needs no
        // display.
        if (entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("WAYLAND_DISPLAY=", 0) != 0 &&
            entry.rfind("QT_QPA_PLATFORM=", 0) != 0)
            env.push_back(entry);
    }
    const std::string program = viewerPath().string();
    // argv borrows its pointers, so program and arguments must stay unchanged until execve. The
    // casts only satisfy its signature.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // Filled once env is complete, since growing env afterwards could move its strings and leave
    // these pointers dangling.
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    // The argument and environment arrays are ready before the fork, so the child only has to open
    // files, redirect its streams and start the viewer.
    const pid_t child = fork();
    if (child == 0) {
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = open("/dev/null", O_RDONLY);
        // _exit ends the child without running the parent's exit handlers or flushing its copied
        // buffers. 127 is the shell's status for a command that could not be run, and no test here
        // expects it.
        if (o < 0 || e < 0 || in < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0 || dup2(in, 0) < 0)
            _exit(127);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    Outcome run;
    int status = 0;
    // A child ended by signal 11 gives 139. When the fork or the wait fails, the status stays -1.
    if (child > 0 && waitpid(child, &status, 0) == child)
        run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    // A path named by the caller is not read back: /dev/full yields zero bytes without end, so
    // reading it would never finish.
    if (stdoutPath.empty())
        run.Out = readAll(out);
    run.Err = readAll(err);
    return run;
}

class Executable : public testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running.
        if (!std::filesystem::exists(viewerPath()))
            GTEST_SKIP() << "the viewer is not built at " << viewerPath()
                         << " (a build with MOXTREL_BUILD_APP=OFF)";
    }
};

bool oneLine(const std::string& text) {
    // The test for empty text is needed: there find gives npos and size() - 1 wraps round to the
    // same value, so the comparison alone would pass.
    return !text.empty() && text.find('\n') == text.size() - 1;
}

TEST_F(Executable, HelpAndVersionGoToStandardOutput) {
    const Outcome help = runViewer({"--help"});
    EXPECT_EQ(help.Status, 0);
    EXPECT_EQ(help.Out.rfind("Usage: moxtrel", 0), 0u) << help.Out;
    EXPECT_EQ(help.Err, "");
    const Outcome version = runViewer({"--version"});
    EXPECT_EQ(version.Status, 0);
    EXPECT_EQ(version.Out.rfind("moxtrel ", 0), 0u);
    EXPECT_TRUE(oneLine(version.Out)) << version.Out;
    EXPECT_EQ(version.Err, "");
}

TEST_F(Executable, UsageErrorsExit64WithOneLine) {
    for (const std::vector<std::string>& line : std::vector<std::vector<std::string>>{
             {"--bogus"},
             {"a.ogf", "b.ogf"},
             {"--render", kSample, "-o"},
             {"--render", kSample},
             {kSample, "-o", "x.png"},
             {"--render", kSample, "-o", "x.png", "--size", "0x1"}}) {
        SCOPED_TRACE(line.front());
        const Outcome run = runViewer(line);
        EXPECT_EQ(run.Status, 64);
        EXPECT_EQ(run.Out, "");
        EXPECT_TRUE(oneLine(run.Err)) << run.Err;
        EXPECT_EQ(run.Err.rfind("moxtrel: ", 0), 0u) << run.Err;
    }
}

TEST_F(Executable, InfoNeedsNoDisplay) {
    const Outcome run = runViewer(
        {"--info", kSample, "--textures", std::string(MOXTREL_SOURCE_DIR) + "/samples/textures"});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_NE(run.Out.find("meshes: 2"), std::string::npos) << run.Out;
    EXPECT_NE(run.Out.find("crate.dds (found)"), std::string::npos) << run.Out;
    EXPECT_EQ(run.Err, "");
    // The file and the options come in another order here, and no texture folder is given.
    const Outcome json = runViewer({kSample, "--json", "--info"});
    EXPECT_EQ(json.Status, 0) << json.Err;
    EXPECT_EQ(json.Out.rfind("{\"file\": ", 0), 0u) << json.Out;
}

TEST_F(Executable, MissingModelExits66) {
    TempDir dir;
    for (const std::vector<std::string>& line : std::vector<std::vector<std::string>>{
             {"--info", dir.file("missing.ogf")},
             {"--render", dir.file("missing.ogf"), "-o", dir.file("x.png")}}) {
        SCOPED_TRACE(line.front());
        const Outcome run = runViewer(line);
        EXPECT_EQ(run.Status, 66);
        EXPECT_TRUE(oneLine(run.Err)) << run.Err;
        EXPECT_NE(run.Err.find("missing.ogf"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(dir.file("x.png")));
    }
}

// Output that cannot be written is no success.
TEST_F(Executable, FullStandardOutputFails) {
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full on this system";
    for (const std::vector<std::string>& line :
         std::vector<std::vector<std::string>>{{"--help"}, {"--version"}, {"--info", kSample}}) {
        SCOPED_TRACE(line.front());
        // The device accepts the open and refuses the data, so the viewer can notice only by
        // checking that its output was really written before it settles on a status.
        const Outcome run = runViewer(line, "/dev/full");
        EXPECT_EQ(run.Status, 74);
        EXPECT_EQ(run.Err, "moxtrel: cannot write to standard output\n");
    }
}

// The window still says, in one line, that it has no display, with or without a file.
TEST_F(Executable, WindowWithoutDisplayKeepsItsMessage) {
    for (const std::vector<std::string>& line :
         std::vector<std::vector<std::string>>{{}, {kSample}}) {
        // runViewer strips the display variables, so this holds on a desktop as well.
        const Outcome run = runViewer(line);
        EXPECT_EQ(run.Status, 1);
        EXPECT_EQ(run.Err, "moxtrel: no display to open the window on (DISPLAY is not set)\n");
    }
}

} // namespace
