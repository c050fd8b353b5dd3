#include "input/camera_state.h"
#include "platform/render_surface.h"
#include "render/frame.h"
#include "render/level_scene.h"

#include <GL/gl.h>

namespace {

// The model frame's view (RenderFrame): the same steps and constants.
constexpr double kOffsetXNumerator = 4.42;
constexpr double kOffsetZNumerator = 3.314;
constexpr float kViewingDistance = 8.0f;
constexpr float kViewTilt = 20.0f;
constexpr float kHalfTurn = 180.0f;
constexpr float kSceneYaw = -50.0f;

} // namespace

LevelFrameStats RenderLevelFrame(RenderSurface& surface, const LevelScene& scene,
                                 const CameraState& camera, const RenderStateOptions& options) {
    LevelFrameStats stats;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const int width = surface.clientWidth();
    const int height = surface.clientHeight();
    if (width > 0 && height > 0) {
        glLoadIdentity();
        glTranslatef(static_cast<float>(kOffsetXNumerator / width), camera.CameraLift,
                     static_cast<float>(-(kOffsetZNumerator / height)));
        glTranslatef(0.0f, 0.0f, -kViewingDistance);
        glRotatef(kViewTilt, 1.0f, 0.0f, 0.0f);
        glRotatef(kHalfTurn, 0.0f, 1.0f, 0.0f);
        glRotatef(camera.OrbitPitch, 1.0f, 0.0f, 0.0f);
        glPushMatrix();
        glTranslatef(camera.PanX, 0.0f, camera.PanZ);
        glRotatef(kSceneYaw, 0.0f, 1.0f, 0.0f);
        glScalef(camera.Zoom, camera.Zoom, camera.Zoom);
        glRotatef(camera.OrbitYaw, 0.0f, 1.0f, 0.0f);
        DrawAxes(options);
        glRotatef(camera.ModelYaw, 0.0f, 1.0f, 0.0f);
        stats = drawLevel(scene, options, options.Lightmaps);
        glPopMatrix();
    }
    glFlush();
    glFinish();
    surface.swapBuffers();
    return stats;
}
