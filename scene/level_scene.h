#pragma once

// A game level bound for drawing: the reader's plain data, the textures of its shaders found
// through the level texture provider, each drawn visual's draw mode, world bounding sphere and the
// textures the provider handed out, in the order the frame draws them. No GL: the drawing is
// render/level_draw.h.

#include "level/level_data.h"
#include "gamedata/shader_class.h"

#include <cstdint>
#include <string>
#include <vector>

class ShaderLibrary;
class LevelTextureProvider;

// One visual the frame draws.
struct LevelDrawItem {
    std::uint32_t Visual = 0;
    const LevelVertexBuffer* Buffer = nullptr;
    std::uint32_t VertexOffset = 0;
    const std::uint16_t* Indices = nullptr; // DrawIndexCount of them, relative to VertexOffset
    std::uint32_t IndexCount = 0;
    const float* Transform = nullptr; // a tree's matrix (OpenGL's layout), null for static ones
    std::uint32_t BaseTexture = 0;
    std::uint32_t LightmapTexture = 0; // `lmap#N_1` or the `_lm` texture; 0 for none
    // `lmap#N_2` (its alpha the sky light) beside `lmap#N_1`; 0 for none or when it did not load.
    std::uint32_t LightmapTexture2 = 0;
    ShaderDraw Draw;
    int Pass = 0;                                  // 0 opaque, 1 alpha-tested, 2 blended, 3 additive
    float Sphere[4] = {0, 0, 0, 0};                // world centre and radius of its vertices
};

// What became of one texture name of the level's shaders.
struct LevelTextureEntry {
    std::string Texture;  // as the shader list names it
    bool Lightmap = false;
    std::string Path;     // where it was found or looked for
    bool Found = false;
    std::string Status;   // "loaded", "missing", … as for a model's textures
};

struct LevelScene {
    LevelData Data;
    std::string Folder; // the level's folder
    std::vector<LevelDrawItem> Items; // by pass, then base texture
    std::vector<LevelTextureEntry> Textures; // each name once, in the order of the shader list
    bool HasBounds = false;
    float BoundsMin[3] = {0, 0, 0}; // of the drawn vertices, trees placed
    float BoundsMax[3] = {0, 0, 0};
    std::uint64_t DrawnTriangles = 0;
    // Scratch for the blended pass's back-to-front order, sized once at binding so that a frame
    // allocates nothing.
    mutable std::vector<std::uint32_t> BlendOrder;
    mutable std::vector<float> BlendDepth;
    // Each vertex buffer's normals as floats for GL's lighting, decoded the first time a frame
    // lights the buffer: a level is mostly drawn unlit.
    mutable std::vector<RawVector<float>> LitNormals;

    // The float normals of buffer, one of Data.VertexBuffers that has normals; null for a
    // buffer that is not the scene's own.
    const float* litNormals(const LevelVertexBuffer& buffer) const;

    std::size_t texturesFound(bool lightmaps) const;
    std::size_t texturesMissing(bool lightmaps) const;
};

// Binds data: every drawn visual becomes an item with the base and lightmap textures of its
// shader (through textures: base textures in treeTextures, the textures folder of the level's own
// game tree, first; lightmap pages `lmap#…` in the level's own folder first) and the draw mode of
// its engine shader (classifyShader with library, which may be null). textures may be null: no
// texture is looked up. The provider's tree folder is left empty. Spheres and bounds come from the
// vertices themselves, so a header that lies does not hide a visual.
LevelScene bindLevelScene(LevelData data, const std::string& folder,
                          LevelTextureProvider* textures, const ShaderLibrary* library,
                          const std::string& treeTextures = {});
