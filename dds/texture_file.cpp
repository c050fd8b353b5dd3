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

// Opens the regular file at path as readTextureFile describes; on Ok, file holds it and size is
// its size.
TextureFileRead openTextureFile(const std::string& path, bool followLinks, FileHandle& file,
                                std::uint64_t& size) {
    // Opening a FIFO for reading blocks until a writer comes, and opening a device may act on
    // it: look at what the path names first.
    struct stat before {};
    const int statResult =
        followLinks ? ::stat(path.c_str(), &before) : ::lstat(path.c_str(), &before);
    if (statResult != 0 || !S_ISREG(before.st_mode)) {
        return TextureFileRead::CannotOpen;
    }
    // The path may change between the look and the open; O_NONBLOCK keeps a FIFO swapped in
    // from blocking, and fstat below catches it.
    int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    if (!followLinks) {
        flags |= O_NOFOLLOW;
    }
    file.reset(::open(path.c_str(), flags));
    if (file.fd() < 0) {
        return TextureFileRead::CannotOpen;
    }
    struct stat opened {};
    if (::fstat(file.fd(), &opened) != 0 || !S_ISREG(opened.st_mode)) {
        return TextureFileRead::CannotOpen;
    }
    if (opened.st_size < 0 || std::uint64_t(opened.st_size) > kMaxTextureFileSize) {
        return TextureFileRead::TooLarge;
    }
    size = std::uint64_t(opened.st_size);
    return TextureFileRead::Ok;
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

TextureFileRead readTextureFile(const std::string& path, bool followLinks,
                                std::vector<std::uint8_t>& bytes) {
    FileHandle file(-1);
    std::uint64_t size = 0;
    const TextureFileRead opened = openTextureFile(path, followLinks, file, size);
    if (opened != TextureFileRead::Ok) {
        return opened;
    }
    std::vector<std::uint8_t> data(static_cast<std::size_t>(size));
    const long long got = readUpTo(file.fd(), data.data(), data.size());
    if (got < 0) {
        return TextureFileRead::ReadError;
    }
    data.resize(static_cast<std::size_t>(got));
    bytes.swap(data);
    return TextureFileRead::Ok;
}

TextureFileReader::~TextureFileReader() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

TextureFileRead TextureFileReader::open(const std::string& path, bool followLinks) {
    FileHandle file(-1);
    std::uint64_t size = 0;
    const TextureFileRead opened = openTextureFile(path, followLinks, file, size);
    if (opened == TextureFileRead::Ok) {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
        m_fd = file.release();
        m_size = size;
    }
    return opened;
}

long long TextureFileReader::read(std::uint8_t* into, std::size_t count) {
    return m_fd < 0 ? -1 : readUpTo(m_fd, into, count);
}

TextureFileRead readTextureHeader(const std::string& path, bool followLinks,
                                  std::vector<std::uint8_t>& header, std::uint64_t& fileSize,
                                  std::size_t headerSize) {
    FileHandle file(-1);
    std::uint64_t size = 0;
    const TextureFileRead opened = openTextureFile(path, followLinks, file, size);
    if (opened != TextureFileRead::Ok) {
        return opened;
    }
    std::vector<std::uint8_t> data(
        static_cast<std::size_t>(std::min<std::uint64_t>(size, headerSize)));
    const long long got = readUpTo(file.fd(), data.data(), data.size());
    if (got < 0) {
        return TextureFileRead::ReadError;
    }
    if (std::size_t(got) < data.size()) {
        size = std::uint64_t(got); // the file shrank: it is as long as what was read
        data.resize(std::size_t(got));
    }
    header.swap(data);
    fileSize = size;
    return TextureFileRead::Ok;
}
