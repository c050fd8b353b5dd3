#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Builds a shaders.xr blender library in the layout the game's shader editor writes: top-level
// chunks 0 (constants, empty), 1 (matrices, empty), 2 (the blenders, one sub-chunk each) and 3
// (the count and the names). Each blender is its 176-byte descriptor and its properties, every
// one of them as the editor writes it for its class, so that a reader that skips a property by
// the wrong size loses the ones after it.

struct ShadersXrBlender {
    std::string Name;                 // e.g. "models\\model_aref"
    std::string ClassId = "MODEL   "; // eight characters; "MODELEbB" adds its own properties
    std::uint16_t Version = 2;
    int Priority = 1;
    bool StrictSorting = false;
    bool UseAlpha = false;   // MODEL
    int AlphaRef = 32;       // MODEL
    bool AlphaBlend = false; // MODELEbB
    // Written after the class's properties: a token with two entries and a class-id list, types
    // the reader must step over.
    bool ExtraProperties = false;
};

std::vector<std::uint8_t> buildShadersXr(const std::vector<ShadersXrBlender>& blenders);
