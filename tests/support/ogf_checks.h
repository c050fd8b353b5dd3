#pragma once

#include "input/camera_state.h"
#include "ogf/ogf_parse.h"
#include "scene/ogf_model.h"
#include "tests/support/model_fakes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The reports of a read, sorted by kind, each list in the order the reader met them.
struct MeshReports {
    std::vector<MeshReadEvent> Accepted;
    std::vector<MeshReadEvent> Refused;
    std::vector<MeshReadWarning> Warnings;

    // Empty for a model that was never read (null data).
    static MeshReports of(const OgfModelData* data);
};

// What the window tells at once of a model read into data (its report, viewer/document.h): the
// reader's notes ("ident" boxes) in the order met.
RecordingMessageSink toldOnOpening(std::shared_ptr<const OgfModelData> data);

// A fresh model with the bytes read into it, as the loader reads a file once it is open;
// Messages holds what the window tells at once of the read (toldOnOpening).
struct LoadedOgf {
    CameraState Camera;
    bool ModelShown = false;
    FakeTextureProvider Textures;
    RecordingMessageSink Messages;
    MeshReports Reports;
    std::unique_ptr<TOGFModel> Model;

    void load(const std::vector<std::uint8_t>& bytes, const std::string& texturePath = "tex");
};

// Fails the current test where the model breaks what the draw relies on: 0 <= MeshCount <=
// Materials' size (and kMaxOgfMeshBlocks), each entry in use holds VertexCount + 1 vertices
// ending in the zero vertex (V negative zero), no normals or VertexCount + 1 of them ending in a
// zero one, and IndexCount + 1 indices ending in 0, every index at most VertexCount and
// IndexCount at most StoredIndexCount.
void expectDrawableModel(const TOGFModel& model);
