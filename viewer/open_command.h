#pragma once

#include "input/camera_state.h"
#include "viewer/viewer_state.h"

#include <string>

class MeshReadObserver;
class MessageSink;
class TextureProvider;

// What the Open command needs besides the shared state.
struct OpenContext {
    ViewerState& Viewer;
    CameraState& Camera;
    bool ResetCamera; // state of the "Reset CAMERA" box
    TextureProvider& Textures;
    MessageSink& Messages;
    MeshReadObserver* Observer = nullptr; // told of each mesh block read, when given
};

// Opens fileName as the Open command does after its dialog: hide, destroy the old model and give
// back its textures, put the camera where a new model is first seen, construct a new model,
// load, show. A file that exists but cannot be opened is reported through
// Messages and leaves ModelShown false. Returns the load's result.
LoadResult openModelFile(const OpenContext& context, const std::string& fileName);
