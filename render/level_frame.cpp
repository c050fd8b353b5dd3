/*
 * Clears, draws and presents one level frame; when ApplySceneView returns false, the swap still
 * happens and the returned counts stay zero.
 */
#include "input/camera_state.h"
#include "platform/render_surface.h"
#include "render/frame.h"
#include "render/level_draw.h"

#include <GL/gl.h>

LevelFrameStats RenderLevelFrame(RenderSurface& surface, const LevelScene& scene,
                                 const CameraState& camera, const RenderStateOptions& options) {
    LevelFrameStats stats;
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (ApplySceneView(surface, camera, options)) {
        glRotatef(camera.ModelYaw, 0.0f, 1.0f, 0.0f);
        stats = drawLevel(scene, options, options.Lightmaps);
        // Nothing here pushes, so ApplySceneView must leave a matrix pushed when it returns true.
        glPopMatrix();
    }
    glFlush();
    glFinish();
    surface.swapBuffers();
    return stats;
}
