#include "dds/texture_file.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class FileHandle {
public:
    explicit FileHandle(int fd) : m_fd(fd) {}
    ~FileHandle() { reset(-1); }
    void reset(int fd) {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = fd;
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int fd() const { return m_fd; }
    int release() {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

} // namespace

namespace {

ReadStatus failed(const std::string& path, ReadStatus::Code code, std::string reason) {
    ReadStatus status;
    status.Path = path;
    setFailure(status, code, std::move(reason));
    return status;
}

// Why path could not be opened: not there, no regular file, or refused by the system.
ReadStatus unopened(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return failed(path, ReadStatus::NotFound, "not found");
    if (!S_ISREG(info.st_mode))
        return failed(path, ReadStatus::Refused, "not a regular file");
    return failed(path, ReadStatus::CannotOpen, "cannot be opened");
}

ReadStatus opened(const std::string& path) {
    ReadStatus status;
    status.Path = path;
    return status;
}

// Opens the regular file at path as readTextureFile describes; on Ok, file holds it and size is
// its size.
ReadStatus openTextureFile(const std::string& path, bool followLinks, FileHandle& file,
                           std::uint64_t& size) {
    // Opening a FIFO for reading blocks until a writer comes, and opening a device may act on
    // it: look at what the path names first.
    struct stat before {};
    const int statResult =
        followLinks ? ::stat(path.c_str(), &before) : ::lstat(path.c_str(), &before);
    if (statResult != 0 || !S_ISREG(before.st_mode)) {
        return unopened(path);
    }
    // The path may change between the look and the open; O_NONBLOCK keeps a FIFO swapped in
    // from blocking, and fstat below catches it.
    int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    if (!followLinks) {
        flags |= O_NOFOLLOW;
    }
    file.reset(::open(path.c_str(), flags));
    if (file.fd() < 0) {
        return unopened(path);
    }
    struct stat info {};
    if (::fstat(file.fd(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return unopened(path);
    }
    if (info.st_size < 0 || std::uint64_t(info.st_size) > kMaxTextureFileSize) {
        return failed(path, ReadStatus::TooLarge,
                      "larger than " + std::to_string(kMaxTextureFileSize / (1024 * 1024)) +
                          " MiB");
    }
    size = std::uint64_t(info.st_size);
    return opened(path);
}

// Reads up to count bytes into data; how many came (fewer only at the end of the file), or -1.
long long readUpTo(int fd, std::uint8_t* data, std::size_t count) {
    std::size_t got = 0;
    while (got < count) {
        const ssize_t n = ::read(fd, data + got, count - got);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        if (n == 0) {
            break; // the file shrank since fstat: keep what is there
        }
        got += std::size_t(n);
    }
    return static_cast<long long>(got);
}

} // namespace

ReadStatus readTextureFile(const std::string& path, bool followLinks,
                                std::vector<std::uint8_t>& bytes) {
    FileHandle file(-1);
    std::uint64_t size = 0;
    const ReadStatus open = openTextureFile(path, followLinks, file, size);
    if (!open.ok()) {
        return open;
    }
    std::vector<std::uint8_t> data(static_cast<std::size_t>(size));
    const long long got = readUpTo(file.fd(), data.data(), data.size());
    if (got < 0) {
        return failed(path, ReadStatus::CannotOpen, "cannot be read");
    }
    data.resize(static_cast<std::size_t>(got));
    bytes.swap(data);
    return open;
}

TextureFileReader::~TextureFileReader() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

ReadStatus TextureFileReader::open(const std::string& path, bool followLinks) {
    FileHandle file(-1);
    std::uint64_t size = 0;
    const ReadStatus open = openTextureFile(path, followLinks, file, size);
    if (open.ok()) {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = file.release();
        m_size = size;
    }
    return open;
}

long long TextureFileReader::read(std::uint8_t* into, std::size_t count) {
    return m_fd < 0 ? -1 : readUpTo(m_fd, into, count);
}

ReadStatus readTextureHeader(const std::string& path, bool followLinks,
                                  std::vector<std::uint8_t>& header, std::uint64_t& fileSize,
                                  std::size_t headerSize) {
    FileHandle file(-1);
    std::uint64_t size = 0;
    const ReadStatus open = openTextureFile(path, followLinks, file, size);
    if (!open.ok()) {
        return open;
    }
    std::vector<std::uint8_t> data(
        static_cast<std::size_t>(std::min<std::uint64_t>(size, headerSize)));
    const long long got = readUpTo(file.fd(), data.data(), data.size());
    if (got < 0) {
        return failed(path, ReadStatus::CannotOpen, "cannot be read");
    }
    if (std::size_t(got) < data.size()) {
        size = std::uint64_t(got); // the file shrank: it is as long as what was read
        data.resize(std::size_t(got));
    }
    header.swap(data);
    fileSize = size;
    return open;
}
