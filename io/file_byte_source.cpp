#include "io/file_byte_source.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FileByteSource::FileByteSource(const std::string& fileName) {
    m_status.Path = fileName;
    // Non-blocking, so that a named pipe picked by mistake cannot hang the caller in open().
    m_fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (m_fd < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) {
            setFailure(m_status, ReadStatus::NotFound, "no such file");
        } else {
            setFailure(m_status, ReadStatus::CannotOpen, std::strerror(error));
        }
        return;
    }
    struct stat info {};
    if (::fstat(m_fd, &info) != 0) {
        setFailure(m_status, ReadStatus::CannotOpen, std::strerror(errno));
    } else if (S_ISDIR(info.st_mode)) {
        setFailure(m_status, ReadStatus::CannotOpen, std::strerror(EISDIR));
    } else if (!S_ISREG(info.st_mode)) {
        setFailure(m_status, ReadStatus::CannotOpen, "not a regular file");
    } else {
        m_size = static_cast<std::uint64_t>(info.st_size);
        return;
    }
    ::close(m_fd);
    m_fd = -1;
}

FileByteSource::~FileByteSource() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

std::size_t FileByteSource::readAt(std::uint64_t offset, void* out, std::size_t count) {
    if (m_fd < 0) {
        return 0;
    }
    auto* bytes = static_cast<unsigned char*>(out);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got =
            ::pread(m_fd, bytes + done, count - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return done;
}
