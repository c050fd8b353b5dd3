/*
 * Turns the paths of a command line into one flat list of entries, then either reports on each
 * entry or draws each one to a PNG. collectModelFiles builds the list, and an entry that cannot be
 * used stays in it with its problem set, so that it is told and counted like the others. Both
 * batch runs give runInOrder one callback that fills slot i of some vectors and another that
 * prints slot i, empties it and adds to the tally. The second callback uses the tally and the
 * streams without a lock, so its calls must not overlap. The summary and the exit status come
 * last, from what was counted.
 */
#include "cli/batch.h"

#include "cli/level_info.h"

#include "cli/info.h"
#include "cli/options.h"
#include "cli/render.h"
#include "cli/support.h"
#include "cli/workers.h"
#include "common/basics.h"
#include "common/game_text.h"
#include "common/worker_pool.h"
#include "render/offscreen_surface.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <set>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Lower-cased first, so A.OGF matches too. Just the last extension counts: a.ogf.bak is passed
// over, and so is a file named .ogf, which std::filesystem takes as a stem without an extension.
bool hasModelExtension(const fs::path& path) {
    return lowerAscii(path.extension().string()) == ".ogf";
}

// What a file of a type other than a regular file or a folder is, in words.
std::string fileTypeText(mode_t mode) {
    if (S_ISFIFO(mode))
        return "a named pipe";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a regular file";
}

// A folder of a walk that cannot be read, as an entry of the batch.
BatchFile unreadableFolder(const std::string& folder, const std::string& root, int error) {
    // Compared as text, without touching the disk. With root "models", the folder "models/npc"
    // gives "npc", while the root itself gives "." and is shown by its own name instead.
    const fs::path relative = fs::path(folder).lexically_relative(root);
    return {folder,
            relative.empty() || relative == "." ? fs::path(root).filename().string()
                                                : relative.string(),
            BatchStatus::Unreadable,
            std::string("cannot read the folder: ") + std::strerror(error)};
}

// Walks root and every folder below it (links to folders are not followed) for entries named
// *.ogf, and adds them to found, with a problem for each one that is no regular file and for
// each folder that cannot be read.
void walkFolder(const std::string& root, std::vector<BatchFile>& found) {
    // A list of folders still to visit stands in for recursion, so a deep tree costs no call stack
    // and one folder is open at a time. The last one added is visited first; collectModelFiles
    // sorts the result afterwards.
    std::vector<std::string> folders{root};
    while (!folders.empty()) {
        // Taken out of the list before the loop adds subfolders to it, since push_back may move
        // the strings and a reference to the last one would dangle.
        const std::string folder = std::move(folders.back());
        folders.pop_back();
        DIR* const opened = ::opendir(folder.c_str());
        if (!opened) {
            found.push_back(unreadableFolder(folder, root, errno));
            continue;
        }
        // Closes the folder however this round ends: at the end of the listing, on an error, or by
        // an exception from an allocation.
        const std::unique_ptr<DIR, int (*)(DIR*)> dir(opened, ::closedir);
        for (;;) {
            // readdir returns null both at the end and on an error, and errno alone tells them
            // apart. It is cleared before each call because the calls further down may have left a
            // value in it.
            errno = 0;
            const dirent* entry = ::readdir(dir.get());
            if (!entry) {
                // Entries found before the error stay in the list; the folder is added beside them
                // as unreadable.
                if (errno != 0)
                    found.push_back(unreadableFolder(folder, root, errno));
                break;
            }
            // Copied because the next readdir on this folder may overwrite the entry.
            const std::string name = entry->d_name;
            if (name == "." || name == "..")
                continue;
            const std::string path = (fs::path(folder) / name).string();
            struct stat own {};
            // Looked up from the open folder, and without following a link, so a link shows as a
            // link. This keeps the walk out of linked folders and so out of loops, such as a link
            // that points back to its parent.
            if (::fstatat(::dirfd(dir.get()), entry->d_name, &own, AT_SYMLINK_NOFOLLOW) != 0) {
                const int error = errno;
                if (error == ENOENT) // gone since the folder was listed
                    continue;
                // The folder can be listed but not searched: nothing in it can be read.
                found.push_back(unreadableFolder(folder, root, error));
                // One entry then stands for the whole folder, rather than one for each name in it.
                break;
            }
            // The mode is that of the entry itself, so a link to a folder does not come in here
            // and goes on to the extension test below.
            if (S_ISDIR(own.st_mode)) {
                // A level's folder is one entry, named after the folder; it is not walked.
                if (documentKindOf(path) == DocumentKind::Level) {
                    // Opened by its level.geom, or by its `level` file when it has none.
                    struct stat geom {};
                    const bool hasGeom = ::stat((path + "/level.geom").c_str(), &geom) == 0;
                    // For a folder maps/l01 that has a level.geom, the path to open is
                    // maps/l01/level.geom and, with root maps, the relative name is l01. A
                    // picture's file name is later made from that relative name.
                    BatchFile level{path + (hasGeom ? "/level.geom" : "/level"),
                                    fs::path(path).lexically_relative(root).string()};
                    level.Level = true;
                    found.push_back(std::move(level));
                    continue;
                }
                folders.push_back(path);
                continue;
            }
            // Tested before the kind of file, so other names are passed over without a word: a
            // broken link named notes.txt adds nothing, but one named a.ogf becomes an unreadable
            // entry.
            if (!hasModelExtension(name))
                continue;
            BatchFile file{path, fs::path(path).lexically_relative(root).string()};
            if (S_ISLNK(own.st_mode)) {
                struct stat target {};
                // This call follows the link. When it leads to a regular file no problem is set,
                // and the entry is read through the link like any other file.
                if (::stat(path.c_str(), &target) != 0) {
                    file.Problem = BatchStatus::Unreadable;
                    file.Reason =
                        std::string("a link that cannot be followed: ") + std::strerror(errno);
                } else if (S_ISDIR(target.st_mode)) {
                    file.Problem = BatchStatus::NotRegular;
                    file.Reason = "a link to a folder, which is not walked";
                } else if (!S_ISREG(target.st_mode)) {
                    file.Problem = BatchStatus::NotRegular;
                    file.Reason = "a link to " + fileTypeText(target.st_mode);
                }
            } else if (!S_ISREG(own.st_mode)) {
                file.Problem = BatchStatus::NotRegular;
                file.Reason = fileTypeText(own.st_mode);
            }
            // Added with or without a problem, so that an unusable *.ogf is told and not silently
            // dropped.
            found.push_back(std::move(file));
        }
    }
}

} // namespace

std::string namingModel(const std::string& text, const std::string& model) {
    // The first prefix must be tried first, because a line that already names the model also
    // starts with the bare program prefix and would get the name twice. For a.ogf, "moxtrel: bad
    // bone" becomes "moxtrel: a.ogf: bad bone", and "moxtrel: cannot open a.ogf: denied" becomes
    // "moxtrel: a.ogf: cannot open it: denied".
    const std::string named = "moxtrel: " + printable(model) + ": ";
    const std::string opening = "moxtrel: cannot open " + printable(model) + ": ";
    const std::string program = "moxtrel: ";
    std::string result;
    // Works line by line, so each line of a longer message gets the name. Empty text stays empty,
    // and a last line without a newline gains one. Here rfind(prefix, 0) == 0 means "starts with
    // prefix".
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(named, 0) == 0)
            result += line;
        else if (line.rfind(opening, 0) == 0) // the model first, as on every other line
            result += named + "cannot open it: " + line.substr(opening.size());
        else if (line.rfind(program, 0) == 0)
            result += named + line.substr(program.size());
        else
            result += named + line;
        result += '\n';
    }
    return result;
}

std::string problemLine(const BatchFile& file) {
    // Has the form that namingModel leaves as it is, so passing this line through it does not add
    // the path again.
    return "moxtrel: " + printable(file.Path) + ": " + batchStatusName(file.Problem) + ": " +
           printable(file.Reason) + '\n';
}

void writeSummary(const BatchTally& tally, std::ostream& err) {
    // Files counts the failed entries too, and an entry with no mesh is counted both there and
    // among the failed.
    err << "moxtrel: " << tally.Files << " files read, " << tally.NoMesh << " with no mesh, "
        << tally.Failed << " failed, " << tally.MissingTextures.size() << " textures missing\n";
    // The key is the lower-cased name that merges spellings; what is printed is the first spelling
    // met.
    for (const auto& [key, count] : tally.MissingTextures)
        err << "moxtrel: missing texture " << printable(gameText(count.Name)) << ": asked for by "
            << count.Models << (count.Models == 1 ? " model\n" : " models\n");
    if (!tally.MissingTextures.empty())
        err << missingTexturesHint(tally.TextureFolders);
    // Said once per game tree, not once per model of it.
    for (const auto& [warning, models] : tally.ShaderLibraries)
        err << "moxtrel: " << printable(warning) << " (" << models
            << (models == 1 ? " model)\n" : " models)\n");
    if (tally.ModelsMissingMotions == 0)
        return;
    // Models and files are counted apart: one model that names two missing files reads "1 model
    // names motion files that are missing, 2 files".
    err << "moxtrel: " << tally.ModelsMissingMotions
        << (tally.ModelsMissingMotions == 1 ? " model names" : " models name")
        << " motion files that are missing, " << tally.MissingMotionFiles.size()
        << (tally.MissingMotionFiles.size() == 1 ? " file\n" : " files\n");
    for (const auto& [key, count] : tally.MissingMotionFiles)
        err << "moxtrel: missing motion file " << printable(gameText(count.Name)) << ": named by "
            << count.Models << (count.Models == 1 ? " model\n" : " models\n");
}

std::vector<BatchFile> collectOrTell(const CliOptions& options, std::ostream& err,
                                     Report& report) {
    std::vector<std::string> emptyFolders;
    std::vector<BatchFile> files = collectModelFiles(options.ModelFiles, &emptyFolders);
    // An empty folder is an error when nothing else was found, but a warning when other paths gave
    // files. Callers go on with those files and take the exit status from how they fared.
    const ReportKind kind = files.empty() ? ReportKind::Error : ReportKind::Warning;
    Report folders;
    for (const std::string& folder : emptyFolders)
        folders.add({kind, ReportTopic::NoModelInFolder, folder});
    // Printed from a report of its own before it joins the caller's. The entry added further down
    // is not printed here; it is reached when no path was given, since a path that yields no file
    // has already added an error above.
    tellEntries(folders, {ReportTopic::NoModelInFolder}, err);
    report.append(folders);
    // Nothing at all to read is the input's fault, whatever was given.
    if (files.empty() && !report.hasError())
        report.add({ReportKind::Error, ReportTopic::NoModelInFolder});
    return files;
}

void countNames(NameTally& tally, const std::vector<std::string>& names) {
    // Lives for one call, which stands for one model. Given Wall, wall and door, the tally gains
    // one for wall and one for door, so a model that repeats a name does not raise its count
    // twice.
    std::set<std::string> counted;
    for (const std::string& name : names) {
        const std::string key = lowerAscii(name);
        if (!counted.insert(key).second)
            continue;
        NameCount& entry = tally[key];
        // A count of zero means the key was just made by the lookup above, so the spelling shown
        // later is the first one met.
        if (entry.Models == 0)
            entry.Name = name;
        ++entry.Models;
    }
}

namespace {

// Texture checks remembered across the models of a batch: a file that many models name, in
// whatever spelling, is decoded once. Only the outcome is kept, never the pixels.
class TextureCheckCache {
public:
    // Every check of one batch asks the same of the decoder (the header only), so the file alone
    // is the key.
    TextureDecodeResult check(const std::string& path, const TextureRequest& request) {
        // Identifies the file rather than its path, so two paths with equal ids share one result.
        // A file for which no id can be had is decoded on each request and not remembered.
        TextureFileId id;
        if (!textureFileId(path, id))
            return TextureSet::decodeSerially(path, request);
        {
            // Held for the lookup but not during the decoding, so workers do not wait for each
            // other's files. Two of them may miss on the same file and both decode it.
            const std::lock_guard<std::mutex> lock(m_mutex);
            const auto found = m_results.find(id);
            if (found != m_results.end())
                return found->second;
        }
        TextureDecodeResult result = TextureSet::decodeSerially(path, request);
        // Dropped before storing, so the memory used grows with the number of files and not with
        // the size of their pictures.
        result.Image = DecodedTexture();
        const std::lock_guard<std::mutex> lock(m_mutex);
        // If another worker stored this file meanwhile, emplace keeps that result and both callers
        // get the same answer. Failed checks are remembered as well. The copy for the caller is
        // made before the lock is let go.
        return m_results.emplace(id, std::move(result)).first->second;
    }

private:
    std::mutex m_mutex;
    std::map<TextureFileId, TextureDecodeResult> m_results;
};

} // namespace

void countMissingMotionFiles(BatchTally& tally, const std::vector<std::string>& references) {
    // Without this, models that lack no motion would be counted too. A model that names two
    // missing files adds one to the models and one to each file.
    if (references.empty())
        return;
    ++tally.ModelsMissingMotions;
    countNames(tally.MissingMotionFiles, references);
}

namespace {

std::string summaryLine(const ModelInfo& info, BatchStatus status, const std::string& reason) {
    std::ostringstream line;
    line << printable(info.File) << ": " << batchStatusName(status);
    if (!reason.empty())
        line << ": " << printable(reason);
    // An entry that is not ok ends here with its status and reason; no counts are given for it.
    if (status != BatchStatus::Ok)
        return line.str();
    // Wider than int because the sums run over all the meshes of a model.
    long long vertices = 0;
    long long triangles = 0;
    int texturesNotLoaded = 0;
    for (const MeshInfo& mesh : info.Meshes) {
        vertices += mesh.VertexCount;
        // Three indices make a triangle, so 300 indices count as 100.
        triangles += mesh.IndexCount / 3;
        // Counted per mesh and not per texture: two meshes that share one texture that did not
        // load add two.
        texturesNotLoaded += mesh.textureLoaded() ? 0 : 1;
    }
    line << ", " << info.Meshes.size() << (info.Meshes.size() == 1 ? " mesh, " : " meshes, ")
         << vertices << " vertices, " << triangles << " triangles";
    if (texturesNotLoaded > 0)
        line << ", " << texturesNotLoaded << " textures not loaded";
    return line.str();
}

// text without its lines that are line exactly.
std::string withoutLine(const std::string& text, const std::string& line) {
    // A line goes when it is equal to the given one from end to end; a longer line that merely
    // contains it stays. Kept lines end in a newline even if the last one had none.
    std::string kept;
    std::istringstream lines(text);
    for (std::string each; std::getline(lines, each);)
        if (each != line)
            kept += each + '\n';
    return kept;
}

std::string levelSummaryLine(const LevelReport& report, const std::string& status) {
    std::ostringstream line;
    line << printable(report.File) << ": " << status;
    if (!report.Reason.empty())
        line << ": " << printable(report.Reason);
    // The status arrives as text from levelStatusName, so this test depends on that spelling.
    if (status != "ok")
        return line.str();
    // Counted per entry of the scene's texture list, unlike summaryLine, which counts per mesh.
    std::size_t notLoaded = 0;
    for (const LevelTextureEntry& texture : report.Scene.Textures)
        notLoaded += texture.Found ? 0 : 1;
    line << ", level, " << report.Scene.Data.Visuals.size() << " visuals, "
         << report.Scene.DrawnTriangles << " triangles drawn";
    if (notLoaded > 0)
        line << ", " << notLoaded << " textures not loaded";
    return line.str();
}

} // namespace

const char* batchStatusName(BatchStatus status) {
    // One word per status, in the order of the enum.
    static const char* const kNames[] = {"ok",        "missing",     "unreadable",
                                         "not a regular file", "not a model", "no mesh"};
    // The value is used as an index without a check, so the enum must run from 0 to 5 in this
    // order. A new status needs its name added at the same place.
    return kNames[static_cast<int>(status)];
}

std::vector<BatchFile> collectModelFiles(const std::vector<std::string>& paths,
                                         std::vector<std::string>* emptyFolders) {
    // Arguments keep the order in which they were given, and sorting is done within each folder. A
    // file that is given twice is listed twice.
    std::vector<BatchFile> files;
    for (const std::string& argument : paths) {
        struct stat info {};
        // Follows links, so a link to a folder is walked when it is given as an argument, though
        // links met inside a walk are not.
        const bool exists = ::stat(argument.c_str(), &info) == 0;
        std::string levelFolder;
        const bool level = documentKindOf(argument, &levelFolder) == DocumentKind::Level;
        if (!exists || !S_ISDIR(info.st_mode) || level) {
            // A level is named after its folder.
            const std::string named = level ? levelFolder : argument;
            // The relative name is the last part alone: data/npc/a.ogf becomes a.ogf, so its
            // picture lands directly in the output folder. Files of the same name from different
            // folders can then meet, which tellCollidingOutputs looks for.
            BatchFile file{argument, fs::path(named).filename().string()};
            file.Level = level;
            // Told as such here; a missing or unopenable file is told when it is opened.
            if (exists && !S_ISREG(info.st_mode)) {
                file.Problem = BatchStatus::NotRegular;
                file.Reason = fileTypeText(info.st_mode);
            }
            files.push_back(std::move(file));
            continue;
        }
        std::vector<BatchFile> found;
        walkFolder(argument, found);
        // A folder that cannot be read has left an entry of its own, so it is not taken for an
        // empty one.
        if (found.empty() && emptyFolders)
            emptyFolders->push_back(argument);
        // The system lists a folder in no set order; sorting by path makes the output the same
        // from run to run.
        std::sort(found.begin(), found.end(),
                  [](const BatchFile& a, const BatchFile& b) { return a.Path < b.Path; });
        files.insert(files.end(), found.begin(), found.end());
    }
    return files;
}

bool isBatch(const CliOptions& options) {
    // Several paths are a batch whatever they are. A single path is one when it is a plain folder,
    // and an empty list is not.
    if (options.ModelFiles.size() > 1)
        return true;
    std::error_code error;
    return !options.ModelFiles.empty() &&
           documentKindOf(options.ModelFiles.front()) == DocumentKind::Folder;
}

unsigned batchWorkers(const CliOptions& options, std::ostream& err) {
    // --info decodes no texture; --render holds a surface and textures in each worker.
    const std::uint64_t perWorker =
        options.Action == CliAction::Render ? renderWorkerMemory(options.Width, options.Height) : 0;
    std::string note;
    // A negative number of jobs becomes 0 before the cast; as an unsigned value, -1 would turn
    // into the largest one there is.
    const unsigned workers = chooseWorkers(static_cast<unsigned>(std::max(0, options.Jobs)),
                                           currentMachineLimits(), perWorker, note);
    if (!note.empty())
        err << note << '\n';
    return workers;
}

// The reason is written on failure and left alone on success. Work done on a std::thread needs
// this, since an exception that leaves the thread's function ends the whole program. bad_alloc is
// caught first because it is also a std::exception and would otherwise get the general text.
bool runCaught(const std::function<void()>& work, std::string& reason) {
    try {
        work();
        return true;
    } catch (const std::bad_alloc&) {
        reason = "stopped: it needs more memory than there is";
    } catch (const std::exception& error) {
        reason = std::string("stopped by an unexpected failure: ") + error.what();
    } catch (...) {
        reason = "stopped by an unexpected failure";
    }
    return false;
}

int runInfoBatch(const CliOptions& options, const std::string& settingsPath, std::ostream& out,
                 std::ostream& err) {
    Report collected;
    const std::vector<BatchFile> files = collectOrTell(options, err, collected);
    if (files.empty())
        return exitStatusOf(collected);
    const std::vector<std::string> folders = chooseTextureFolders(options, settingsPath);
    const unsigned workers = batchWorkers(options, err);
    // Shared by all the workers and held by reference in the decoder below, so it must outlive the
    // run.
    TextureCheckCache cache;
    const TextureSet::Decoder decoder = [&cache](const std::string& path,
                                                 const TextureRequest& request) {
        return cache.check(path, request);
    };
    const auto index = std::make_shared<TextureFolderIndex>();

    struct Result {
        ModelInfo Info;
        std::unique_ptr<LevelReport> Level; // a level's report in place of Info
        BatchStatus Status = BatchStatus::Ok;
        std::string Reason; // of an entry passed over
        std::string Messages;
    };
    // One slot per file, sized before the work starts and never resized, so workers can write to
    // different slots without a lock.
    std::vector<std::optional<Result>> results(files.size());
    // Each model that has the motion is posed by it; the others are reported unposed.
    const MotionRequest motion{options.MotionFiles, options.Motion, options.Frame};
    BatchTally tally;
    Report outcome; // each file that failed, for the batch's exit status
    tally.TextureFolders = folders;
    bool outputFailed = false;
    // One entry's report and messages.
    const auto describe = [&](std::size_t i, Result& result, std::ostringstream& messages) {
        // An entry marked while collecting is told without being opened. For a named pipe this
        // matters, because opening one for reading waits until something writes to it.
        if (files[i].Problem != BatchStatus::Ok) {
            result.Info.File = files[i].Path;
            result.Info.Warnings = {files[i].Reason};
            result.Status = files[i].Problem;
            result.Reason = files[i].Reason;
            messages << problemLine(files[i]);
        } else if (files[i].Level) {
            result.Level =
                std::make_unique<LevelReport>(collectLevelInfo(files[i].Path, folders, index));
            result.Info.File = files[i].Path;
            const ReadStatus::Code code = result.Level->Status;
            // Having nothing to draw is tested before the read status, so a level that was read
            // without error but draws nothing is reported as having no mesh.
            result.Status = result.Level->NothingToDraw  ? BatchStatus::NoMesh
                            : code == ReadStatus::Ok           ? BatchStatus::Ok
                            : code == ReadStatus::NotFound   ? BatchStatus::Missing
                            : code == ReadStatus::CannotOpen ? BatchStatus::Unreadable
                                                             : BatchStatus::NotAModel;
            result.Reason = result.Level->Reason;
            // The level's warnings, each line naming the file already (namingModel).
            for (const ReportEntry& entry : result.Level->Entries)
                if (entry.Topic == ReportTopic::LevelWarning && !entry.Args.empty())
                    messages << "moxtrel: " << printable(entry.Args.front()) << '\n';
        } else if (!collectModelInfo(files[i].Path, folders, messages, result.Info, &decoder,
                                     &motion, index)) {
            result.Info.File = files[i].Path;
            // A missing file gets no reason, as the status word says it all; the other failures
            // carry theirs.
            result.Status = result.Info.Read.Status == ReadStatus::NotFound
                                ? BatchStatus::Missing
                                : BatchStatus::Unreadable;
            // The reason travels with the model: on its own line and in its JSON.
            if (result.Status == BatchStatus::Unreadable) {
                result.Reason = result.Info.Read.Reason;
                result.Info.Warnings = {result.Info.Read.Reason};
            }
        } else {
            // An empty text means the model is fine. Otherwise a file without a model header is no
            // model at all, and one that has it lacks a mesh.
            const std::string problem = modelProblem(result.Info);
            result.Status = problem.empty()            ? BatchStatus::Ok
                            : !result.Info.ModelHeader ? BatchStatus::NotAModel
                                                       : BatchStatus::NoMesh;
        }
    };
    runInOrder(
        files.size(), workers,
        [&](std::size_t i) {
            Result result;
            std::ostringstream messages;
            std::string failure;
            // Whatever one file throws is its own failure, told as a file that cannot be read.
            if (!runCaught([&] { describe(i, result, messages); }, failure)) {
                // Starts afresh because the work may have stopped with the result half filled.
                // Messages written before the failure are kept and told.
                result = Result();
                result.Info.File = files[i].Path;
                result.Status = BatchStatus::Unreadable;
                result.Reason = failure;
                result.Info.Warnings = {failure};
                messages << "moxtrel: " << failure << '\n';
            }
            // The warning has to be taken out before namingModel runs: after that the line would
            // hold the path as well and no longer match.
            std::string told = messages.str();
            // The tree's shaders.xr not used is said once per tree, in the summary.
            if (!result.Info.ShaderLibraryWarning.empty())
                told = withoutLine(told, "moxtrel: " + printable(result.Info.ShaderLibraryWarning));
            result.Messages = namingModel(told, files[i].Path);
            results[i] = std::move(result);
        },
        [&](std::size_t i) {
            // Relies on the worker's callback for this file having finished, since the slot is
            // read without asking whether it is filled.
            Result& result = *results[i];
            ++tally.Files;
            if (result.Status != BatchStatus::Ok) {
                // Counts each status other than ok, so an entry with no mesh makes the batch fail
                // as well.
                ++tally.Failed;
                outcome.add({ReportKind::Error, ReportTopic::BatchFileFailed, files[i].Path});
            }
            if (!result.Info.ShaderLibraryWarning.empty())
                ++tally.ShaderLibraries[result.Info.ShaderLibraryWarning];
            if (result.Status == BatchStatus::NoMesh || result.Status == BatchStatus::NotAModel)
                ++tally.NoMesh;
            // A model counts once per texture, whatever the letter case.
            countNames(tally.MissingTextures, result.Info.MissingTextures);
            std::vector<std::string> references;
            for (const MissingMotionInfo& missing : result.Info.MissingMotionFiles)
                references.push_back(missing.Reference);
            countMissingMotionFiles(tally, references);
            if (result.Level) {
                // A level counts once per texture; one with nothing to draw asks for none, as
                // --render and --export count it.
                std::vector<std::string> missing;
                for (const LevelTextureEntry& texture : result.Level->Scene.Textures)
                    if (texture.Status == "missing" && !result.Level->NothingToDraw)
                        missing.push_back(texture.Texture);
                countNames(tally.MissingTextures, missing);
                // The text shown for a level comes from its report, while the tally above uses the
                // batch status worked out by describe.
                const std::string status = levelStatusName(*result.Level);
                if (options.Json)
                    writeLevelInfoJson(*result.Level, out, &status);
                else
                    out << levelSummaryLine(*result.Level, status) << '\n';
            } else if (options.Json) {
                const std::string status = batchStatusName(result.Status);
                writeInfoJson(result.Info, out, &status);
            } else {
                out << summaryLine(result.Info, result.Status, result.Reason) << '\n';
            }
            err << result.Messages;
            if (!out)
                outputFailed = true;
            // Lets go of the report once it is printed, so a long batch does not hold every report
            // until the end.
            results[i].reset();
        });
    // A full disk may show up no sooner than when the buffered text is pushed out, so the stream
    // is flushed before it is tested. Lost output decides the exit status whatever became of the
    // files, and no summary follows.
    if (!out.flush() || outputFailed) {
        Report lost;
        lost.add({ReportKind::Error, ReportTopic::OutputLost});
        return tellErrors(lost, err);
    }
    writeSummary(tally, err);
    return exitStatusOf(outcome);
}

bool tellCollidingOutputs(const std::vector<BatchFile>& files,
                          const std::vector<std::filesystem::path>& targets,
                          const std::string& done, std::ostream& err) {
    // Maps each target to the first file that claims it. With three files for one target, two
    // lines are told, both naming that first file. Targets are compared as text, so out/a.png and
    // out/./a.png would pass as different unless normalized beforehand.
    std::map<std::string, std::size_t> writtenTo;
    bool collision = false;
    for (std::size_t i = 0; i < files.size() && i < targets.size(); ++i) {
        // Such an entry writes nothing, so it cannot overwrite another's output.
        if (files[i].Problem != BatchStatus::Ok)
            continue;
        const auto [first, added] = writtenTo.emplace(targets[i].string(), i);
        if (added)
            continue;
        collision = true;
        err << "moxtrel: " << printable(files[first->second].Path) << " and "
            << printable(files[i].Path) << " would both be " << done << " to "
            << printable(targets[i].string()) << "; nothing is " << done
            << ": give them in separate runs with different output folders\n";
    }
    return collision;
}

int runRenderBatch(const CliOptions& options, const std::string& settingsPath, std::ostream& err) {
    Report collected;
    const std::vector<BatchFile> files = collectOrTell(options, err, collected);
    if (files.empty())
        return exitStatusOf(collected);
    const fs::path outputFolder = options.OutputFile;
    std::vector<fs::path> targets(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        // Keeps the folders below the walked root: npc/a.ogf with the output folder out becomes
        // out/npc/a.png. Normalizing gives equal places equal text for the collision check.
        targets[i] = (outputFolder / files[i].Relative).lexically_normal();
        // Appended rather than replaced because a folder name may hold a dot: l01.v2 becomes
        // l01.v2.png, where replacing the extension would give l01.png.
        if (files[i].Level)
            targets[i] += ".png"; // the picture of a level is named after its folder
        else
            targets[i].replace_extension(".png");
    }
    // No picture may overwrite another: two models that would be drawn to one file stop the
    // batch before anything is drawn.
    if (tellCollidingOutputs(files, targets, "drawn", err))
        return kExitUsage;
    RenderSettings settings = renderSettings(options, settingsPath);
    // Set after renderSettings so that it takes the place of the budget chosen there; the limit is
    // for one worker, and several may run at once.
    settings.TextureBudget = kBatchTextureBytesPerWorker;
    BatchTally tally;
    tally.TextureFolders = settings.TextureFolders;

    std::vector<std::optional<std::string>> messages(files.size());
    std::vector<std::vector<std::string>> missing(files.size());
    std::vector<std::vector<std::string>> missingMotions(files.size());
    // Starts at 0, which counts as success, so each way of failing below has to store its own
    // code.
    std::vector<int> statuses(files.size(), 0);
    std::atomic<bool> noContext{false};
    // Each worker keeps one context for all its files, made and let go on its own thread.
    thread_local std::unique_ptr<OffscreenSurface> surface;
    Report outcome; // each file that failed, and each picture not written, for the exit status
    runInOrder(
        files.size(), batchWorkers(options, err),
        [&](std::size_t i) {
            std::ostringstream out;
            if (files[i].Problem != BatchStatus::Ok) {
                statuses[i] = kExitNoInput;
                messages[i] = problemLine(files[i]);
                return;
            }
            // Made when the first usable file arrives, so a worker that meets none makes no
            // context. The variable is thread_local, which means this name is a different object
            // on each worker.
            if (!surface)
                surface = std::make_unique<OffscreenSurface>(options.Width, options.Height);
            // A surface that failed is kept, so later files on this worker report the same error
            // instead of trying again.
            if (!surface->ok()) {
                noContext = true;
                statuses[i] = kExitSoftware;
                out << "moxtrel: " << printable(files[i].Path)
                    << ": no OpenGL context can be had: " << surface->error() << '\n';
            } else {
                const fs::path& target = targets[i];
                std::error_code error;
                // Folders that exist already are no error, so workers may ask for the same one at
                // the same time.
                fs::create_directories(target.parent_path(), error);
                if (error) {
                    // The step that failed is told, not the write that would fail after it.
                    statuses[i] = kExitCantCreate;
                    out << "moxtrel: cannot make the folder "
                        << printable(target.parent_path().string()) << ": " << error.message()
                        << '\n';
                } else {
                    std::string failure;
                    if (!runCaught(
                            [&] {
                                statuses[i] =
                                    renderModel(*surface, settings, files[i].Path, target.string(),
                                                out, &missing[i], &missingMotions[i]);
                            },
                            failure)) {
                        // The exception came before the assignment above was done, so the status
                        // is still 0 and the file would count as drawn without this.
                        statuses[i] = kExitSoftware;
                        out << "moxtrel: " << failure << '\n';
                    }
                }
            }
            // Puts the model's path into each line, so the message about a folder that cannot be
            // made also tells which model it was for.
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
            // This exit code is what the summary counts as having no mesh.
            if (statuses[i] == kExitDataError)
                ++tally.NoMesh;
            // Added beside the general failure above, so the exit status can reflect that a
            // picture could not be written.
            if (statuses[i] == kExitCantCreate)
                outcome.add({ReportKind::Error, ReportTopic::CannotWrite, targets[i].string()});
            countNames(tally.MissingTextures, missing[i]);
            countMissingMotionFiles(tally, missingMotions[i]);
            missing[i].clear();
            missingMotions[i].clear();
        },
        [] { surface.reset(); });
    writeSummary(tally, err);
    // No context for any file: the batch could draw nothing at all.
    if (noContext && tally.Failed == tally.Files && tally.Files > 0)
        outcome.add({ReportKind::Error, ReportTopic::NoContext});
    // Comes from the files alone; warnings about empty folders were told at the start and do not
    // change it.
    return exitStatusOf(outcome);
}
