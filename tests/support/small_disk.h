#pragma once

#include "tests/support/temp_dir.h"

#include <cstddef>
#include <string>

// A file system of its own, a few hundred KiB large (tmpfs), mounted on a fresh temporary folder
// for as long as the value lives: a disk a test can fill to see what a full disk does. Mounting
// needs the right to (root, or a namespace that gives it); without it ok() is false and error()
// says why, so the test can skip.
class SmallDisk {
public:
    explicit SmallDisk(std::size_t bytes = 256 * 1024);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool ok() const { return m_mounted; }
    const std::string& error() const { return m_error; }
    std::string file(const std::string& name) const { return m_dir.file(name); }
    // Takes up every byte left with one file ("filler"), so that the next write of any size
    // fails with "No space left on device". False when it could not.
    bool fill();

private:
    TempDir m_dir;
    bool m_mounted = false;
    std::string m_error;
};
