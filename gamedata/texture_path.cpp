/*
 * Turns a folder and a texture name into the path of a regular file, accepting either slash and
 * ignoring ASCII letter case where the exact name is missing. resolveTexturePath splits and checks
 * the name, then walks its parts from the canonical folder, looking up a missing part in a
 * TextureFolderIndex or, without one, by scanning the folder. The index keeps each listing after
 * its first use, under a mutex, so threads can share one. textureLookupPath only joins text and
 * does not touch the disk.
 */
#include "gamedata/texture_path.h"

#include "common/basics.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace {

bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

std::string toSlashes(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// realpath needs every part of the path to exist and resolves links, "." and "..". On failure out
// is left as it was.
bool canonical(const std::string& path, std::string& out) {
    char buffer[PATH_MAX];
    if (::realpath(path.c_str(), buffer) == nullptr) {
        return false;
    }
    out = buffer;
    return true;
}

// Only A to Z are folded, so bytes outside ASCII must match exactly and the locale plays no part.
bool equalIgnoringAsciiCase(const std::string& a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z') {
            x = char(x - 'A' + 'a');
        }
        if (y >= 'A' && y <= 'Z') {
            y = char(y - 'A' + 'a');
        }
        if (x != y) {
            return false;
        }
    }
    // Both strings must end together; otherwise "wood" would equal "wood.dds".
    return i == a.size() && b[i] == '\0';
}

// The entry of folder that equals name ignoring letter case; the lowest in byte order wins so
// that the choice does not depend on the order readdir happens to give.
bool findIgnoringCase(const std::string& folder, const std::string& name, std::string& found) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir) {
        return false;
    }
    bool any = false;
    while (const dirent* entry = ::readdir(dir.get())) {
        // The any flag is needed because found may still hold the caller's text, which must not
        // compete with the first match.
        if (equalIgnoringAsciiCase(name, entry->d_name) && (!any || found > entry->d_name)) {
            found = entry->d_name;
            any = true;
        }
    }
    return any;
}

// Splits at either slash and drops empty and "." parts: "act\.\wood.dds" gives "act" and
// "wood.dds". When it returns false, parts may already hold the leading parts and must not be
// used.
bool splitName(const std::string& fileName, std::vector<std::string>& parts) {
    if (!fileName.empty() && isSeparator(fileName.front())) {
        return false;
    }
    // A colon would allow drive prefixes such as "C:", and a zero byte would cut the path short
    // once it is passed as a C string.
    if (fileName.find(':') != std::string::npos || fileName.find('\0') != std::string::npos) {
        return false;
    }
    std::string part;
    // Runs one step past the end so that the last part is stored without a closing separator; the
    // size test comes first and guards fileName[i].
    for (std::size_t i = 0; i <= fileName.size(); ++i) {
        if (i == fileName.size() || isSeparator(fileName[i])) {
            // Refused wherever it stands, not folded away: "a/../b" fails although it names
            // something inside the folder.
            if (part == "..") {
                return false;
            }
            if (!part.empty() && part != ".") {
                parts.push_back(part);
            }
            part.clear();
        } else {
            part += fileName[i];
        }
    }
    return true;
}


} // namespace

bool TextureFolderIndex::findIgnoringCase(const std::string& folder, const std::string& name,
                                          std::string& found) {
    // Held while the folder is read as well, so two threads asking for the same new folder read it
    // only once.
    const std::lock_guard<std::mutex> lock(m_mutex);
    auto at = m_folders.find(folder);
    if (at == m_folders.end()) {
        // Maps each lowered name to the name as it is on disk.
        std::map<std::string, std::string> entries;
        std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
        // A folder that cannot be opened skips the loop and is stored with no entries, so it is
        // not tried again. Likewise, files added after the first lookup are not seen.
        while (dir) {
            const dirent* entry = ::readdir(dir.get());
            if (!entry)
                break;
            const std::string entryName = entry->d_name;
            auto [slot, added] = entries.emplace(lowerAscii(entryName), entryName);
            // emplace keeps the first entry, so a lower name has to replace it by hand. "Wood.dds"
            // beats "wood.dds" because 'W' (87) sorts before 'w' (119), the same choice as the
            // scan without an index.
            if (!added && entryName < slot->second)
                slot->second = entryName;
        }
        at = m_folders.emplace(folder, std::move(entries)).first;
    }
    const auto entry = at->second.find(lowerAscii(name));
    if (entry == at->second.end())
        return false;
    found = entry->second;
    return true;
}

// Counts the stored listings, including empty ones for folders that could not be opened.
std::size_t TextureFolderIndex::foldersRead() const {
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_folders.size();
}

// stat follows links, so different paths to one file give the same pair. Both numbers are needed,
// since an inode number is unique only within its device. On failure id is unchanged.
bool textureFileId(const std::string& path, TextureFileId& id) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return false;
    id.Device = static_cast<unsigned long long>(info.st_dev);
    id.Inode = static_cast<unsigned long long>(info.st_ino);
    return true;
}

// Folder "tex" and name "\act\.\wood.dds" give "tex/act/wood.dds". Unlike splitName it refuses
// nothing: a leading separator is dropped and ".." stays in the path. With an empty folder the
// result is relative.
std::string textureLookupPath(const std::string& folder, const std::string& fileName) {
    std::string path = toSlashes(folder);
    std::string part;
    const std::string name = toSlashes(fileName);
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || name[i] == '/') {
            if (!part.empty() && part != ".") {
                if (!path.empty() && path.back() != '/')
                    path += '/';
                path += part;
            }
            part.clear();
        } else {
            part += name[i];
        }
    }
    return path;
}

// resolved is written only on Ok. Refused means the name breaks a rule of splitName or leads to
// something other than a regular file; other failures are NotFound.
ReadStatus::Code resolveTexturePath(const std::string& folder, const std::string& fileName,
                                     std::string& resolved, TextureFolderIndex* index) {
    std::vector<std::string> parts;
    if (!splitName(fileName, parts)) {
        return ReadStatus::Refused;
    }
    // An empty name, or one made only of "." and separators, would otherwise resolve to the folder
    // itself.
    if (parts.empty()) {
        return ReadStatus::NotFound;
    }
    if (folder.find('\0') != std::string::npos) {
        return ReadStatus::NotFound;
    }
    std::string root;
    if (!canonical(folder.empty() ? std::string(".") : toSlashes(folder), root)) {
        return ReadStatus::NotFound;
    }

    // Walk one component at a time: letter case is matched folder by folder, in the folder a
    // link leads to when a component is one.
    std::string current = root;
    for (const std::string& part : parts) {
        // The root folder "/" already ends in a slash; any other canonical path does not.
        const std::string base = current.back() == '/' ? current : current + '/';
        std::string candidate = base + part;
        struct stat info {};
        // lstat does not follow links, so a dangling link counts as present and fails in canonical
        // below instead of starting a search by letter case.
        if (::lstat(candidate.c_str(), &info) != 0) {
            std::string match;
            // Only a missing entry is worth a search; other errors, such as a part that is no
            // folder, end the walk. errno is read first, before the search can change it.
            const bool matched = errno == ENOENT && (index ? index->findIgnoringCase(current, part, match)
                                                           : findIgnoringCase(current, part, match));
            if (!matched) {
                return ReadStatus::NotFound;
            }
            candidate = base + match;
        }
        std::string next;
        if (!canonical(candidate, next)) {
            return ReadStatus::NotFound; // a dangling link or a vanished entry
        }
        // Going on from the canonical path also gives the index one key per real folder, however
        // many links lead to it.
        current = next;
    }

    struct stat info {};
    if (::stat(current.c_str(), &info) != 0) {
        return ReadStatus::NotFound;
    }
    if (!S_ISREG(info.st_mode)) {
        return ReadStatus::Refused;
    }
    resolved = current;
    return ReadStatus::Ok;
}

// Applies only the text rules and does not look at the disk. An empty name passes here, though
// resolveTexturePath answers NotFound for it.
bool isSafeTextureName(const std::string& fileName) {
    std::vector<std::string> parts;
    return splitName(fileName, parts);
}
