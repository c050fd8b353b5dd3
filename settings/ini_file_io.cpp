// Loading INI files and replacing them without ever leaving a half-written file behind.
#include "settings/ini_file.h"

#include "io/atomic_file.h"
#include "io/safe_open.h"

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
// The earlier temporary files' mkstemp suffix: this many ASCII letters and digits.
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

// The temporary file earlier versions of saveIniFile made for the file called base in the same
// folder: "." + base + "." + six ASCII letters or digits. They carried no process id, so a
// leftover is told from a running save by its lock.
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

// Removes the temporary files an earlier version's save of the same file left behind when it
// was killed half-way. Only regular files whose names follow the temporary pattern exactly and
// that belong to this user or to the settings file's owner (a privileged save handed its
// temporary file to that owner) go; links are never followed, and a temporary file that a
// running save still holds locked stays. Nothing here is reported: a leftover that cannot go does no harm to this save.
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

// Writes text over the file at target itself, for a folder that takes no temporary file: the
// new text, then the length cut to it, then synced. When a write fails (a full disk) the old
// text is put back as far as it goes, so the file is never left cut short of what it held.
bool writeInPlace(const std::string& target, const std::string& text, const std::string& path,
                  std::string& error) {
    const int fd = open(target.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        error = writeFailure(path, std::strerror(errno));
        return false;
    }
    std::string old;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            const int failure = errno;
            close(fd);
            error = writeFailure(path, std::strerror(failure));
            return false;
        }
        if (n == 0) {
            break;
        }
        old.append(buffer, static_cast<std::size_t>(n));
    }
    int failure = lseek(fd, 0, SEEK_SET) < 0 ? errno : 0;
    if (failure == 0) {
        failure = writeAll(fd, text);
    }
    if (failure == 0 && ftruncate(fd, static_cast<off_t>(text.size())) != 0) {
        failure = errno;
    }
    if (failure == 0 && fsync(fd) != 0) {
        failure = errno;
    }
    if (failure != 0) {
        if (lseek(fd, 0, SEEK_SET) == 0 && writeAll(fd, old) == 0) {
            (void)ftruncate(fd, static_cast<off_t>(old.size()));
        }
        close(fd);
        error = writeFailure(path, std::strerror(failure));
        return false;
    }
    close(fd);
    return true;
}

} // namespace

int loadIniFile(const std::string& path, IniFile& file, bool* found) {
    if (found) {
        *found = true;
    }
    // Never waits: a named pipe or a device in the file's place would otherwise block the
    // window's start-up for as long as nothing writes to it.
    UntrustedFile opened;
    switch (opened.open(path)) {
    case OpenOutcome::Opened:
        break;
    case OpenOutcome::NotFound:
        // Only a missing file starts empty; a path through something that is no folder is a
        // setup the user has to hear about.
        if (opened.error() != ENOENT) {
            return opened.error();
        }
        file = IniFile();
        if (found) {
            *found = false;
        }
        return 0;
    case OpenOutcome::Directory:
        return EISDIR;
    case OpenOutcome::NotRegular:
    case OpenOutcome::Link:
    case OpenOutcome::TooLarge:
        return EINVAL;
    case OpenOutcome::Failed:
        return opened.error();
    }
    std::vector<std::uint8_t> bytes;
    if (const int error = opened.readAll(bytes); error != 0) {
        return error;
    }
    file = IniFile(std::string(bytes.begin(), bytes.end()));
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
    // Temporary files of the earlier naming, which carried no process id; the staging files of
    // today's are cleaned up by AtomicFile itself.
    removeLeftoverTemporaries(folder, base, existed ? old.st_uid : geteuid());
    AtomicFile staged;
    if (const int reason = staged.begin(target, 0600); reason != 0) {
        // A folder that takes no new file may still hold a settings file that can be written.
        if (existed && (reason == EACCES || reason == EPERM)) {
            return writeInPlace(target, text, path, error);
        }
        error = writeFailure(path, std::strerror(reason));
        return false;
    }

    int failure = 0;
    // The replacement should belong to whoever owned the old file; only a privileged writer can
    // change that, and for anyone else the file is theirs already, so a refusal is not an error.
    if (existed && (old.st_uid != geteuid() || old.st_gid != getegid())) {
        (void)fchown(staged.fd(), old.st_uid, old.st_gid);
    }
    if (fchmod(staged.fd(), mode) != 0) {
        failure = errno;
    }
    if (failure == 0) {
        failure = staged.write(text.data(), text.size());
    }
    // Checked for its full length, synced, renamed over the old file and the folder synced; the
    // old file stays as it was on any failure.
    if (failure == 0) {
        failure = staged.commit();
    }
    if (failure != 0) {
        error = writeFailure(path, std::strerror(failure));
        return false;
    }
    return true;
}
