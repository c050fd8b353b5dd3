#include "render/png_file.h"

#include "io/atomic_file.h"
#include "io/png_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Everything after the file is open (or, file null, into memory): the picture encoded by the
// PNG writer, then written. False with error set when either failed.
bool writeImage(std::FILE* file, const std::vector<std::uint8_t>& pixels, int width, int height,
                int channels, std::string& error, std::vector<std::uint8_t>* memory = nullptr) {
    std::vector<std::uint8_t> png;
    if (!encodePng(pixels.data(), width, height, channels, false, PngCompression::Picture, png,
                   error))
        return false;
    if (!file) {
        *memory = std::move(png);
        return true;
    }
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
    AtomicFile staged;
    if (const int reason = staged.begin(target); reason != 0) {
        // A folder that takes no new file may still hold a picture that can be written over.
        if (exists && (reason == EACCES || reason == EPERM) && ::access(target.c_str(), W_OK) == 0)
            return writeInPlace(target, pixels, width, height, channels, error);
        error = std::strerror(reason == EEXIST ? EIO : reason);
        return false;
    }
    // Writing over a picture keeps its permissions.
    if (exists)
        (void)::fchmod(staged.fd(), existing.st_mode & 07777);
    std::vector<std::uint8_t> encoded;
    if (!writeImage(nullptr, pixels, width, height, channels, error, &encoded))
        return false;
    int reason = staged.write(encoded.data(), encoded.size());
    if (reason == 0)
        reason = staged.commit();
    if (reason != 0) {
        error = std::strerror(reason);
        return false;
    }
    return true;
}
