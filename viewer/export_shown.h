#pragma once

#include "export/gltf_export.h"

#include <string>

class ViewerCore;

// The model core shows, as the glTF writer takes it (modelExportScene): every mesh the frame
// draws (effect meshes only while options().Effects shows them), each with the texture file its
// name resolved to in the core's texture set (none when it did not load: a plain material) and
// its draw state. While a motion is chosen the meshes are taken in that pose, without bones;
// otherwise a model with bones brings its skeleton and every motion the animator lists. The
// scene points into core (its model, skeleton and motions): it is valid while core keeps that
// model. Empty when no model is open.
ExportScene exportSceneOf(const ViewerCore& core, const std::string& generator);

// Writes what core shows to path as glTF 2.0 (writeGltf): the level (levelExportScene, with the
// effects as options().Effects shows them) when one is shown, else the model (exportSceneOf).
// False, with report.Error, when nothing is open, nothing is drawn or the file cannot be written.
bool exportShownModel(const ViewerCore& core, const std::string& path,
                      const std::string& generator, ExportReport& report, unsigned threads = 0);
