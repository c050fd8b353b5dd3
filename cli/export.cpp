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
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

const std::string kGenerator = std::string("Moxtrel ") + MOXTREL_VERSION;

} // namespace

int exportModel(const RenderSettings& settings, const ModelRead& read,
                const std::string& outputFile, std::ostream& err,
                std::vector<std::string>* missingTextures, unsigned threads) {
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
    for (const int mesh : settings.HiddenMeshes)
        core.setMeshHidden(static_cast<std::size_t>(mesh - 1), true);
    if (!settings.Motion.empty()) {
        const int motion = core.Animator.findMotion(settings.Motion);
        if (motion >= 0) {
            core.Animator.choose(motion);
            core.Animator.setFrame(settings.Frame);
        } else if (settings.MotionRequired) {
            std::vector<std::string> names;
            for (const MotionEntry& entry : core.Animator.motions())
                names.push_back(entry.Name);
            err << usageErrorLine(
                unknownMotionText(settings.Motion, fileName, nearestNames(settings.Motion, names)));
            return kExitUsage;
        }
    }
    // A model the viewer cannot show is told as --render tells it, and nothing is written.
    Report problem;
    for (const ReportEntry& entry : core.report())
        if (problem.Entries.empty() &&
            (entry.Topic == ReportTopic::NotAModel || entry.Topic == ReportTopic::NoMesh))
            problem.add(entry);
    if (const int refused = tellErrors(problem, err))
        return refused;
    for (const TextureRecord* record : core.textures().records()) {
        if (record->Status != ReadStatus::Ok || !record->LookedUp)
            err << "moxtrel: texture " << printable(gameText(record->FileName)) << ": "
                << printable(record->Reason)
                << (record->Path.empty() ? "" : " (" + printable(record->Path) + ")") << '\n';
        for (const std::string& warning : record->Warnings)
            err << "moxtrel: texture " << printable(gameText(record->FileName)) << ": "
                << printable(warning) << '\n';
    }
    if (missingTextures)
        *missingTextures = missingTextureNames(core);

    ExportReport report;
    const bool written = exportShownModel(core, outputFile, kGenerator, report, threads);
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
                std::vector<std::string>* missingTextures, unsigned threads) {
    OpenedDocument document = openDocument(fileName);
    if (document.Kind == DocumentKind::Level)
        return exportLevel(settings, std::move(document), outputFile, err, missingTextures,
                           threads);
    return exportModel(settings, document.Model, outputFile, err, missingTextures, threads);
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
        err << usageErrorLine("--export writes a .glb or a .gltf file, not '" +
                              printable(options.OutputFile) + "'");
        return kExitUsage;
    }
    OpenedDocument document = openDocument(options.ModelFile);
    if (document.Kind == DocumentKind::Level) {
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
    const std::vector<BatchFile> files = collectOrTell(options, err);
    if (files.empty())
        return kExitNoInput;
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
    std::vector<int> statuses(files.size(), 0);
    // The summary of a --render batch: files, failures, and each missing texture (letter case
    // aside, the spelling first met told) with the models that ask for it.
    BatchTally tally;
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
                                                      &missing[i], workers > 1 ? 1 : 0);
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
            if (statuses[i] != 0)
                ++tally.Failed;
            if (statuses[i] == kExitDataError)
                ++tally.NoMesh;
            countNames(tally.MissingTextures, missing[i]);
            missing[i].clear();
        });
    writeSummary(tally, err);
    return tally.Failed == 0 ? 0 : kExitDataError;
}
