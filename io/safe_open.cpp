#include "io/safe_open.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The outcome of a path that could not be looked at or opened, by the system's reason. A
// missing file and a path through something that is no folder both mean there is no such file.
OpenOutcome failedWith(int error) {
    return error == ENOENT || error == ENOTDIR ? OpenOutcome::NotFound : OpenOutcome::Failed;
}

OpenOutcome kindOf(const struct stat& info) {
    if (S_ISREG(info.st_mode))
        return OpenOutcome::Opened;
    if (S_ISDIR(info.st_mode))
        return OpenOutcome::Directory;
    if (S_ISLNK(info.st_mode))
        return OpenOutcome::Link;
    return OpenOutcome::NotRegular;
}

} // namespace

UntrustedFile::~UntrustedFile() {
    close();
}

UntrustedFile::UntrustedFile(UntrustedFile&& other) noexcept
    : m_fd(other.m_fd), m_error(other.m_error), m_size(other.m_size) {
    other.m_fd = -1;
}

UntrustedFile& UntrustedFile::operator=(UntrustedFile&& other) noexcept {
    if (this != &other) {
        close();
        m_fd = other.m_fd;
        m_error = other.m_error;
        m_size = other.m_size;
        other.m_fd = -1;
    }
    return *this;
}

void UntrustedFile::close() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

int UntrustedFile::release() {
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}

OpenOutcome UntrustedFile::open(const std::string& path, const OpenRules& rules) {
    close();
    m_error = 0;
    m_size = 0;
    const auto refuse = [this](OpenOutcome outcome, int error) {
        close();
        m_error = outcome == OpenOutcome::Directory ? EISDIR : error;
        return outcome;
    };
    // Opening a FIFO for reading waits for a writer and opening a device may act on it: what
    // the path names is looked at first.
    struct stat before {};
    if ((rules.FollowLinks ? ::stat(path.c_str(), &before) : ::lstat(path.c_str(), &before)) != 0)
        return refuse(failedWith(errno), errno);
    if (const OpenOutcome kind = kindOf(before); kind != OpenOutcome::Opened)
        return refuse(kind, 0);
    // The path may change between the look and the open: O_NONBLOCK keeps a FIFO swapped in from
    // blocking, O_NOCTTY a terminal from becoming the controlling one, and fstat catches both.
    int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    if (!rules.FollowLinks)
        flags |= O_NOFOLLOW;
    m_fd = ::open(path.c_str(), flags);
    if (m_fd < 0) {
        const int error = errno;
        // O_NOFOLLOW meets a link swapped in after the look.
        if (!rules.FollowLinks && error == ELOOP)
            return refuse(OpenOutcome::Link, 0);
        return refuse(failedWith(error), error);
    }
    struct stat info {};
    if (::fstat(m_fd, &info) != 0)
        return refuse(OpenOutcome::Failed, errno);
    if (const OpenOutcome kind = kindOf(info); kind != OpenOutcome::Opened)
        return refuse(kind, 0);
    if (info.st_size < 0 || static_cast<std::uint64_t>(info.st_size) > rules.MaxSize)
        return refuse(OpenOutcome::TooLarge, 0);
    m_size = static_cast<std::uint64_t>(info.st_size);
    return OpenOutcome::Opened;
}

long long UntrustedFile::read(void* into, std::size_t count) {
    if (m_fd < 0) {
        errno = EBADF;
        return -1;
    }
    auto* bytes = static_cast<unsigned char*>(into);
    std::size_t got = 0;
    while (got < count) {
        const ssize_t n = ::read(m_fd, bytes + got, count - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (n == 0)
            break; // the file shrank since it was opened: keep what is there
        got += static_cast<std::size_t>(n);
    }
    return static_cast<long long>(got);
}

std::size_t UntrustedFile::readAt(std::uint64_t offset, void* into, std::size_t count) {
    if (m_fd < 0)
        return 0;
    auto* bytes = static_cast<unsigned char*>(into);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got =
            ::pread(m_fd, bytes + done, count - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

int UntrustedFile::readAll(std::vector<std::uint8_t>& bytes) {
    std::vector<std::uint8_t> data(static_cast<std::size_t>(m_size));
    const long long got = read(data.data(), data.size());
    if (got < 0)
        return errno;
    data.resize(static_cast<std::size_t>(got));
    bytes.swap(data);
    return 0;
}
