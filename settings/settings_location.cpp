/*
 * Chooses the config.cfg to read and the one to save to by trying the places in a fixed order and
 * stopping at the first that holds something other than a folder. The environment is read once
 * into a plain value, and the search uses only that value, the executable's folder and the file
 * system. One function works out the user's path for both reading and saving, so settings first
 * taken from the installed default are saved where the next search looks before it.
 */
#include "settings/settings_location.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr char kFileName[] = "config.cfg";
constexpr char kFolderName[] = "moxtrel";

bool isAbsolute(const std::string& path) {
    return !path.empty() && path.front() == '/';
}

std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

std::string accountHome() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it names no limit, and 16384 bytes then serve. A lookup that fails,
    // also for want of room, ends in an empty home.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr || found->pw_dir == nullptr) {
        return std::string();
    }
    // pw_dir points into buffer, so it has to be copied into the returned string before buffer
    // goes.
    return found->pw_dir;
}

// Whether something that may be the settings file is at path: anything but a folder, and also
// a place that cannot be looked at for another reason than its absence.
bool somethingAt(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) == 0) {
        return !S_ISDIR(info.st_mode);
    }
    // ENOTDIR means that a part of the path is no folder, so nothing can be there; EACCES, by
    // contrast, counts as present.
    return errno != ENOENT && errno != ENOTDIR;
}

} // namespace

SettingsEnvironment currentSettingsEnvironment() {
    SettingsEnvironment env;
    env.XdgConfigHome = environmentValue("XDG_CONFIG_HOME");
    env.Home = environmentValue("HOME");
    if (env.Home.empty()) {
        env.Home = accountHome();
    }
    return env;
}

std::string userSettingsPath(const SettingsEnvironment& env) {
    fs::path folder;
    if (isAbsolute(env.XdgConfigHome)) {
        folder = env.XdgConfigHome;
    } else if (isAbsolute(env.Home)) {
        folder = fs::path(env.Home) / ".config";
    } else {
        return std::string();
    }
    return (folder / kFolderName / kFileName).string();
}

SettingsLocation locateSettings(const std::string& executableDir, const SettingsEnvironment& env) {
    SettingsLocation location;
    const std::string portable = (fs::path(executableDir) / kFileName).string();
    if (somethingAt(portable)) {
        location.Found = true;
        location.ReadPath = location.WritePath = portable;
        location.Place = SettingsLocation::Portable;
        return location;
    }
    const std::string user = userSettingsPath(env);
    if (!user.empty() && somethingAt(user)) {
        location.Found = true;
        location.ReadPath = location.WritePath = user;
        location.Place = SettingsLocation::User;
        return location;
    }
    const std::string installed =
        (fs::path(executableDir) / ".." / "share" / kFolderName / kFileName).string();
    if (somethingAt(installed)) {
        location.Found = true;
        location.ReadPath = installed;
        // user may be empty here: the default can still be read, but there is no place to save to.
        location.WritePath = user;
        location.Place = SettingsLocation::InstalledDefault;
    }
    return location;
}

UserMessage unreadableSettings(const std::string& reason) {
    return {QT_TRANSLATE_NOOP("Messages", "Не удалось прочитать файл настроек config.cfg: %1"),
            {reason}};
}

std::string unreadableSettingsMessage(const std::string& reason) {
    return unreadableSettings(reason).render();
}
