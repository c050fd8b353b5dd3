#include "gamedata/game_tree.h"

#include "common/basics.h"

#include <dirent.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string joinPath(const std::string& folder, const std::string& name) {
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The entry of folder whose name is lowerName ignoring ASCII letter case, the lowest in byte
// order when several are; wantFolder chooses folders or regular files.
std::string findEntry(const std::string& folder, const std::string& lowerName, bool wantFolder) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir)
        return {};
    std::string found;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (lowerAscii(name) != lowerName || (!found.empty() && found < name))
            continue;
        struct stat info {};
        const std::string path = joinPath(folder, name);
        if (::stat(path.c_str(), &info) != 0)
            continue;
        if (wantFolder ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode))
            found = name;
    }
    return found.empty() ? std::string() : joinPath(folder, found);
}

// The folder holding the nearest "meshes" folder above the model file, or empty; meshes gets
// that folder's path.
std::string treeRoot(const std::string& modelFile, std::string& meshes) {
    std::string path = modelFile;
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    for (;;) {
        const std::size_t slash = path.find_last_of('/');
        if (slash == std::string::npos)
            return {};
        const std::string name = path.substr(slash + 1);
        const std::string parent = slash == 0 ? std::string("/") : path.substr(0, slash);
        // The model's own name is not a folder above it.
        if (path != modelFile && lowerAscii(name) == "meshes") {
            meshes = path;
            return parent;
        }
        if (slash == 0)
            return {};
        path = parent;
    }
}

std::string absolute(const std::string& path) {
    if (!path.empty() && path.front() == '/')
        return path;
    char buffer[4096];
    if (!::getcwd(buffer, sizeof buffer))
        return path;
    return std::string(buffer) + "/" + path;
}

} // namespace

GameTree findGameTree(const std::string& path) {
    GameTree tree;
    tree.Root = treeRoot(absolute(path), tree.Meshes);
    if (tree.Root.empty()) {
        tree.Meshes.clear();
        return tree;
    }
    tree.Textures = findEntry(tree.Root, "textures", true);
    tree.ShadersXr = findEntry(tree.Root, "shaders.xr", false);
    return tree;
}
