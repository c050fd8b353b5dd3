// The viewer core's part for game levels: opening one, framing it and flying through it.
#include "viewer/viewer_core.h"

#include "input/camera_fit.h"
#include "input/fly_camera.h"
#include "input/pointer_controls.h"
#include "gamedata/shader_library.h"
#include "platform/message_sink.h"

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
    // Hide, and let the old model or level go with its arrays and textures.
    Viewer.ModelShown = false;
    Viewer.Model.reset();
    Viewer.Level.reset();
    m_normals.clear();
    Animator.clear();
    m_textures.releaseAll();

    const std::string folder = levelFolderOf(path);
    LevelData data = folder.empty() ? LevelData{} : readLevelFolder(folder);
    if (folder.empty()) {
        data.Status = ReadStatus::NotFound;
        data.Reason = "no level at " + path;
    }
    LastLevelReason = data.Reason;
    if (data.Status != ReadStatus::Ok) {
        if (m_session.Wording == MessageWording::Window) {
            m_messages.showError(
                {QT_TRANSLATE_NOOP("Messages", "Уровень %1 не открыт: %2"), {path, data.Reason}});
        }
        return data.Status;
    }
    const GameTree tree = findLevelGameTree(folder);
    m_textures.setFolders(Viewer.TextureFolders);
    m_textures.setRoot(Viewer.TexturePath);
    // A library that cannot be read leaves the shaders classed by their names.
    ShaderLibrary library;
    if (!tree.ShadersXr.empty())
        ShaderLibrary::readFile(tree.ShadersXr, library);
    // The tree's textures come first for the base textures; bindLevelScene sets the level's own
    // folder for its lightmap pages and clears the tree folder when it is done.
    auto scene = std::make_unique<LevelScene>(
        bindLevelScene(std::move(data), folder, &m_textures, &library, tree.Textures));
    Viewer.Level = std::move(scene);
    Viewer.ModelShown = true;
    // A level is always seen whole first, from the default turns.
    Camera = CameraState{};
    resetCameraForNewModel(Camera, true);
    fitToLevel();
    return ReadStatus::Ok;
}

bool ViewerCore::fitToLevel() {
    if (!levelShown() || !Viewer.Level->HasBounds)
        return false;
    return fitCameraToBounds(Camera, Viewer.Level->BoundsMin, Viewer.Level->BoundsMax,
                             Render.FieldOfView, Render.ViewportWidth, Render.ViewportHeight);
}

void ViewerCore::flyLevel(const KeyboardSnapshot& keys) {
    const LevelScene& level = *Viewer.Level;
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
