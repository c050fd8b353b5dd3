/*
 * Mounts a tmpfs over a temporary folder and fills it to the last byte; call fill() only when
 * ok(), or the filler lands on the disk underneath.
 */
#include "tests/support/small_disk.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

SmallDisk::SmallDisk(std::size_t bytes) {
    if (m_dir.path().empty()) {
        m_error = "no temporary folder";
        return;
    }
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
    if (::mount("tmpfs", m_dir.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) !=
        0) {
        m_error = std::string("cannot mount a small file system: ") + std::strerror(errno);
        return;
    }
    m_mounted = true;
}

SmallDisk::~SmallDisk() {
    // Runs before m_dir is destroyed, so the mount is gone when the folder is removed; MNT_DETACH
    // works even with files still open.
    if (m_mounted)
        ::umount2(m_dir.path().c_str(), MNT_DETACH);
}

bool SmallDisk::fill() {
    const int fd = ::open(file("filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const std::vector<char> block(4096, 'f');
    bool full = false;
    // The bound stops the loop at 4 GiB (2^20 blocks of 4096) should the disk never fill.
    for (int i = 0; i < 1 << 20 && !full; ++i) {
        const ssize_t n = ::write(fd, block.data(), block.size());
        if (n < 0)
            full = errno == ENOSPC;
        else if (n == 0)
            break;
    }
    // The last partial page too.
    while (full && ::write(fd, block.data(), 1) == 1) {
    }
    ::close(fd);
    return full;
}
