#pragma once

#include <string>

enum class TexturePathResult {
    Found,
    NotFound, // no such file, even ignoring letter case, or the folder itself is missing
    Refused,  // the name could leave the folder, or names something other than a regular file
};

// Finds the file that the game's texture name fileName (".dds" already added) names inside the
// texture folder, as the game finds the two joined on its own system. The folder is a path of
// this system; a backslash in it or in the name is the game's folder separator and
// counts as '/'. An empty folder is the current folder. Empty and "." components of the name are
// skipped. A name that starts with a separator, holds a ".." component or a ':' (a drive letter
// or a stream name) is Refused (see isSafeTextureName); so is a match that is not a regular
// file. Symbolic links met on the way, the folder's own included, are followed wherever they
// point: the user put them there, while a model only chooses the name. When a component is not
// found as written, the first entry of its folder (in byte order) that equals it ignoring ASCII
// letter case is taken. On Found, resolved holds the canonical path (links followed, no "." or
// ".."); otherwise resolved is not written.
TexturePathResult resolveTexturePath(const std::string& folder, const std::string& fileName,
                                     std::string& resolved);

// False for a texture name resolveTexturePath refuses whatever the folder holds: one that starts
// with a separator, or holds a ".." component, a ':' or a NUL byte.
bool isSafeTextureName(const std::string& fileName);
