#include "render/png_file.h"

#include "io/png_writer.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Everything after the file is open: the picture encoded by the PNG writer, then written. False
// with error set when either failed.
bool writeImage(std::FILE* file, const std::vector<std::uint8_t>& pixels, int width, int height,
                int channels, std::string& error) {
    std::vector<std::uint8_t> png;
    if (!encodePng(pixels.data(), width, height, channels, false, PngCompression::Picture, png,
                   error))
        return false;
    errno = 0;
    if (std::fwrite(png.data(), 1, png.size(), file) != png.size()) {
        error = std::strerror(errno != 0 ? errno : EIO);
        return false;
    }
    return true;
}

// Writes the image to file and closes it. False with the system's reason when any step failed;
// a full disk may only show when the buffered bytes are flushed or the file is closed.
bool writeAndClose(std::FILE* file, const std::vector<std::uint8_t>& pixels, int width, int height,
                   int channels, std::string& error) {
    bool ok = writeImage(file, pixels, width, height, channels, error);
    if (std::fflush(file) != 0 && ok) {
        error = std::strerror(errno);
        ok = false;
    }
    if (std::fclose(file) != 0 && ok) {
        error = std::strerror(errno);
        ok = false;
    }
    return ok;
}

// A new file beside target, named after it, that no one else uses: ".NAME.PID.N.tmp". Created
// with the permissions a new file at target would get (0666 less the umask, which the system
// applies). -1 with errno set when the folder takes no new file.
int createBeside(const std::string& target, std::string& temporary) {
    static std::atomic<unsigned> counter{0};
    const std::filesystem::path path(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = "." + path.filename().string() + "." + std::to_string(::getpid()) +
                                 "." + std::to_string(counter++) + ".tmp";
        temporary = (path.parent_path() / name).string();
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// Writes in place, as the file at path is: for a device or a pipe, and for a file whose folder
// takes no new file. A regular file left half written is removed.
bool writeInPlace(const std::string& path, const std::vector<std::uint8_t>& pixels, int width,
                  int height, int channels, std::string& error) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = std::strerror(errno);
        return false;
    }
    // Only a regular file is taken back after a failure: the path may name a device.
    struct stat status {};
    const bool regular = fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode);
    const bool ok = writeAndClose(file, pixels, width, height, channels, error);
    if (!ok && regular)
        std::remove(path.c_str());
    return ok;
}

} // namespace

bool writePng(const std::string& path, const std::vector<std::uint8_t>& pixels, int width,
              int height, int channels, std::string& error) {
    if (width <= 0 || height <= 0 || (channels != 3 && channels != 4) ||
        pixels.size() / static_cast<std::size_t>(channels) / static_cast<std::size_t>(width) !=
            static_cast<std::size_t>(height) ||
        pixels.size() % (static_cast<std::size_t>(channels) * static_cast<std::size_t>(width)) !=
            0) {
        error = "the pixels do not make a " + std::to_string(width) + " x " +
                std::to_string(height) + " image";
        return false;
    }
    error.clear();
    // The picture is written beside its place and renamed over it only once whole, so that a
    // picture that cannot be finished (a full disk) leaves the old one as it was. A link is
    // followed to the file it names, as writing through it would.
    std::string target = path;
    struct stat existing {};
    const bool exists = ::stat(path.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode))
        return writeInPlace(path, pixels, width, height, channels, error);
    if (exists) {
        std::error_code linkError;
        const std::filesystem::path resolved = std::filesystem::canonical(path, linkError);
        if (!linkError)
            target = resolved.string();
    }
    std::string temporary;
    const int fd = createBeside(target, temporary);
    if (fd < 0) {
        const int reason = errno;
        // A folder that takes no new file may still hold a picture that can be written over.
        if (exists && (reason == EACCES || reason == EPERM) && ::access(target.c_str(), W_OK) == 0)
            return writeInPlace(target, pixels, width, height, channels, error);
        error = std::strerror(reason == EEXIST ? EIO : reason);
        return false;
    }
    // Writing over a picture keeps its permissions.
    if (exists)
        (void)::fchmod(fd, existing.st_mode & 07777);
    std::FILE* file = ::fdopen(fd, "wb");
    if (!file) {
        error = std::strerror(errno);
        ::close(fd);
        ::unlink(temporary.c_str());
        return false;
    }
    bool ok = writeAndClose(file, pixels, width, height, channels, error);
    if (ok && std::rename(temporary.c_str(), target.c_str()) != 0) {
        error = std::strerror(errno);
        ok = false;
    }
    if (!ok)
        ::unlink(temporary.c_str());
    return ok;
}
