/*
 * Lists the .ogf files beside a model and finds the one a given number of steps away. The folder
 * is read afresh on each call, so files added or removed meanwhile are taken into account. Sorting
 * and searching share nameBefore, and they must: the binary search is only right on a list sorted
 * in the same order. Paths are split at '/' alone.
 */
#include "viewer/model_folder.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool endsWithOgf(const std::string& name) {
    static const char kSuffix[] = ".ogf";
    constexpr std::size_t kLength = sizeof kSuffix - 1;
    // A name that is nothing but the suffix is not taken as a model.
    if (name.size() <= kLength)
        return false;
    for (std::size_t i = 0; i < kLength; ++i)
        if (lower(name[name.size() - kLength + i]) != kSuffix[i])
            return false;
    return true;
}

// Case-insensitive name order, byte order between names that differ only in case.
bool nameBefore(const std::string& a, const std::string& b) {
    const auto byLetter = [](char x, char y) {
        // Compared as unsigned, so that bytes above 127 sort after ASCII whatever the sign of
        // char.
        return static_cast<unsigned char>(lower(x)) < static_cast<unsigned char>(lower(y));
    };
    if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), byLetter))
        return true;
    if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), byLetter))
        return false;
    return a < b;
}

std::string nameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool isRegularFile(const std::string& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

} // namespace

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return std::string();
    // For "/a.ogf" the substring would be empty, which modelFilesIn takes as the current folder.
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::vector<std::string> modelFilesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    fs::directory_iterator it(folder.empty() ? fs::path(".") : fs::path(folder), error);
    // An error midway ends the loop, and the names found so far are kept.
    for (; !error && it != fs::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        std::error_code typeError;
        if (endsWithOgf(name) && it->is_regular_file(typeError))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end(), nameBefore);
    const std::string prefix =
        folder.empty() ? std::string() : (folder == "/" ? folder : folder + "/");
    for (std::string& name : names)
        name = prefix + name;
    return names;
}

std::string neighbourModelFile(const std::string& current, int step) {
    const std::vector<std::string> files = modelFilesIn(folderOf(current));
    if (files.empty() || step == 0)
        return std::string();
    const std::string name = nameOf(current);
    const auto nameLess = [](const std::string& path, const std::string& wanted) {
        return nameBefore(nameOf(path), wanted);
    };
    // Where current stands, or would stand.
    const auto at = std::lower_bound(files.begin(), files.end(), name, nameLess);
    const long long count = static_cast<long long>(files.size());
    long long position = at - files.begin();
    const bool present = at != files.end() && nameOf(*at) == name;
    if (!present && step > 0)
        --position; // the first file after a missing one is the one at its place
    // The remainder keeps the sign in C++, hence the second one: with 3 files, position 0 and step
    // -1 give -1, then 2, the last file. With b gone from a, c, d, step 1 counts from 0 and
    // reaches c, while step -1 counts from 1 and reaches a.
    const long long next = ((position + step) % count + count) % count;
    return files[static_cast<std::size_t>(next)];
}

std::vector<RecentEntry> recentEntries(const std::vector<std::string>& files) {
    // Files that are gone stay in the list, in their place, marked as not present.
    std::vector<RecentEntry> entries;
    entries.reserve(files.size());
    for (const std::string& path : files)
        entries.push_back({path, isRegularFile(path)});
    return entries;
}
