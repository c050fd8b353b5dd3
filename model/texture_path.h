#pragma once

#include <string>

enum class TexturePathResult {
    Found,
    NotFound, // no such file, even ignoring letter case, or the folder itself is missing
    Refused,  // the name leaves the folder, or names something other than a regular file
};

// Finds the file that the game's texture name fileName (".dds" already added) names inside the
// texture folder, as JoinPath(folder, fileName) would on the game's own system. The folder is a
// path of this system; a backslash in it or in the name is the game's folder separator and
// counts as '/'. An empty folder is the current folder. Empty and "." components of the name are
// skipped. A name that starts with a separator, holds a ".." component or a ':' (a drive letter
// or a stream name), or whose match is reached through a symbolic link that points out of the
// folder, is Refused; so is a match that is not a regular file. When a component is not found
// as written, the first entry of its folder (in byte order) that equals it ignoring ASCII letter
// case is taken. On Found, resolved holds the canonical path (no links, no "." or ".."), which
// lies inside the canonical folder; otherwise resolved is not written.
TexturePathResult resolveTexturePath(const std::string& folder, const std::string& fileName,
                                     std::string& resolved);
