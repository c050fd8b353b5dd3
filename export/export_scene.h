#pragma once

#include "export/gltf_export.h"

#include <functional>
#include <string>
#include <vector>

class TOGFModel;
struct LevelScene;
struct PosedMeshes;

// What of a bound model is shown, as the glTF writer needs it.
struct ShownModelInput {
    const TOGFModel* Model = nullptr; // null: no model is open
    std::vector<bool> Hidden;         // by mesh: unchecked by the user (or --hide-mesh)
    bool Effects = false;             // effect meshes are shown
    // The .dds file a mesh's texture name resolved to; empty when it did not load (a plain
    // material). Asked once for every mesh written, in the file's order.
    std::function<std::string(const std::string& textureName)> TexturePath;
    // The pose of the chosen motion (see PosedMeshes); null: the stored vertices.
    const PosedMeshes* Posed = nullptr;
    // The skeleton and the motions written with it; null and empty for a static or posed model.
    const Skeleton* Bones = nullptr;
    std::vector<ExportMotion> Motions;
};

// The model as the glTF writer takes it: every mesh the frame draws (effect meshes only while
// input.Effects shows them, hidden meshes left out), each with the texture file its name resolved
// to and its draw state; a posed mesh in its pose. The scene points into the model and the
// input's skeleton and motions: it is valid while they are. Empty when no model is given.
ExportScene modelExportScene(const ShownModelInput& input, const std::string& generator);

// The level as the glTF writer takes it: exactly the visuals the level frame draws (effect visuals
// only when effects), each once, in the game's frame with the trees placed by their matrices
// (normals turned by the matrix and made unit length again). The visuals of one shader whose
// range (vertex buffer, vertex offset, indices) no other visual of the shader draws become one
// mesh of one primitive, named by the shader's base texture, in the order of the shader list
// (split further, rarely, where its visuals' vertex layouts differ in normals or lightmap UVs):
// positions, normals, base UVs, the lightmap UVs where the layout has them, and the drawn
// triangles over the vertices they use. A range that several visuals of a shader draw is one
// mesh more, after that one, in the buffer's own frame and placed by a node per visual (a tree's
// matrix, or where it stands), so the file grows with the level's distinct geometry; a tree
// whose matrix is no turn, scale and move (no glTF node takes it) is placed into the first mesh.
// Each mesh carries the file its base texture was found in
// (none: a plain material), the shader's draw mode and the names of its lightmap textures.
ExportScene levelExportScene(const LevelScene& level, bool effects, const std::string& generator);
