// The model store: what a freshly constructed model holds, and the camera a new model is first
// seen with.
#include "tests/support/model_fakes.h"
#include "input/camera_state.h"
#include "input/pointer_controls.h"
#include "scene/ogf_model.h"

#include <gtest/gtest.h>

namespace {

CameraState movedCamera() {
    CameraState camera;
    camera.Zoom = 7.0f;
    camera.OrbitPitch = 30.0f;
    camera.OrbitYaw = -45.0f;
    camera.PanX = 2.5f;
    camera.PanZ = -1.5f;
    camera.ModelYaw = 90.0f;
    camera.CameraLift = 3.0f;
    return camera;
}

TEST(OgfModel, StartsEmpty) {
    const TOGFModel model;
    EXPECT_EQ(model.MeshCount, 0);
    for (const TMaterial& material : model.Materials) {
        EXPECT_TRUE(material.Vertices.empty());
        EXPECT_TRUE(material.Indices.empty());
        EXPECT_EQ(material.Texture, 0u);
    }
}

TEST(OgfModel, NewModelWithResetPutsTheWholeCameraBack) {
    CameraState camera = movedCamera();
    resetCameraForNewModel(camera, true);
    // Zoom, OrbitPitch, OrbitYaw, PanX, PanZ, ModelYaw, CameraLift.
    EXPECT_EQ(camera, (CameraState{1.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}));
}

TEST(OgfModel, NewModelWithoutResetKeepsPanAndOrbit) {
    CameraState camera = movedCamera();
    resetCameraForNewModel(camera, false);
    EXPECT_EQ(camera, (CameraState{1.5f, 30.0f, -45.0f, 2.5f, -1.5f, 0.0f, 0.0f}));
}

} // namespace
