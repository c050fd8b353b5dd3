#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The viewer executable of this build tree: tests live in <build>/tests, the viewer in
// <build>/app. Empty when the test's own path cannot be read.
std::filesystem::path builtViewer();

struct ProcessOutcome {
    int Status = -1; // the exit status, or 128 + the signal
    std::string Out; // standard output, unless it was sent to a file
    std::string Err; // standard error
};

// Runs program with arguments as a user would from a terminal without any display: DISPLAY,
// WAYLAND_DISPLAY and QT_QPA_PLATFORM are removed from the environment, extraEnv ("NAME=value")
// is added, standard input is /dev/null, and standard output goes to stdoutPath when one is
// given.
ProcessOutcome runWithoutDisplay(const std::filesystem::path& program,
                                 const std::vector<std::string>& arguments,
                                 const std::vector<std::string>& extraEnv = {},
                                 const std::string& stdoutPath = "");
