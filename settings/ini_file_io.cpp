// Loading INI files and replacing them without ever leaving a half-written file behind.
#include "settings/ini_file.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kMaxLinkHops = 40;
// mkstemp fills this many trailing 'X's with ASCII letters and digits.
constexpr std::size_t kTemporarySuffixLength = 6;

std::string writeFailure(const std::string& path, const std::string& reason) {
    return "Unable to write to " + path + ": " + reason;
}

// The folder part of a path with its trailing '/', or empty for a bare name.
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Follows symbolic links to the file they finally name, which need not exist yet. Returns 0 or
// the errno that stopped it.
int resolveLinks(const std::string& path, std::string& target) {
    target = path;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat info {};
        if (lstat(target.c_str(), &info) != 0) {
            return errno == ENOENT ? 0 : errno;
        }
        if (!S_ISLNK(info.st_mode)) {
            return 0;
        }
        std::vector<char> buffer(PATH_MAX);
        const ssize_t length = readlink(target.c_str(), buffer.data(), buffer.size());
        if (length < 0) {
            return errno;
        }
        if (static_cast<std::size_t>(length) >= buffer.size()) {
            return ENAMETOOLONG;
        }
        const std::string link(buffer.data(), static_cast<std::size_t>(length));
        target = (!link.empty() && link.front() == '/') ? link : folderOf(target) + link;
    }
    return ELOOP;
}

mode_t currentUmask() {
    // Reading the mask means setting it; the program has a single thread, so nobody else sees
    // the moment in between.
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

int writeAll(int fd, const std::string& text) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = write(fd, text.data() + written, text.size() - written);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        written += static_cast<std::size_t>(n);
    }
    return 0;
}

// The temporary file saveIniFile makes for the file called base in the same folder:
// "." + base + "." + six ASCII letters or digits.
std::string temporaryPrefix(const std::string& base) {
    return "." + base + ".";
}

bool isTemporaryName(const std::string& name, const std::string& base) {
    const std::string prefix = temporaryPrefix(base);
    if (name.size() != prefix.size() + kTemporarySuffixLength ||
        name.compare(0, prefix.size(), prefix) != 0) {
        return false;
    }
    for (std::size_t i = prefix.size(); i < name.size(); ++i) {
        const char c = name[i];
        const bool letterOrDigit =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letterOrDigit) {
            return false;
        }
    }
    return true;
}

// Removes the temporary files an earlier save of the same file left behind when it was killed
// half-way. Only regular files whose names follow the temporary pattern exactly and that belong
// to this user or to the settings file's owner (a privileged save hands its temporary file to
// that owner) go; links are never followed, and a temporary file that a running save still holds
// locked stays. Nothing here is reported: a leftover that cannot go does no harm to this save.
void removeLeftoverTemporaries(const std::string& folder, const std::string& base, uid_t owner) {
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) {
        return;
    }
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir)) {
        if (isTemporaryName(entry->d_name, base)) {
            names.emplace_back(entry->d_name);
        }
    }
    const int dirFd = dirfd(dir);
    for (const std::string& name : names) {
        struct stat before {};
        if (fstatat(dirFd, name.c_str(), &before, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(before.st_mode) || (before.st_uid != geteuid() && before.st_uid != owner)) {
            continue;
        }
        const int fd =
            openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        struct stat opened {};
        const bool same = fstat(fd, &opened) == 0 && opened.st_dev == before.st_dev &&
                          opened.st_ino == before.st_ino;
        // A file system without locks cannot say whether a save is running; the name alone
        // decides there.
        const bool idle = flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
        if (same && idle) {
            unlinkat(dirFd, name.c_str(), 0);
        }
        close(fd);
    }
    closedir(dir);
}

// 0 when the caller may change the existing file at path, else the errno why not. A file with no
// write permission bit at all counts as protected even for the superuser, whom access() lets
// through: replacing it by a rename would go around the protection.
int writeRefusal(const std::string& path, const struct stat& info) {
    if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
        return errno;
    }
    return (info.st_mode & 0222) == 0 ? EACCES : 0;
}

// Makes the rename itself durable. A folder that cannot be synced (some file systems refuse)
// does not undo a replacement that has already happened, so failures here are not reported.
void syncFolder(const std::string& folder) {
    const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

} // namespace

int loadIniFile(const std::string& path, IniFile& file, bool* found) {
    if (found) {
        *found = true;
    }
    // Never waits: a named pipe or a device in the file's place would otherwise block the
    // window's start-up for as long as nothing writes to it.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT) {
            file = IniFile();
            if (found) {
                *found = false;
            }
            return 0;
        }
        return errno;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const int error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        close(fd);
        return error;
    }
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int error = errno;
            close(fd);
            return error;
        }
        if (n == 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    file = IniFile(std::move(text));
    return 0;
}

bool saveIniFile(const std::string& path, const std::string& text, std::string& error) {
    if (path.empty()) {
        error = writeFailure(path, std::strerror(ENOENT));
        return false;
    }
    std::string target;
    if (const int failure = resolveLinks(path, target); failure != 0) {
        error = writeFailure(path, std::strerror(failure));
        return false;
    }

    struct stat old {};
    bool existed = false;
    mode_t mode = 0644 & ~currentUmask();
    if (stat(target.c_str(), &old) == 0) {
        if (!S_ISREG(old.st_mode)) {
            error = writeFailure(path, S_ISDIR(old.st_mode) ? std::strerror(EISDIR)
                                                            : "Not a regular file");
            return false;
        }
        if (const int refusal = writeRefusal(target, old); refusal != 0) {
            error = writeFailure(path, std::strerror(refusal));
            return false;
        }
        existed = true;
        mode = old.st_mode & 07777;
    } else if (errno != ENOENT) {
        error = writeFailure(path, std::strerror(errno));
        return false;
    }

    const std::string folder = folderOf(target);
    const std::string base = target.substr(folder.size());
    removeLeftoverTemporaries(folder, base, existed ? old.st_uid : geteuid());
    std::string temporary =
        folder + temporaryPrefix(base) + std::string(kTemporarySuffixLength, 'X');
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        error = writeFailure(path, std::strerror(errno));
        return false;
    }
    // Held until the file is renamed or removed, so that another save of the same file does not
    // take it for a leftover. A moment remains between mkstemp and the lock; a save that loses
    // its file there fails its rename and reports it, with the old file untouched.
    (void)flock(fd, LOCK_EX | LOCK_NB);

    int failure = 0;
    // The replacement should belong to whoever owned the old file; only a privileged writer can
    // change that, and for anyone else the file is theirs already, so a refusal is not an error.
    if (existed && (old.st_uid != geteuid() || old.st_gid != getegid())) {
        (void)fchown(fd, old.st_uid, old.st_gid);
    }
    if (fchmod(fd, mode) != 0) {
        failure = errno;
    }
    if (failure == 0) {
        failure = writeAll(fd, text);
    }
    if (failure == 0 && fsync(fd) != 0) {
        failure = errno;
    }
    // Renamed while still open and locked; the data is on disk already, so closing afterwards
    // has nothing left to report.
    if (failure == 0 && rename(temporary.c_str(), target.c_str()) != 0) {
        failure = errno;
    }
    if (failure != 0) {
        unlink(temporary.c_str());
        close(fd);
        error = writeFailure(path, std::strerror(failure));
        return false;
    }
    close(fd);
    syncFolder(folder);
    return true;
}
