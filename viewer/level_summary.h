#pragma once

#include <cstddef>
#include <string>

struct LevelScene;

// A level in lines for people, each ending in '\n', as the side panel's "model" section and
// --info tell it:
//
//   level version 14
//   8 shaders, 3 vertex buffers, 1 index buffer
//   16 visuals: 6 normal, 5 tree, 3 lod, 2 hierarchy      (each type present, most first)
//   drawn: 11 visuals, 56 triangles
//   textures: 3 found, 4 missing
//   lightmaps: 1 found, 2 missing
//   warning: visual 3: ...                               (the reader's warnings, up to
//   3 more warnings                                       maxWarnings, then how many more)
std::string describeLevel(const LevelScene& scene, std::size_t maxWarnings = ~std::size_t{0});
