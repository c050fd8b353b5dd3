#pragma once

#include "render/ogf_model.h"

#include <memory>
#include <string>

// The state that the Open command, the frame and the handlers share.
struct ViewerState {
    std::unique_ptr<TOGFModel> Model; // none before the first Open
    bool ModelShown = false;          // frames draw the scene only while set
    std::string TexturePath;          // the game's texture folder, from config.cfg
};
