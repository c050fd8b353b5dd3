#pragma once

#include <string>

// The game tree a model file lies in: the folder holding the nearest folder named "meshes" (any
// letter case) above the model, and what that folder holds. Found by names alone, once per file
// opened; every member is empty when there is no such tree.
struct GameTree {
    std::string Root;      // the folder holding "meshes"; empty: the file lies in no game tree
    std::string Meshes;    // that "meshes" folder, as the path names it
    std::string Textures;  // the folder named "textures" (any letter case) in Root, or empty
    std::string ShadersXr; // the regular file named "shaders.xr" (any letter case) in Root, or empty
};

// The game tree of path (a model file; a relative path is taken from the current folder). When
// several entries of Root match a name ignoring case, the lowest in byte order is taken.
GameTree findGameTree(const std::string& path);
