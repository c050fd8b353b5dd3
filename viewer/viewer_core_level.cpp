// The viewer core's part for game levels: opening one, framing it and flying through it.
#include "viewer/viewer_core.h"

#include "input/camera_fit.h"
#include "input/fly_camera.h"
#include "input/pointer_controls.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {
double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

ReadStatus::Code ViewerCore::openLevel(const std::string& path) {
    return openDocument(::openDocument(path)).Status;
}

ReadStatus::Code ViewerCore::bindLevel(OpenedDocument& document) {
    // Hide, and let the old model or level go with its arrays and textures.
    Viewer.ModelShown = false;
    Viewer.Document = std::monostate();
    m_normals.clear();
    Animator.clear();
    m_animationWarningsRecorded = 0;
    m_textures.releaseAll();

    LevelRead& read = document.Level;
    if (!read.Data->ok())
        return read.Data->Status;
    m_textures.setFolders(Viewer.TextureFolders);
    m_textures.setRoot(Viewer.TexturePath);
    // The tree's textures come first for the base textures; bindLevelScene sets the level's own
    // folder for its lightmap pages and clears the tree folder when it is done. The level's data
    // moves into the scene.
    Viewer.Document = std::make_unique<LevelScene>(bindLevelScene(
        std::move(*read.Data), read.Folder, &m_textures, read.Library.get(), read.Tree.Textures));
    Viewer.ModelShown = true;
    // A level is always seen whole first, from the default turns.
    Camera = CameraState{};
    resetCameraForNewModel(Camera, true);
    fitToLevel();
    return ReadStatus::Ok;
}

bool ViewerCore::fitToLevel() {
    if (!levelShown() || !Viewer.level()->HasBounds)
        return false;
    return fitCameraToBounds(Camera, Viewer.level()->BoundsMin, Viewer.level()->BoundsMax,
                             Render.FieldOfView, Render.ViewportWidth, Render.ViewportHeight);
}

void ViewerCore::flyLevel(const KeyboardSnapshot& keys) {
    const LevelScene& level = *Viewer.level();
    double squared = 0.0;
    for (int axis = 0; axis < 3; ++axis) {
        const double side = double(level.BoundsMax[axis]) - level.BoundsMin[axis];
        squared += side * side;
    }
    // Metres a second, over the time since the last step: the same flight at any frame rate.
    const double seconds =
        m_flyTime.step(FlyClock ? FlyClock() : steadySeconds(), flyKeyHeld(keys));
    applyFlyKeys(keys, Camera, static_cast<float>(flySpeedFor(std::sqrt(squared)) * seconds));
}
