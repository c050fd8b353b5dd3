#pragma once

#include "scene/level_scene.h"
#include "scene/ogf_model.h"

#include <memory>
#include <string>
#include <variant>
#include <vector>

// The state that the Open command, the frame and the handlers share.
struct ViewerState {
    // What the last Open bound: nothing before the first, then a model (kept, hidden, after a
    // file that could not be opened) or a level in its place. Frames draw it while ModelShown.
    std::variant<std::monostate, std::unique_ptr<TOGFModel>, std::unique_ptr<LevelScene>> Document;
    bool ModelShown = false;          // frames draw the scene only while set
    std::string TexturePath;          // the game's texture folder, from config.cfg
    // Every folder textures are looked up in after the model's own tree, in order: --textures,
    // then the configured ones. Empty: TexturePath alone.
    std::vector<std::string> TextureFolders;

    // The model bound; null when there is none (a level, or nothing yet).
    TOGFModel* model() const {
        const auto* model = std::get_if<std::unique_ptr<TOGFModel>>(&Document);
        return model ? model->get() : nullptr;
    }
    // The level bound; null when there is none.
    LevelScene* level() const {
        const auto* level = std::get_if<std::unique_ptr<LevelScene>>(&Document);
        return level ? level->get() : nullptr;
    }
};
