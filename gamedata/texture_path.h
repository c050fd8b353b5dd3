#pragma once

#include "common/read_status.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

// Finds the file that the game's texture name fileName (".dds" already added) names inside the
// texture folder, as the game finds the two joined on its own system. The folder is a path of
// this system; a backslash in it or in the name is the game's folder separator and
// counts as '/'. An empty folder is the current folder. Empty and "." components of the name are
// skipped. A name that starts with a separator, holds a ".." component or a ':' (a drive letter
// or a stream name) is Refused (see isSafeTextureName); so is a match that is not a regular
// file. Symbolic links met on the way, the folder's own included, are followed wherever they
// point: the user put them there, while a model only chooses the name. When a component is not
// found as written, the first entry of its folder (in byte order) that equals it ignoring ASCII
// letter case is taken. On Ok, resolved holds the canonical path (links followed, no "." or
// ".."); otherwise resolved is not written.
//
// index, when given, answers the letter-case lookups: each folder's entries are read once into
// it and kept, so a name that misses does not read its folder again.
class TextureFolderIndex;
// Returns Ok (found); NotFound (no such file, even ignoring letter case, or the folder itself is
// missing); or Refused (the name could leave the folder, or names something other than a
// regular file).
ReadStatus::Code resolveTexturePath(const std::string& folder, const std::string& fileName,
                                    std::string& resolved, TextureFolderIndex* index = nullptr);

// The entries of the folders that texture names have been looked up in, by their names in lower
// case: each folder is read the first time a name in it is not found as written, and never again
// while the index lives. One index may serve any number of texture folders and threads (a whole
// batch); entries added to a folder after it was read are not seen through it.
class TextureFolderIndex {
public:
    // The entry of folder (a canonical path) equal to name ignoring ASCII letter case, the lowest
    // in byte order when several are; false when there is none or the folder cannot be read.
    bool findIgnoringCase(const std::string& folder, const std::string& name, std::string& found);
    // Folders read so far.
    std::size_t foldersRead() const;

private:
    mutable std::mutex m_mutex;
    std::map<std::string, std::map<std::string, std::string>> m_folders; // folder -> lower -> name
};

// Identifies a file whatever path leads to it: its device and inode.
struct TextureFileId {
    unsigned long long Device = 0;
    unsigned long long Inode = 0;
    bool operator<(const TextureFileId& other) const {
        return Device != other.Device ? Device < other.Device : Inode < other.Inode;
    }
    bool operator==(const TextureFileId& other) const {
        return Device == other.Device && Inode == other.Inode;
    }
};
// The id of the file at path (links followed); false when it cannot be had.
bool textureFileId(const std::string& path, TextureFileId& id);

// fileName as a path under folder, '/' between components and "." and empty components left out,
// for telling where a texture was looked for.
std::string textureLookupPath(const std::string& folder, const std::string& fileName);

// False for a texture name resolveTexturePath refuses whatever the folder holds: one that starts
// with a separator, or holds a ".." component, a ':' or a NUL byte.
bool isSafeTextureName(const std::string& fileName);
