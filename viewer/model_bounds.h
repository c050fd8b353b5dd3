#pragma once

class TOGFModel;
struct PosedMeshes;

// The box around what the frame draws of model: the vertices that the indices of its drawable
// meshes in use (isDrawable, the first MeshCount) name, in model coordinates. A vertex with a
// coordinate that is not finite is left out. Returns false, min and max not written, when no
// vertex is left. posed, when given, puts a posed model's vertices in place of the stored ones.
bool drawnModelBounds(const TOGFModel& model, float min[3], float max[3],
                      const PosedMeshes* posed = nullptr);
