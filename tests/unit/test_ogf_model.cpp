// The model store: what a freshly constructed model holds and what its constructor does to the
// camera.
#include "input/camera_state.h"
#include "model/ogf_model.h"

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
    CameraState camera;
    bool shown = true;
    const TOGFModel model(camera, true, shown);
    EXPECT_EQ(model.MeshCount, 0);
    for (const TMaterial& material : model.Materials) {
        EXPECT_TRUE(material.Vertices.empty());
        EXPECT_TRUE(material.Indices.empty());
        EXPECT_EQ(material.Texture, 0u);
    }
}

TEST(OgfModel, ConstructionWithResetPutsTheWholeCameraBack) {
    CameraState camera = movedCamera();
    bool shown = true;
    const TOGFModel model(camera, true, shown);
    EXPECT_FALSE(shown);
    EXPECT_EQ(camera.Zoom, 1.5f);
    EXPECT_EQ(camera.ModelYaw, 0.0f);
    EXPECT_EQ(camera.CameraLift, 0.0f);
    EXPECT_EQ(camera.PanX, 0.0f);
    EXPECT_EQ(camera.PanZ, 0.0f);
    EXPECT_EQ(camera.OrbitYaw, 0.0f);
    EXPECT_EQ(camera.OrbitPitch, 0.0f);
}

TEST(OgfModel, ConstructionWithoutResetKeepsPanAndOrbit) {
    CameraState camera = movedCamera();
    bool shown = true;
    const TOGFModel model(camera, false, shown);
    EXPECT_FALSE(shown);
    EXPECT_EQ(camera.Zoom, 1.5f);
    EXPECT_EQ(camera.ModelYaw, 0.0f);
    EXPECT_EQ(camera.CameraLift, 0.0f);
    EXPECT_EQ(camera.PanX, 2.5f);
    EXPECT_EQ(camera.PanZ, -1.5f);
    EXPECT_EQ(camera.OrbitYaw, -45.0f);
    EXPECT_EQ(camera.OrbitPitch, 30.0f);
}

} // namespace
