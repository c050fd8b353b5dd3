#include "cli/export.h"

#include "cli/batch.h"
#include "cli/info.h"
#include "cli/level_render.h"
#include "cli/options.h"
#include "cli/render.h"
#include "cli/support.h"
#include "common/basics.h"
#include "common/game_text.h"
#include "common/nearest_names.h"
#include "common/worker_pool.h"
#include "export/gltf_export.h"
#include "export/staged_output.h"
#include "level/level_data.h"
#include "export/export_scene.h"
#include "viewer/document.h"
#include "viewer/export_shown.h"
#include "viewer/open_command.h"
#include "viewer/viewer_core.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

const std::string kGenerator = std::string("Moxtrel ") + MOXTREL_VERSION;

// Each motion file a shown model names that is not found, one line each in --info's words
// ("missing motion file", "looked for"); the model's references added to missing.
void tellMissingMotionFiles(const ViewerCore& core, std::ostream& err,
                            std::vector<std::string>* missing) {
    const auto tell = [&](const ModelAnimator& animator, const std::string& file, bool own) {
        for (const MissingMotionFile& motion : animator.animation().missing) {
            err << "moxtrel: " << printable(file) << ": missing motion file "
                << printable(motion.reference) << " (looked for "
                << (motion.tried.empty() ? std::string("nowhere: it leads out of the folders")
                                         : printable(motion.tried))
                << (motion.reason.empty() ? std::string() : ": " + printable(motion.reason))
                << ")\n";
            if (missing && own)
                missing->push_back(motion.reference);
        }
    };
    tell(core.Animator, core.lastRead().Path, true);
    for (const auto& added : core.addedModels())
        tell(added->Animator, added->File, false);
}

} // namespace

int exportModel(const RenderSettings& settings, const ModelRead& read,
                const std::string& outputFile, std::ostream& err,
                std::vector<std::string>* missingTextures, unsigned threads,
                std::vector<std::string>* missingMotionFiles) {
    if (const int unread = tellUnreadModel(read, err))
        return unread;
    const std::string& fileName = read.Path;
    StreamMessageSink messages(err);
    // No context: the textures are looked up and checked as --info does, and decoded by the
    // writer.
    ViewerSession session = commandLineSession(settings);
    session.UploadTextures = false;
    ViewerCore core(messages, session);
    core.applyOptions(settings.Options);
    core.openDocument(modelDocument(read));
    if (const int refused = showAsAsked(core, settings, fileName, err))
        return refused;
    // A model the viewer cannot show is told as --render tells it, and nothing is written.
    Report problem;
    for (const ReportEntry& entry : core.report())
        if (problem.Entries.empty() &&
            (entry.Topic == ReportTopic::NotAModel || entry.Topic == ReportTopic::NoMesh))
            problem.add(entry);
    if (const int refused = tellErrors(problem, err))
        return refused;
    core.recordTextures();
    tellEntries(core.report(), {ReportTopic::TextureMissing, ReportTopic::TextureWarning}, err);
    if (missingTextures)
        *missingTextures = missingTextureNames(core);
    // A motion file the model names that is not in the tree takes its motions with it: each is
    // named, in --info's words, so that an export short of animations has a reason.
    tellMissingMotionFiles(core, err, missingMotionFiles);

    // --animation: only the motions of those names; a name no shown model has is refused with
    // the names nearest to it, as --motion refuses one.
    const std::vector<std::string> shownNames = shownMotionNames(core);
    for (const std::string& name : settings.Animations) {
        const bool known =
            std::any_of(shownNames.begin(), shownNames.end(), [&](const std::string& shown) {
                return lowerAscii(shown) == lowerAscii(name);
            });
        if (!known) {
            return tellUsageError(
                unknownMotionText(name, fileName, nearestNames(name, shownNames)), err);
        }
    }

    ExportReport report;
    const bool written =
        exportShownModel(core, outputFile, kGenerator, report, threads,
                         settings.Animations.empty() ? nullptr : &settings.Animations);
    for (const std::string& warning : report.Warnings)
        err << "moxtrel: " << printable(fileName) << ": " << printable(warning) << '\n';
    Report failed;
    // A model or level with nothing to write is the input's fault, as --render tells it.
    if (!written)
        failed.add({ReportKind::Error,
                    report.NothingToWrite ? ReportTopic::NothingToWrite : ReportTopic::CannotWrite,
                    outputFile, {report.Error}});
    return tellErrors(failed, err);
}

int exportModel(const RenderSettings& settings, const std::string& fileName,
                const std::string& outputFile, std::ostream& err,
                std::vector<std::string>* missingTextures, unsigned threads,
                std::vector<std::string>* missingMotionFiles) {
    OpenedDocument document = openDocument(fileName);
    if (document.Kind == DocumentKind::Level)
        return exportLevel(settings, std::move(document), outputFile, err, missingTextures,
                           threads);
    return exportModel(settings, document.Model, outputFile, err, missingTextures, threads,
                       missingMotionFiles);
}

int exportLevel(const RenderSettings& settings, const std::string& path,
                const std::string& outputFile, std::ostream& err,
                std::vector<std::string>* missingTextures, unsigned threads) {
    return exportLevel(settings, openDocument(path), outputFile, err, missingTextures, threads);
}

int exportLevel(const RenderSettings& settings, OpenedDocument document,
                const std::string& outputFile, std::ostream& err,
                std::vector<std::string>* missingTextures, unsigned threads) {
    const std::string path = document.Path;
    StreamMessageSink messages(err);
    // No context: the textures are looked up and checked as --info does, and decoded by the
    // writer.
    ViewerSession session = commandLineSession(settings);
    session.UploadTextures = false;
    ViewerCore core(messages, session);
    core.applyOptions(settings.Options);
    // A level the viewer cannot read is told as --render tells it, and nothing is written.
    if (const int refused = openLevelOrTell(core, std::move(document), err))
        return refused;
    tellLevelTextures(*core.Viewer.level(), err, missingTextures);
    const ExportScene scene = levelExportScene(*core.Viewer.level(), core.options().Effects,
                                               kGenerator);
    if (scene.Meshes.empty()) {
        err << "moxtrel: " << printable(path) << ": no visual is drawn; nothing is written\n";
        return kExitDataError;
    }
    ExportReport report;
    const bool written = writeGltf(scene, outputFile, report, threads);
    for (const std::string& warning : report.Warnings)
        err << "moxtrel: " << printable(path) << ": " << printable(warning) << '\n';
    Report failed;
    // A model or level with nothing to write is the input's fault, as --render tells it.
    if (!written)
        failed.add({ReportKind::Error,
                    report.NothingToWrite ? ReportTopic::NothingToWrite : ReportTopic::CannotWrite,
                    outputFile, {report.Error}});
    return tellErrors(failed, err);
}

int runExport(const CliOptions& options, const std::string& settingsPath, std::ostream& err) {
    GltfForm form;
    if (!gltfFormOf(options.OutputFile, form)) {
        return tellUsageError("--export writes a .glb or a .gltf file, not '" +
                              printable(options.OutputFile) + "'", err);
    }
    OpenedDocument document = openDocument(options.ModelFile);
    if (document.Kind == DocumentKind::Level) {
        // A level has no motion and nothing is shown beside it.
        if (!options.WithFiles.empty() || !options.Animations.empty()) {
            return tellUsageError(std::string(options.WithFiles.empty() ? "--animation" : "--with") +
                                  " needs a model, not a level", err);
        }
        installStagedOutputCleanup();
        return exportLevel(renderSettings(options, settingsPath), std::move(document),
                           options.OutputFile, err);
    }
    const ModelRead& read = document.Model;
    if (const int unread = tellUnreadModel(read, err))
        return unread;
    installStagedOutputCleanup();
    RenderSettings settings = renderSettings(options, settingsPath);
    settings.MotionRequired = true;
    return exportModel(settings, read, options.OutputFile, err);
}

int runExportBatch(const CliOptions& options, const std::string& settingsPath, std::ostream& err) {
    // What --with adds is shown beside one model; a batch has no one model to put it beside.
    if (!options.WithFiles.empty()) {
        return tellUsageError("--with exports one model and what is shown beside it, not a "
                              "batch: give one model file", err);
    }
    Report collected;
    const std::vector<BatchFile> files = collectOrTell(options, err, collected);
    if (files.empty())
        return exitStatusOf(collected);
    const fs::path outputFolder = options.OutputFile;
    std::vector<fs::path> targets(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        targets[i] = (outputFolder / files[i].Relative).lexically_normal();
        if (files[i].Level)
            targets[i] += ".glb"; // a level is named after its folder, as its picture is
        else
            targets[i].replace_extension(".glb");
    }
    // No export may overwrite another: two models that would be written to one file stop the
    // batch before anything is written.
    if (tellCollidingOutputs(files, targets, "exported", err))
        return kExitUsage;
    installStagedOutputCleanup();
    const RenderSettings settings = renderSettings(options, settingsPath);
    const unsigned workers = batchWorkers(options, err);

    std::vector<std::optional<std::string>> messages(files.size());
    std::vector<std::vector<std::string>> missing(files.size());
    std::vector<std::vector<std::string>> missingMotions(files.size());
    std::vector<int> statuses(files.size(), 0);
    // The summary of a --render batch: files, failures, and each missing texture (letter case
    // aside, the spelling first met told) with the models that ask for it.
    BatchTally tally;
    Report outcome; // each file that failed, for the batch's exit status
    tally.TextureFolders = settings.TextureFolders;
    runInOrder(
        files.size(), workers,
        [&](std::size_t i) {
            std::ostringstream out;
            if (files[i].Problem != BatchStatus::Ok) {
                statuses[i] = kExitNoInput;
                messages[i] = problemLine(files[i]);
                return;
            }
            const fs::path& target = targets[i];
            std::error_code error;
            fs::create_directories(target.parent_path(), error);
            if (error) {
                statuses[i] = kExitCantCreate;
                out << "moxtrel: cannot make the folder "
                    << printable(target.parent_path().string()) << ": " << error.message() << '\n';
            } else {
                // The models share the cores already: each encodes its textures on one.
                std::string failure;
                if (!runCaught(
                        [&] {
                            statuses[i] = exportModel(settings, files[i].Path, target.string(), out,
                                                      &missing[i], workers > 1 ? 1 : 0,
                                                      &missingMotions[i]);
                        },
                        failure)) {
                    statuses[i] = kExitSoftware;
                    out << "moxtrel: " << failure << '\n';
                }
            }
            messages[i] = namingModel(out.str(), files[i].Path);
        },
        [&](std::size_t i) {
            err << *messages[i];
            messages[i].reset();
            ++tally.Files;
            if (statuses[i] != 0) {
                ++tally.Failed;
                outcome.add({ReportKind::Error, ReportTopic::BatchFileFailed, files[i].Path});
            }
            if (statuses[i] == kExitDataError)
                ++tally.NoMesh;
            countNames(tally.MissingTextures, missing[i]);
            missing[i].clear();
            countMissingMotionFiles(tally, missingMotions[i]);
            missingMotions[i].clear();
        });
    writeSummary(tally, err);
    return exitStatusOf(outcome);
}
