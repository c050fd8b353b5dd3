#include "io/atomic_file.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <set>
#include <tuple>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kTag = ".moxtrel-";
constexpr std::size_t kUniqueLength = 6;
constexpr int kAttempts = 100;

bool isLetterOrDigit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The folder part of a path with its trailing '/', or empty for a bare name.
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string baseOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string stagingPrefix(const std::string& target) {
    return folderOf(target) + "." + baseOf(target) + kTag + std::to_string(::getpid()) + "-";
}

// Six letters or digits no other writer of this process or another picks at the same moment
// (the pid is in the name already; O_EXCL settles the rest).
std::string uniqueSuffix() {
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::atomic<unsigned> counter{0};
    std::seed_seq seed{static_cast<unsigned>(::getpid()), counter.fetch_add(1),
                       static_cast<unsigned>(
                           std::chrono::steady_clock::now().time_since_epoch().count())};
    std::mt19937 random(seed);
    std::string suffix(kUniqueLength, 'x');
    for (char& c : suffix)
        c = kChars[random() % (sizeof kChars - 1)];
    return suffix;
}

// Whether the process pid has ended; a process of another user still counts as running.
bool processGone(pid_t pid) {
    return ::kill(pid, 0) == -1 && errno == ESRCH;
}

// Removes everything inside the folder open as dirFd, never following a link; closes dirFd.
void emptyFolder(int dirFd, int depth) {
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    for (const std::string& name : names) {
        struct stat info {};
        if (::fstatat(dirFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(info.st_mode)) {
            if (depth >= 8)
                continue;
            const int inner = ::openat(dirFd, name.c_str(),
                                       O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (inner < 0)
                continue;
            emptyFolder(inner, depth + 1);
            ::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR);
        } else {
            ::unlinkat(dirFd, name.c_str(), 0); // a link goes as a link
        }
    }
    ::closedir(dir);
}

int syncPath(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return errno;
    const int result = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return result;
}

// Makes renames into folder durable. Some file systems refuse to sync a folder; the rename has
// happened by then, so that is not reported.
void syncFolder(const std::string& folder) {
    (void)syncPath(folder.empty() ? "." : folder, O_DIRECTORY);
}

int writeAll(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return EIO;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

// 0 when the open file fd holds exactly size bytes and is synced, else the errno why not.
int checkAndSync(int fd, std::uint64_t size) {
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return errno;
    if (info.st_size < 0 || static_cast<std::uint64_t>(info.st_size) != size)
        return EIO;
    return ::fsync(fd) == 0 ? 0 : errno;
}

// removeStaleStaging for a folder this process has not cleaned yet. A batch writes thousands of
// files into one folder; reading the whole folder before each of them would cost as much again
// as the batch, and what a killed writer left is there from the start, so once is enough.
void removeStaleStagingOnce(const std::string& folder) {
    static std::mutex mutex;
    // By name and by identity: a folder removed and another made under the same name, or another
    // folder given a removed one's inode number, is looked at afresh.
    static std::set<std::tuple<dev_t, ino_t, std::string>> cleaned;
    struct stat info {};
    if (::stat(folder.empty() ? "." : folder.c_str(), &info) != 0)
        return;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (!cleaned.insert({info.st_dev, info.st_ino, folder}).second)
            return;
    }
    removeStaleStaging(folder);
}

} // namespace

pid_t stagingOwner(const std::string& name) {
    // "." NAME ".moxtrel-" PID "-" XXXXXX, read from the end so that NAME may hold anything.
    if (name.size() < 1 + 1 + std::strlen(kTag) + 1 + 1 + kUniqueLength || name[0] != '.')
        return 0;
    std::size_t at = name.size() - kUniqueLength;
    for (std::size_t i = at; i < name.size(); ++i)
        if (!isLetterOrDigit(name[i]))
            return 0;
    if (name[--at] != '-')
        return 0;
    std::size_t digits = 0;
    while (at > 0 && name[at - 1] >= '0' && name[at - 1] <= '9') {
        --at;
        ++digits;
    }
    if (digits == 0 || digits > 9 || name[at] == '0')
        return 0;
    const std::size_t tag = std::strlen(kTag);
    if (at < 1 + 1 + tag || name.compare(at - tag, tag, kTag) != 0)
        return 0;
    return static_cast<pid_t>(std::strtol(name.c_str() + at, nullptr, 10));
}

void removeStaleStaging(const std::string& folder) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return;
    std::vector<std::pair<std::string, pid_t>> found;
    while (const dirent* entry = ::readdir(dir)) {
        if (const pid_t pid = stagingOwner(entry->d_name); pid > 0)
            found.emplace_back(entry->d_name, pid);
    }
    const int dirFd = ::dirfd(dir);
    const pid_t self = ::getpid();
    for (const auto& [name, pid] : found) {
        if (pid == self || !processGone(pid))
            continue;
        struct stat info {};
        if (::fstatat(dirFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            info.st_uid != ::geteuid())
            continue;
        if (S_ISREG(info.st_mode)) {
            ::unlinkat(dirFd, name.c_str(), 0);
        } else if (S_ISDIR(info.st_mode)) {
            const int inner =
                ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (inner < 0)
                continue;
            struct stat opened {};
            // The entry must still be the folder looked at, not one swapped in since.
            if (::fstat(inner, &opened) != 0 || opened.st_dev != info.st_dev ||
                opened.st_ino != info.st_ino) {
                ::close(inner);
                continue;
            }
            emptyFolder(inner, 0);
            ::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR);
        }
    }
    ::closedir(dir);
}

// ---- One file ----------------------------------------------------------------------------

AtomicFile::~AtomicFile() {
    abandon();
}

int AtomicFile::begin(const std::string& target, mode_t mode) {
    abandon();
    removeStaleStagingOnce(folderOf(target));
    const std::string prefix = stagingPrefix(target);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const std::string path = prefix + uniqueSuffix();
        const int fd =
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd >= 0) {
            m_fd = fd;
            m_staging = path;
            m_target = target;
            m_written = 0;
            return 0;
        }
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

int AtomicFile::write(const void* data, std::size_t size) {
    if (m_fd < 0)
        return EBADF;
    const int result = writeAll(m_fd, data, size);
    if (result == 0)
        m_written += size;
    return result;
}

int AtomicFile::commit() {
    if (m_fd < 0)
        return EBADF;
    int result = checkAndSync(m_fd, m_written);
    if (result == 0 && ::rename(m_staging.c_str(), m_target.c_str()) != 0)
        result = errno;
    if (result != 0) {
        abandon();
        return result;
    }
    ::close(m_fd);
    m_fd = -1;
    m_staging.clear();
    syncFolder(folderOf(m_target));
    return 0;
}

void AtomicFile::abandon() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_staging.empty())
        ::unlink(m_staging.c_str());
    m_staging.clear();
}

// ---- A set of files ----------------------------------------------------------------------

AtomicFileSet::~AtomicFileSet() {
    abandon();
}

int AtomicFileSet::begin(const std::string& finalPath) {
    abandon();
    const std::string folder = folderOf(finalPath);
    removeStaleStagingOnce(folder);
    std::string pattern = stagingPrefix(finalPath) + std::string(kUniqueLength, 'X');
    if (!::mkdtemp(pattern.data()))
        return errno;
    m_finalFolder = folder.empty() ? "./" : folder;
    m_stageFolder = pattern;
    return 0;
}

AtomicFileSet::Staged* AtomicFileSet::find(const std::string& baseName) {
    for (Staged& file : m_files)
        if (file.Name == baseName)
            return &file;
    return nullptr;
}

std::string AtomicFileSet::stage(const std::string& baseName) {
    if (!find(baseName))
        m_files.push_back({baseName, false});
    return m_stageFolder + "/" + baseName;
}

int AtomicFileSet::writeFile(const std::string& baseName, const void* data, std::size_t size) {
    const std::string path = stage(baseName);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW,
                          0666);
    if (fd < 0)
        return errno;
    int result = writeAll(fd, data, size);
    if (result == 0)
        result = checkAndSync(fd, size);
    if (::close(fd) != 0 && result == 0)
        result = errno;
    if (result == 0)
        find(baseName)->Sealed = true;
    return result;
}

int AtomicFileSet::seal(const std::string& baseName, std::uint64_t expectedSize) {
    Staged* file = find(baseName);
    if (!file)
        return ENOENT;
    const std::string path = m_stageFolder + "/" + baseName;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return errno;
    const int result = checkAndSync(fd, expectedSize);
    ::close(fd);
    if (result == 0)
        file->Sealed = true;
    return result;
}

int AtomicFileSet::commit(std::string& failedPath) {
    for (const Staged& file : m_files)
        if (!file.Sealed) {
            failedPath = m_finalFolder + file.Name;
            abandon();
            return EIO;
        }
    syncFolder(m_stageFolder);
    std::vector<std::string> renamed;
    for (const Staged& file : m_files) {
        const std::string from = m_stageFolder + "/" + file.Name;
        const std::string to = m_finalFolder + file.Name;
        if (::rename(from.c_str(), to.c_str()) != 0) {
            const int result = errno;
            failedPath = to;
            for (const std::string& done : renamed)
                ::unlink(done.c_str());
            abandon();
            return result;
        }
        renamed.push_back(to);
    }
    m_files.clear();
    abandon();
    syncFolder(m_finalFolder);
    return 0;
}

void AtomicFileSet::abandon() {
    for (const Staged& file : m_files)
        ::unlink((m_stageFolder + "/" + file.Name).c_str());
    m_files.clear();
    if (!m_stageFolder.empty()) {
        // Whatever else a writer left in the folder goes with it.
        const int dirFd =
            ::open(m_stageFolder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (dirFd >= 0)
            emptyFolder(dirFd, 0);
        ::rmdir(m_stageFolder.c_str());
    }
    m_stageFolder.clear();
}

std::vector<std::string> AtomicFileSet::stagedPaths() const {
    std::vector<std::string> paths;
    for (const Staged& file : m_files)
        paths.push_back(m_stageFolder + "/" + file.Name);
    return paths;
}
