#pragma once

#include "export/gltf_export.h"

#include <string>

class ViewerCore;
struct LevelScene;

// The model core shows, as the glTF writer takes it: every mesh the frame draws (effect meshes
// only while options().Effects shows them), each with the texture file its name resolved to in
// the core's texture set (none when it did not load: a plain material) and its draw state. While
// a motion is chosen the meshes are taken in that pose, without bones; otherwise a model with
// bones brings its skeleton and every motion the animator lists. The scene points into core
// (its model, skeleton and motions): it is valid while core keeps that model. Empty when no
// model is open.
ExportScene exportSceneOf(const ViewerCore& core, const std::string& generator);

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
// whose matrix is no turn, scale and move (no glTF node takes it) is placed into the first mesh. Each mesh carries the file its base texture was found in
// (none: a plain material), the shader's draw mode and the names of its lightmap textures.
ExportScene levelExportScene(const LevelScene& level, bool effects, const std::string& generator);

// Writes what core shows to path as glTF 2.0 (writeGltf): the level (levelExportScene, with the
// effects as options().Effects shows them) when one is shown, else the model (exportSceneOf).
// False, with report.Error, when nothing is open, nothing is drawn or the file cannot be written.
bool exportShownModel(const ViewerCore& core, const std::string& path,
                      const std::string& generator, ExportReport& report, unsigned threads = 0);
