#pragma once

#include "common/read_status.h"
#include "gamedata/game_tree.h"
#include "input/camera_state.h"
#include "viewer/viewer_state.h"

#include <memory>
#include <string>

class MessageSink;
class ShaderLibrary;
class TextureProvider;
struct OgfModelData;

// What the Open command needs besides the shared state.
struct OpenContext {
    // Spelled out so that the flags below always take their defaults (a brace list of the first
    // five alone was seen to leave them unset in a sanitized build).
    OpenContext(ViewerState& viewer, CameraState& camera, bool resetCamera,
                TextureProvider& textures, MessageSink& messages)
        : Viewer(viewer), Camera(camera), ResetCamera(resetCamera), Textures(textures),
          Messages(messages) {}

    ViewerState& Viewer;
    CameraState& Camera;
    bool ResetCamera; // state of the "Reset CAMERA" box
    TextureProvider& Textures;
    MessageSink& Messages;
    // The camera stays where it is (a reload): no new model's camera.
    bool KeepCamera = false;
    // false: the model is bound without draw arrays, for its report only (TOGFModel::bind).
    bool DrawArrays = true;
};

// A model file read, before anything is bound: the file is opened once, here, and never again
// for this model; its game tree is found once and its shader library read (or taken from the
// libraries read before, while the file stays the same size and age).
struct ModelRead {
    std::string Path;
    std::shared_ptr<const OgfModelData> Data; // never null; Data->Status says how the read went
    GameTree Tree;                            // of Path
    std::shared_ptr<const ShaderLibrary> Library; // the tree's shaders.xr; null when none was read
    // How the tree's shaders.xr was read: Ok, or why the shaders are classed by their names only.
    // Ok with an empty Path when the model lies in no game tree.
    ReadStatus LibraryStatus;
};

// Reads fileName as the Open command does before it binds: the parse, the game tree and its
// shader library.
ModelRead readModel(const std::string& fileName);

// The warning of a shader library that could not be used although the model lies in a game
// tree ("no shaders.xr in ..."), in the command line's words; empty when there is nothing to say.
std::string shaderLibraryWarning(const ModelRead& read);

// Opens a read file as the Open command does after its dialog: hide, destroy the old model and
// give back its textures, put the camera where a new model is first seen (unless KeepCamera),
// construct a new model, bind the read into it (its textures asked for under Viewer.TexturePath),
// classify its meshes' draw modes with the read's shader library, show. A file that exists but
// cannot be opened leaves ModelShown false. Tells nothing. Returns how the file was read.
LoadResult openModelFile(const OpenContext& context, const ModelRead& read);
// readModel, the read's report told as the window tells it at once, and then the above.
LoadResult openModelFile(const OpenContext& context, const std::string& fileName);
