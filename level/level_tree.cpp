/*
 * Finds the game folder around a level by climbing from the level's folder to the nearest one
 * called "levels", in any letter case, and taking its parent as the root. The textures folder and
 * the shader file are then looked up there by findEntry. File system errors give empty results
 * rather than exceptions from these lookups.
 */
#include "level/level_data.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace {

namespace fs = std::filesystem;

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The entry of folder whose name equals name ignoring ASCII letter case, the lowest in byte
// order when several do; empty when none is of the kind asked for.
std::string findEntry(const fs::path& folder, const std::string& name, bool directory) {
    std::error_code error;
    std::string best;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string entry = it->path().filename().string();
        // Only the entry is lowered, so name must be passed in lower case.
        if (lower(entry) != name) {
            continue;
        }
        std::error_code kindError;
        const bool isDirectory = fs::is_directory(it->path(), kindError);
        const bool isFile = fs::is_regular_file(it->path(), kindError);
        if ((directory && isDirectory) || (!directory && isFile)) {
            // Directory order is not fixed, so the choice must not depend on it: "Textures" wins
            // over "textures".
            if (best.empty() || entry < best) {
                best = entry;
            }
        }
    }
    return best.empty() ? std::string() : (folder / best).string();
}

} // namespace

GameTree findLevelGameTree(const std::string& levelFolder) {
    GameTree tree;
    std::error_code error;
    fs::path path = fs::absolute(levelFolder, error).lexically_normal();
    if (error) {
        return tree;
    }
    // Ends at the file system root, which has no relative part.
    while (!path.empty() && path.has_relative_path()) {
        // A trailing slash leaves an empty last name; this drops it without skipping a folder.
        if (path.filename().empty()) {
            path = path.parent_path();
            continue;
        }
        if (lower(path.filename().string()) == "levels") {
            const fs::path root = path.parent_path();
            tree.Root = root.string();
            tree.Textures = findEntry(root, "textures", true);
            tree.ShadersXr = findEntry(root, "shaders.xr", false);
            return tree;
        }
        path = path.parent_path();
    }
    return tree;
}
