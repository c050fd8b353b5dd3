/*
 * Locates the viewer and runs a program to its end, collecting status and output. The strings,
 * argv and envp are built before fork, so the child only redirects, executes or leaves. Output
 * goes to files instead of pipes, so a long one cannot block the child while the parent waits.
 */
#include "tests/support/viewer_process.h"

#include "tests/support/temp_dir.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

std::filesystem::path builtViewer() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : self.parent_path().parent_path() / "app" / "moxtrel";
}

ProcessOutcome runWithoutDisplay(const std::filesystem::path& program,
                                 const std::vector<std::string>& arguments,
                                 const std::vector<std::string>& extraEnv,
                                 const std::string& stdoutPath) {
    TempDir dir;
    const std::string out = stdoutPath.empty() ? dir.file("out") : stdoutPath;
    const std::string err = dir.file("err");
    // extraEnv is not filtered, so it can set QT_QPA_PLATFORM again; it comes first, ahead of an
    // inherited entry of the same name.
    std::vector<std::string> env = extraEnv;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("DISPLAY=", 0) != 0 && entry.rfind("WAYLAND_DISPLAY=", 0) != 0 &&
            entry.rfind("QT_QPA_PLATFORM=", 0) != 0)
            env.push_back(entry);
    }
    const std::string path = program.string();
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    // Pointers are taken only once env is complete, because a growing vector moves its strings.
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    const pid_t child = fork();
    if (child == 0) {
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = open("/dev/null", O_RDONLY);
        if (o < 0 || e < 0 || in < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0 || dup2(in, 0) < 0)
            _exit(127);
        execve(argv[0], argv.data(), envp.data());
        // _exit skips the exit handlers and stdio buffers copied from the parent.
        _exit(127);
    }
    ProcessOutcome outcome;
    int status = 0;
    // Status stays -1 when fork or waitpid fails; a child killed by signal 11 gives 139.
    if (child > 0 && waitpid(child, &status, 0) == child)
        outcome.Status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (stdoutPath.empty())
        outcome.Out = dir.read("out");
    outcome.Err = dir.read("err");
    return outcome;
}
