#pragma once

#include "scene/level_scene.h"
#include "render/texture_set.h"
#include "viewer/document.h"

#include <memory>
#include <ostream>
#include <string>
#include <vector>

struct CliOptions;

// A level read for --info: path as given, the scene bound without GL (textures looked up in the
// textures folder of the level's own game tree, then in textureFolders in order, never decoded
// for GL), and the reader's status.
struct LevelReport {
    std::string File;
    ReadStatus::Code Status = ReadStatus::Ok;
    std::string Reason; // why it was not read, or why it has nothing to draw
    // Read, but with nothing to draw (no level.geom): described, yet a failure of the run.
    bool NothingToDraw = false;
    LevelScene Scene;
    // What opening it had to say: the reader's warnings, or why it was not read.
    Report Entries;
};

// Reads and binds the level that path names. index, when given, is the folders' name index.
LevelReport collectLevelInfo(const std::string& path,
                             const std::vector<std::string>& textureFolders,
                             std::shared_ptr<TextureFolderIndex> index = nullptr);
// The same with the level opened already (openDocument), bound by a viewer core without GL. A
// document of another kind is no level ("no level at PATH").
LevelReport collectLevelInfo(OpenedDocument document,
                             const std::vector<std::string>& textureFolders,
                             std::shared_ptr<TextureFolderIndex> index = nullptr);

// The report for people: "level: FILE", then describeLevel's lines.
void writeLevelInfoText(const LevelReport& report, std::ostream& out);
// The report as one JSON object on one line: file, kind "level", version, shaders, vertex_buffers,
// index_buffers, visuals, drawn_triangles, bounds, textures, warnings; status, when given, after
// the file (the batch's JSON Lines). A level that was not read gives file, kind, status (when
// given), "error" and empty lists.
void writeLevelInfoJson(const LevelReport& report, std::ostream& out,
                        const std::string* status = nullptr);

// The batch's status word of a level: "ok", "no mesh" (nothing to draw), "missing",
// "unreadable", "refused", "malformed", "too large".
std::string levelStatusName(const LevelReport& report);

// --info of a level: 0; kExitNoInput when there is none or it cannot be read; kExitDataError,
// after the report, when it is refused or malformed or has nothing to draw (no level.geom);
// kExitIoError when out fails.
// document is the level opened (openDocument).
int runLevelInfo(const CliOptions& options, const std::string& settingsPath,
                 OpenedDocument document, std::ostream& out, std::ostream& err);
