#pragma once

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

struct CliOptions;

// One model file of a batch.
struct BatchFile {
    std::string Path;     // as it is opened
    std::string Relative; // its path under the folder it was found in; its name when given alone
};

// The model files that paths name: a folder is walked, without following links to folders, for
// files whose name ends in ".ogf" in any letter case; a file is taken as given, whatever its
// name. Each argument's files are sorted by path, the arguments keep their order. A path that
// names nothing, or a folder that cannot be read, is kept as a file, so that its failure is told
// in its turn.
std::vector<BatchFile> collectModelFiles(const std::vector<std::string>& paths);

// Whether the command line asks for a batch: several paths, or a folder among them.
bool isBatch(const CliOptions& options);

// Runs work(i) for every i below count on up to workers threads, and emit(i) on the calling
// thread in the order of i, each as soon as work(i) and every earlier emit are done. work must
// be safe to run on several threads at once. workerDone, when given, runs on each worker thread
// as it ends, to let go of what the thread holds.
void runInOrder(std::size_t count, unsigned workers, const std::function<void(std::size_t)>& work,
                const std::function<void(std::size_t)>& emit,
                const std::function<void()>& workerDone = {});

// How many workers a batch runs: --jobs, else one per core, at most the cores and, for --render,
// what the memory holds (chooseWorkers). When --jobs is lowered, one line says so on err.
unsigned batchWorkers(const CliOptions& options, std::ostream& err);

// --info over a batch: one line per file on out (with --json one JSON object per line, the same
// object as for one file plus "status"), each file's own messages on err in the same order, then
// a summary on err: files read, files with no mesh, the missing textures by name with the count
// of models that ask for each. Returns 0 when every file gave its meshes, kExitDataError
// otherwise, kExitIoError when out could not be written.
int runInfoBatch(const CliOptions& options, const std::string& settingsPath, std::ostream& out,
                 std::ostream& err);

// --render over a batch: one PNG per model under options.OutputFile, mirroring the folders
// (Relative with ".png" for ".ogf"), drawn on one offscreen context per worker. Each file's
// messages go to err in order, then a summary. Returns as runInfoBatch; kExitSoftware when no
// context can be had at all.
int runRenderBatch(const CliOptions& options, const std::string& settingsPath, std::ostream& err);
