#pragma once

#include "render/ogf_model.h"

#include <memory>
#include <string>
#include <vector>

// The state that the Open command, the frame and the handlers share.
struct ViewerState {
    std::unique_ptr<TOGFModel> Model; // none before the first Open
    bool ModelShown = false;          // frames draw the scene only while set
    std::string TexturePath;          // the game's texture folder, from config.cfg
    // Every folder textures are looked up in after the model's own tree, in order: --textures,
    // then the configured ones. Empty: TexturePath alone.
    std::vector<std::string> TextureFolders;
};
