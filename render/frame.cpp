#include "render/frame.h"

#include "scene/ogf_model.h"
#include "platform/render_surface.h"
#include "scene/posed_meshes.h"

#include <GL/gl.h>

namespace {

// The small eye-space offsets of the view, divided by the panel's client size. Kept as doubles so
// that each offset is the float nearest the decimal quotient, not a quotient of rounded floats.
constexpr double kOffsetXNumerator = 4.42;
constexpr double kOffsetZNumerator = 3.314;
constexpr float kViewingDistance = 8.0f;
constexpr float kViewTilt = 20.0f;
constexpr float kHalfTurn = 180.0f;
constexpr float kSceneYaw = -50.0f;

void axisLine(float x, float y, float z) {
    glVertex3f(0.0f, 0.0f, 0.0f);
    glVertex3f(x, y, z);
}

void segment(float x0, float y0, float z0, float x1, float y1, float z1) {
    glVertex3f(x0, y0, z0);
    glVertex3f(x1, y1, z1);
}

} // namespace

void DrawAxes(const RenderStateOptions& options) {
    if (!options.ShowAxes)
        return;
    GLfloat saved[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    glGetFloatv(GL_CURRENT_COLOR, saved);
    if (options.Blend)
        glDisable(GL_BLEND);
    glColor3f(0.0f, 0.0f, 0.0f);

    glBegin(GL_LINES);
    axisLine(3.0f, 0.0f, 0.0f);
    axisLine(0.0f, 3.0f, 0.0f);
    axisLine(0.0f, 0.0f, 3.0f);
    glEnd();

    // X: two crossing diagonals standing in the plane x = 3.1.
    glBegin(GL_LINES);
    segment(3.1f, -0.2f, 0.5f, 3.1f, 0.2f, 0.1f);
    segment(3.1f, -0.2f, 0.1f, 3.1f, 0.2f, 0.5f);
    glEnd();

    // Y: three arms lying flat in the plane y = 3.1.
    glBegin(GL_LINES);
    segment(0.0f, 3.1f, 0.0f, 0.0f, 3.1f, -0.1f);
    segment(0.0f, 3.1f, 0.0f, 0.1f, 3.1f, 0.1f);
    segment(0.0f, 3.1f, 0.0f, -0.1f, 3.1f, 0.1f);
    glEnd();

    // Z: two bars and their diagonal in the plane z = 3.1.
    glBegin(GL_LINES);
    segment(0.1f, -0.1f, 3.1f, -0.1f, -0.1f, 3.1f);
    segment(0.1f, 0.1f, 3.1f, -0.1f, 0.1f, 3.1f);
    segment(-0.1f, -0.1f, 3.1f, 0.1f, 0.1f, 3.1f);
    glEnd();

    if (options.Blend)
        glEnable(GL_BLEND);
    // glColor3f gives the colour back with alpha 1, not the saved alpha.
    glColor3f(saved[0], saved[1], saved[2]);
}

bool ApplySceneView(const RenderSurface& surface, const CameraState& camera,
                    const RenderStateOptions& options) {
    const int width = surface.clientWidth();
    const int height = surface.clientHeight();
    // A panel with no area would divide the offsets by zero and shows nothing anyway: such a
    // frame presents the clear colour alone.
    if (width <= 0 || height <= 0)
        return false;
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
    return true;
}

void RenderFrame(RenderSurface& surface, bool modelShown, const TOGFModel* model,
                 const CameraState& camera, const RenderStateOptions& options,
                 MeshNormalCache* normals, const PosedMeshes* posed, const BoneOverlay* bones,
                 const FrameScene* scene) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (modelShown) {
        if (ApplySceneView(surface, camera, options)) {
            // The grid stays with the scene while the model alone turns on it.
            if (scene && scene->Grid && options.Grid)
                DrawGrid(*scene->Grid);
            glRotatef(camera.ModelYaw, 0.0f, 1.0f, 0.0f);
            if (model)
                Draw(*model, options.Lighting ? normals : nullptr, posed, &options);
            if (scene) {
                for (std::size_t i = 0; i < scene->AddedCount; ++i) {
                    const FrameModel& added = scene->Added[i];
                    if (added.Model)
                        Draw(*added.Model, options.Lighting ? added.Normals : nullptr,
                             added.Posed, &options);
                }
            }
            if (bones)
                DrawBones(*bones);
            if (scene) {
                for (std::size_t i = 0; i < scene->AddedCount; ++i)
                    if (scene->Added[i].Bones)
                        DrawBones(*scene->Added[i].Bones);
            }
            glPopMatrix();
        }
    }
    glFlush();
    glFinish();
    surface.swapBuffers();
}

void DrawBones(const BoneOverlay& bones) {
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_LINE_BIT | GL_POINT_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glDisable(GL_BLEND);
    glLineWidth(2.0f);
    glColor3f(1.0f, 0.85f, 0.0f);
    glBegin(GL_LINES);
    for (std::size_t i = 0; i + 2 < bones.Lines.size(); i += 3)
        glVertex3f(bones.Lines[i], bones.Lines[i + 1], bones.Lines[i + 2]);
    glEnd();
    glPointSize(6.0f);
    glColor3f(1.0f, 0.1f, 0.1f);
    glBegin(GL_POINTS);
    for (std::size_t i = 0; i + 2 < bones.Joints.size(); i += 3)
        glVertex3f(bones.Joints[i], bones.Joints[i + 1], bones.Joints[i + 2]);
    glEnd();
    glPopAttrib();
}

void DrawGrid(const FrameGrid& grid) {
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glDisable(GL_BLEND);
    glColor3f(0.45f, 0.45f, 0.45f);
    glBegin(GL_LINES);
    for (int x = grid.MinX; x <= grid.MaxX; ++x) {
        glVertex3f(static_cast<float>(x), grid.Y, static_cast<float>(grid.MinZ));
        glVertex3f(static_cast<float>(x), grid.Y, static_cast<float>(grid.MaxZ));
    }
    for (int z = grid.MinZ; z <= grid.MaxZ; ++z) {
        glVertex3f(static_cast<float>(grid.MinX), grid.Y, static_cast<float>(z));
        glVertex3f(static_cast<float>(grid.MaxX), grid.Y, static_cast<float>(z));
    }
    glEnd();
    glPopAttrib();
}
