#pragma once

#include "viewer/report.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

struct CliOptions;

// What became of one entry of a batch: its "status" in the report (batchStatusName).
enum class BatchStatus {
    Ok,         // read, with meshes (before it is read: a file to read)
    Missing,    // no such file
    Unreadable, // it cannot be opened; a folder that cannot be read, or a link that cannot be
                // followed
    NotRegular, // a named pipe, a device, a socket, or a link to a folder (links to folders are
                // not walked)
    NotAModel,  // read, but no .ogf model (no header chunk of version 4)
    NoMesh,     // read, but no mesh came out of it
};

// The status word: "ok", "missing", "unreadable", "not a regular file", "not a model",
// "no mesh".
const char* batchStatusName(BatchStatus status);

// One model file of a batch, or one entry of a walk that stands in the way of one.
struct BatchFile {
    std::string Path;     // as it is opened
    std::string Relative; // its path under the folder it was found in; its name when given alone
    // Why it cannot be read as a model before it is even opened (Unreadable, NotRegular); Ok
    // for a file to read.
    BatchStatus Problem = BatchStatus::Ok;
    std::string Reason = {}; // why, in words, when Problem is not Ok
    bool Level = false;      // a game level (documentKindOf), not a model file
};

// The model files that paths name: a folder is walked, without following links to folders, for
// entries whose name ends in ".ogf" in any letter case; a file is taken as given, whatever its
// name. Each argument's entries are sorted by path, the arguments keep their order. Nothing is
// passed over in silence: a folder of the walk that cannot be read, and an entry named *.ogf
// that is no regular file (a named pipe, a device, a link that leads nowhere or round in a
// loop, a link to a folder), are kept with their Problem and Reason; so is a path given that is
// no folder and no regular file. A path given that names nothing is kept as a file, so that its
// failure is told in its turn. emptyFolders, when given, receives each path given that is a
// folder in which the walk found no entry at all.
std::vector<BatchFile> collectModelFiles(const std::vector<std::string>& paths,
                                         std::vector<std::string>* emptyFolders = nullptr);

// Whether the command line asks for a batch: several paths, or a folder among them.
bool isBatch(const CliOptions& options);

// Runs work, catching whatever it throws, so that one file cannot end a batch: false, with
// reason set to what was thrown (its what() for a std::exception), when it threw.
bool runCaught(const std::function<void()>& work, std::string& reason);

// How many workers a batch runs: --jobs, else one per core, at most the cores and, for --render,
// what the memory holds (chooseWorkers). When --jobs is lowered, one line says so on err.
unsigned batchWorkers(const CliOptions& options, std::ostream& err);

// Tells every pair of readable batch members that would be written to one output (targets[i]
// is file i's) as "would both be <done> to ...; nothing is <done>: ...", and says whether there
// was any; a batch with one writes nothing.
bool tellCollidingOutputs(const std::vector<BatchFile>& files,
                          const std::vector<std::filesystem::path>& targets,
                          const std::string& done, std::ostream& err);

// Each line of text ("moxtrel: ...", one model's messages) made to name model, unless it names
// it already, so that a batch's messages can be told apart: "moxtrel: cannot open MODEL: WHY"
// becomes "moxtrel: MODEL: cannot open it: WHY", the model first as on every other line.
std::string namingModel(const std::string& text, const std::string& model);

// The line that tells an entry of the batch that is passed over, ending in a newline.
std::string problemLine(const BatchFile& file);

// What a batch's summary counts.
// A name counted by the models that ask for it, whatever its letter case: the spelling first met
// is the one told.
struct NameCount {
    std::string Name;
    std::size_t Models = 0;
};
using NameTally = std::map<std::string, NameCount>; // by the name in lower case

// One model's names counted into tally, each once however often and in whatever letter case
// the model asks for it.
void countNames(NameTally& tally, const std::vector<std::string>& names);

struct BatchTally {
    std::size_t Files = 0;
    std::size_t Failed = 0; // missing, unreadable, no model, no mesh, or not written
    std::size_t NoMesh = 0; // read, but no mesh came out of it
    NameTally MissingTextures; // texture name -> models that ask for it
    std::size_t ModelsMissingMotions = 0; // models that name a motion file not found
    NameTally MissingMotionFiles;         // motion file as named -> models that name it
    // Each game tree's shaders.xr that could not be used, as warned (it names the tree's root)
    // -> the models of that tree.
    std::map<std::string, std::size_t> ShaderLibraries;
    // The texture folders searched after each game tree's own, named when a texture is missing.
    std::vector<std::string> TextureFolders;
};

// One model's motion files not found (as it names them), counted into tally: the model, when
// it names any, and each file by name (letter case aside).
void countMissingMotionFiles(BatchTally& tally, const std::vector<std::string>& references);

// The summary at the end of a batch: files read, with no mesh and failed, then each missing
// texture with the models that ask for it and, once, the folders searched for them
// (missingTexturesHint), each missing motion file with the models that name it, and each game
// tree's shaders.xr that could not be used, once per tree, with the count of its models.
void writeSummary(const BatchTally& tally, std::ostream& err);

// The batch's entries (collectModelFiles), with a line on err for each folder given that holds
// no model; each such folder recorded in report (NoModelInFolder), as errors when there is no
// entry at all, so that the batch's exit status is exitStatusOf(report) then.
std::vector<BatchFile> collectOrTell(const CliOptions& options, std::ostream& err,
                                     Report& report);

// --info over a batch: one line per file on out (with --json one JSON object per line, the same
// object as for one file plus "status"), each file's own messages on err in the same order, each
// line naming the file, then a summary on err: files read, files with no mesh, the missing
// textures by name with the count of models that ask for each. A folder given that holds no
// model is told on err. Returns 0 when every file gave its meshes, kExitDataError otherwise,
// kExitNoInput when no folder given held any model, kExitIoError when out could not be
// written.
int runInfoBatch(const CliOptions& options, const std::string& settingsPath, std::ostream& out,
                 std::ostream& err);

// --render over a batch: one PNG per model under options.OutputFile, mirroring the folders
// (Relative with ".png" for ".ogf"), drawn on one offscreen context per worker. Each file's
// messages go to err in order, each line naming the file, then the summary of runInfoBatch,
// its missing textures counted as runInfoBatch counts them. When two models would be drawn to
// one PNG, nothing is drawn: each such pair is told on err and kExitUsage returned. Otherwise
// returns as runInfoBatch, but kExitCantCreate when a picture (or its folder) could not be
// written; kExitSoftware when no context can be had at all.
int runRenderBatch(const CliOptions& options, const std::string& settingsPath, std::ostream& err);
