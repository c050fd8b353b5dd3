#pragma once

#include "input/camera_state.h"
#include "model/ogf_model.h"
#include "tests/support/model_fakes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A fresh model with the bytes read into it, as the loader reads a file once it is open.
struct LoadedOgf {
    CameraState Camera;
    bool ModelShown = false;
    FakeTextureProvider Textures;
    RecordingMessageSink Messages;
    std::unique_ptr<TOGFModel> Model;

    void load(const std::vector<std::uint8_t>& bytes, const std::string& texturePath = "tex");
};

// Fails the current test where the model breaks what the draw relies on: 0 <= MeshCount <= 2,
// each entry in use holds VertexCount + 1 vertices ending in the zero vertex (V negative zero)
// and IndexCount + 1 indices ending in 0, every index at most VertexCount.
void expectDrawableModel(const TOGFModel& model);
