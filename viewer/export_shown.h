#pragma once

#include "export/gltf_export.h"

#include <string>
#include <vector>

class ViewerCore;

// What core shows, as the glTF writer takes it (modelExportScene): the model and each model added
// beside it (ExportScene::Added, each named by its file), every mesh the frame draws (effect
// meshes only while options().Effects shows them), each with the texture file its name resolved
// to in the core's texture set (none when it did not load: a plain material) and its draw state.
// While a motion is chosen (for the model or any added one) every model is taken as it stands,
// posed where it is posed, without bones: a still export. Otherwise each model with bones brings
// its skeleton and the motions its animator lists; motions of one name on several models become
// one animation (see ExportMotion). onlyMotions, when given, keeps only the motions named in it
// (letter case aside). The scene points into core (its models, skeletons and motions): it is
// valid while core keeps them. Empty when no model is open.
ExportScene exportSceneOf(const ViewerCore& core, const std::string& generator,
                          const std::vector<std::string>* onlyMotions = nullptr);

// Writes what core shows to path as glTF 2.0 (writeGltf): the level (levelExportScene, with the
// effects as options().Effects shows them) when one is shown, else the models (exportSceneOf,
// with onlyMotions). False, with report.Error, when nothing is open, nothing is drawn or the file
// cannot be written.
bool exportShownModel(const ViewerCore& core, const std::string& path,
                      const std::string& generator, ExportReport& report, unsigned threads = 0,
                      const std::vector<std::string>* onlyMotions = nullptr);

// The names of the motions the shown models have, each name once (letter case aside, the first
// spelling met), the model's first: the names an animation can be asked for by.
std::vector<std::string> shownMotionNames(const ViewerCore& core);
