#pragma once

#include "scene/level_scene.h"
#include "scene/ogf_model.h"

#include <memory>
#include <string>
#include <vector>

// The state that the Open command, the frame and the handlers share.
struct ViewerState {
    std::unique_ptr<TOGFModel> Model; // none before the first Open
    // The level on screen in place of a model: set by opening a level, cleared by opening a
    // model. Frames draw it while ModelShown.
    std::unique_ptr<LevelScene> Level;
    bool ModelShown = false;          // frames draw the scene only while set
    std::string TexturePath;          // the game's texture folder, from config.cfg
    // Every folder textures are looked up in after the model's own tree, in order: --textures,
    // then the configured ones. Empty: TexturePath alone.
    std::vector<std::string> TextureFolders;
};
