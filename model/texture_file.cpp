#include "model/texture_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class FileHandle {
public:
    explicit FileHandle(int fd) : m_fd(fd) {}
    ~FileHandle() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

TextureFileRead readTextureFile(const std::string& path, bool followLinks,
                                std::vector<std::uint8_t>& bytes) {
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
    FileHandle file(::open(path.c_str(), flags));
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

    std::vector<std::uint8_t> data(std::size_t(opened.st_size));
    std::size_t got = 0;
    while (got < data.size()) {
        const ssize_t n = ::read(file.fd(), data.data() + got, data.size() - got);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return TextureFileRead::ReadError;
        }
        if (n == 0) {
            break; // the file shrank since fstat: keep what is there
        }
        got += std::size_t(n);
    }
    data.resize(got);
    bytes.swap(data);
    return TextureFileRead::Ok;
}
