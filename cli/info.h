#pragma once

#include "common/read_status.h"
#include "gamedata/shader_class.h"
#include "render/texture_set.h"

struct ModelRead;

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

struct CliOptions;

// What --info tells of one mesh of the model.
struct MeshInfo {
    std::string Texture;     // the texture name as the file holds it
    std::string TexturePath; // where it resolves to, or where it was looked for; empty: no folder
    bool TextureLookedUp = false; // false: no texture folder, nothing looked up
    // How the texture file fared when looked up (textureStatusWord): Ok when found and it decodes.
    ReadStatus::Code TextureStatus = ReadStatus::NotFound;
    std::string TextureReason; // why it did not load; empty when it did
    std::string Shader;        // the shader name as the file holds it
    ShaderDraw Draw;           // how the frame draws the mesh
    // Found and decodes.
    bool textureLoaded() const { return TextureLookedUp && TextureStatus == ReadStatus::Ok; }
    std::uint32_t VertexFormat = 0;
    std::int32_t VertexCount = 0;
    std::int32_t IndexCount = 0;       // the indices drawn
    std::int32_t StoredIndexCount = 0; // the indices the file stores (more for a progressive mesh)
    std::uint32_t IndexMax = 0;        // of those drawn; meaningful when IndexCount > 0
    float Min[5] = {0, 0, 0, 0, 0};    // X, Y, Z, U, V; meaningful when VertexCount > 0
    float Max[5] = {0, 0, 0, 0, 0};
};

// One bone: its name, its parent's (empty for a root) and where it stands in model space (in the
// pose asked for, else in the bind pose).
struct BoneInfo {
    std::string Name;
    std::string Parent;
    float Position[3] = {0, 0, 0};
};

struct MotionInfo {
    std::string Name;
    std::uint32_t Frames = 0;
    std::string Source; // the .omf path, or "embedded"
};

struct MissingMotionInfo {
    std::string Reference; // as the model names it
    std::string Tried;     // where it was looked for
    std::string Reason;    // why what was found is not read; empty when nothing was found
};

// The motion files to add and the pose to report in (--motions, --motion, --frame).
struct MotionRequest {
    std::vector<std::string> Files;
    std::string Motion; // empty: the bind pose
    double Frame = 0.0;
};

struct ModelInfo {
    std::string File;
    ReadStatus Read; // whether the file could be read, and why not when collectModelInfo gave false
    bool ModelHeader = false;     // the file starts with the header chunk of a version 4 model
    std::vector<MeshInfo> Meshes; // the meshes the model holds, in its order
    std::vector<std::string> Warnings;
    // Bones and motions: reported when the model has a skeleton, motions or motion references.
    bool Skeletal = false;
    std::vector<BoneInfo> Bones;
    std::vector<MotionInfo> Motions;
    std::vector<MissingMotionInfo> MissingMotionFiles;
    // The pose reported: the motion and frame asked for, when the model has that motion.
    std::string PoseMotion;
    double PoseFrame = 0.0;
    // A motion was asked for and the model has none of that name: the nearest names it has.
    bool MotionNotFound = false;
    std::vector<std::string> NearestMotions;
    // missingTextureNames of the model: what a batch counts as missing.
    std::vector<std::string> MissingTextures;
    // Why its game tree's shaders.xr is not used, as warned (one of Warnings); empty when it is.
    std::string ShaderLibraryWarning;
};

class ViewerCore;
// The name (as the model writes it) of each texture that a mesh of the model on the core asks
// for and that no texture folder holds, once per name: what --info reports as missing and what a
// batch counts.
std::vector<std::string> missingTextureNames(const ViewerCore& core);

// Reads fileName once and opens it in a viewer core that uploads nothing: textures looked up in
// the textures folder of the model's own game tree and then in textureFolders in order (none: no
// other) and checked against their files, but never handed to GL. The report comes from the
// core's records. Messages of the loader (an unrecognised vertex format), meshes it refuses, a
// shaders.xr of the tree that cannot be used and the animation's warnings go to err as they
// come, one line each, and into Warnings. Returns false, with a line on err, when the file is
// missing or cannot be opened; true when it was read, even with no mesh.
// decoder, when given, decodes the files the texture names resolve to instead of the texture
// set's own; index, when given, is the index of the folders' names to look them up with (both
// shared across a batch).
// read, when given, is the file read already (openDocument).
// motion, when given, adds its motion files to the model's own motions and poses the model by
// its motion, when the model has it (else MotionNotFound): bone positions and mesh bounds are
// then those of that pose.
bool collectModelInfo(const std::string& fileName, const std::vector<std::string>& textureFolders,
                      std::ostream& err, ModelInfo& info,
                      const TextureSet::Decoder* decoder = nullptr,
                      const MotionRequest* motion = nullptr,
                      std::shared_ptr<TextureFolderIndex> index = nullptr,
                      const ModelRead* read = nullptr);

// The usage error of a motion the model does not have, naming the nearest it has; one line
// without the program's name or a newline.
std::string unknownMotionText(const std::string& motion, const std::string& file,
                              const std::vector<std::string>& nearest);

// The report, as text or as one JSON object on one line (see docs/usage.md).
// status, when given, is added to the object as "status" (the batch's JSON Lines).
void writeInfoText(const ModelInfo& info, std::ostream& out);
void writeInfoJson(const ModelInfo& info, std::ostream& out, const std::string* status = nullptr);

// Why a model that was read is no success: not an .ogf model, or no mesh; empty when it is.
std::string modelProblem(const ModelInfo& info);

// The line, ending in a newline, that follows missing textures once (a batch's summary, one
// --info): none of the folders searched held them, those folders named (the game tree's own
// textures folder first, then textureFolders), and how to give the base game's textures.
std::string missingTexturesHint(const std::vector<std::string>& textureFolders);

// --info: collects and writes the report to out. Returns 0; kExitNoInput when the file is
// missing or cannot be opened; kExitDataError, after the report and one line on err, when it is
// not an .ogf model or gives no mesh; kExitIoError when out could not be written. When a texture
// is missing, missingTexturesHint follows on err.
int runInfo(const CliOptions& options, const std::string& settingsPath, std::ostream& out,
            std::ostream& err);
