// The viewer core's part for game levels: opening one, framing it and flying through it.
#include "viewer/viewer_core.h"

#include "input/camera_fit.h"
#include "input/fly_camera.h"
#include "input/pointer_controls.h"

#include <algorithm>
#include <cmath>

ReadStatus::Code ViewerCore::openLevel(const std::string& path) {
    return openDocument(::openDocument(path)).Status;
}

ReadStatus::Code ViewerCore::bindLevel(OpenedDocument& document) {
    // Hide, and let the old model or level go with its arrays and textures.
    Viewer.ModelShown = false;
    Viewer.Document = std::monostate();
    m_normals.clear();
    Animator.clear();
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
    float extent = 0.0f;
    for (int axis = 0; axis < 3; ++axis)
        extent = std::max(extent, level.BoundsMax[axis] - level.BoundsMin[axis]);
    applyFlyKeys(keys, Camera, flyStepFor(extent));
}
