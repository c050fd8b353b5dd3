#pragma once

#include <cstddef>
#include <functional>
#include <vector>

class TOGFModel;
struct TMaterial;
struct PosedMeshes;

// The box around what the frame draws of model: the vertices that the indices of its drawable
// meshes in use (isDrawable, the first MeshCount) name, in model coordinates. A vertex with a
// coordinate that is not finite is left out. Returns false, min and max not written, when no
// vertex is left. posed, when given, puts a posed model's vertices in place of the stored ones.
bool drawnModelBounds(const TOGFModel& model, float min[3], float max[3],
                      const PosedMeshes* posed = nullptr);

// Whether the frame draws mesh: drawable, not hidden, and not an effect while effects are hidden.
bool isMeshShown(const TMaterial& mesh, bool showEffects);

// Calls visit with every vertex that the indices of the meshes the frame shows (isMeshShown, the
// first MeshCount) name, in model coordinates, non-finite ones included. posed, when given, puts
// a posed model's vertices in place of the stored ones, as the frame draws them.
void forEachShownVertex(const TOGFModel& model, bool showEffects,
                        const std::function<void(float x, float y, float z)>& visit,
                        const PosedMeshes* posed = nullptr);

// The vertices of forEachShownVertex, each stored vertex once (in the order the indices first
// name it) however many indices name it, as x, y, z one after another in xyz (replaced).
// meshStarts, when given, gets (appended) the index of each shown mesh's first point in xyz,
// counted in points from offset on.
void shownVertexPoints(const TOGFModel& model, bool showEffects, std::vector<float>& xyz,
                       const PosedMeshes* posed = nullptr,
                       std::vector<std::size_t>* meshStarts = nullptr, std::size_t offset = 0);
