#include "cli/batch.h"

#include "cli/info.h"
#include "cli/options.h"
#include "cli/render.h"
#include "cli/support.h"
#include "cli/workers.h"
#include "render/offscreen_surface.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;

namespace {

bool hasModelExtension(const fs::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".ogf";
}

// Texture checks remembered across the models of a batch: a texture that many models name is
// found and decoded once. Only the outcome is kept, never the pixels.
class TextureCheckCache {
public:
    TextureDecodeResult check(const std::string& folder, const std::string& fileName,
                              const TextureRequest& request) {
        const std::string key = folder + '\0' + fileName;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            const auto found = m_results.find(key);
            if (found != m_results.end())
                return found->second;
        }
        TextureDecodeResult result = TextureSet::decodeSerially(folder, fileName, request);
        result.Image = DecodedTexture();
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_results.emplace(key, std::move(result)).first->second;
    }

private:
    std::mutex m_mutex;
    std::map<std::string, TextureDecodeResult> m_results;
};

// What the summary counts.
struct BatchTally {
    std::size_t Files = 0;
    std::size_t Failed = 0; // missing, unreadable, no model, no mesh, or not written
    std::size_t NoMesh = 0; // read, but no mesh came out of it
    std::map<std::string, std::size_t> MissingTextures; // name -> models that ask for it
};

void writeSummary(const BatchTally& tally, std::ostream& err) {
    err << "moxtrel: " << tally.Files << " files read, " << tally.NoMesh << " with no mesh, "
        << tally.Failed << " failed, " << tally.MissingTextures.size() << " textures missing\n";
    for (const auto& [name, models] : tally.MissingTextures)
        err << "moxtrel: missing texture " << printable(name) << ": asked for by " << models
            << (models == 1 ? " model\n" : " models\n");
}

std::string summaryLine(const ModelInfo& info, const std::string& status) {
    std::ostringstream line;
    line << printable(info.File) << ": " << status;
    if (status != "ok")
        return line.str();
    long long vertices = 0;
    long long triangles = 0;
    int texturesNotLoaded = 0;
    for (const MeshInfo& mesh : info.Meshes) {
        vertices += mesh.VertexCount;
        triangles += mesh.IndexCount / 3;
        texturesNotLoaded += mesh.TextureStatus == TextureState::Ok ? 0 : 1;
    }
    line << ", " << info.Meshes.size() << (info.Meshes.size() == 1 ? " mesh, " : " meshes, ")
         << vertices << " vertices, " << triangles << " triangles";
    if (texturesNotLoaded > 0)
        line << ", " << texturesNotLoaded << " textures not loaded";
    return line.str();
}

} // namespace

std::vector<BatchFile> collectModelFiles(const std::vector<std::string>& paths) {
    std::vector<BatchFile> files;
    for (const std::string& argument : paths) {
        std::error_code error;
        if (!fs::is_directory(argument, error)) {
            files.push_back({argument, fs::path(argument).filename().string()});
            continue;
        }
        std::vector<BatchFile> found;
        fs::recursive_directory_iterator walk(argument,
                                              fs::directory_options::skip_permission_denied, error);
        if (error) {
            files.push_back({argument, fs::path(argument).filename().string()});
            continue;
        }
        for (const fs::recursive_directory_iterator end; walk != end; walk.increment(error)) {
            if (error)
                break;
            std::error_code typeError;
            if (hasModelExtension(walk->path()) && walk->is_regular_file(typeError))
                found.push_back(
                    {walk->path().string(), walk->path().lexically_relative(argument).string()});
        }
        std::sort(found.begin(), found.end(),
                  [](const BatchFile& a, const BatchFile& b) { return a.Path < b.Path; });
        files.insert(files.end(), found.begin(), found.end());
    }
    return files;
}

bool isBatch(const CliOptions& options) {
    if (options.ModelFiles.size() > 1)
        return true;
    std::error_code error;
    return !options.ModelFiles.empty() && fs::is_directory(options.ModelFiles.front(), error);
}

unsigned batchWorkers(const CliOptions& options, std::ostream& err) {
    // --info decodes no texture; --render holds a surface and textures in each worker.
    const std::uint64_t perWorker =
        options.Action == CliAction::Render ? renderWorkerMemory(options.Width, options.Height) : 0;
    std::string note;
    const unsigned workers = chooseWorkers(static_cast<unsigned>(std::max(0, options.Jobs)),
                                           currentMachineLimits(), perWorker, note);
    if (!note.empty())
        err << note << '\n';
    return workers;
}

void runInOrder(std::size_t count, unsigned workers, const std::function<void(std::size_t)>& work,
                const std::function<void(std::size_t)>& emit,
                const std::function<void()>& workerDone) {
    std::mutex mutex;
    std::condition_variable done;
    std::vector<char> finished(count, 0);
    std::atomic<std::size_t> next{0};
    const auto worker = [&] {
        for (std::size_t i = next++; i < count; i = next++) {
            work(i);
            {
                const std::lock_guard<std::mutex> lock(mutex);
                finished[i] = 1;
            }
            done.notify_all();
        }
        if (workerDone)
            workerDone();
    };
    std::vector<std::thread> threads;
    const unsigned threadCount =
        static_cast<unsigned>(std::min<std::size_t>(std::max(1u, workers), count));
    for (unsigned t = 0; t < threadCount; ++t)
        threads.emplace_back(worker);
    for (std::size_t i = 0; i < count; ++i) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            done.wait(lock, [&] { return finished[i] != 0; });
        }
        emit(i);
    }
    for (std::thread& thread : threads)
        thread.join();
}

int runInfoBatch(const CliOptions& options, const std::string& settingsPath, std::ostream& out,
                 std::ostream& err) {
    const std::vector<BatchFile> files = collectModelFiles(options.ModelFiles);
    const std::string folder = chooseTextureFolder(options, settingsPath);
    const unsigned workers = batchWorkers(options, err);
    TextureCheckCache cache;
    const TextureSet::Decoder decoder = [&cache](const std::string& f, const std::string& n,
                                                 const TextureRequest& request) {
        return cache.check(f, n, request);
    };

    struct Result {
        ModelInfo Info;
        std::string Status;
        std::string Messages;
    };
    std::vector<std::optional<Result>> results(files.size());
    BatchTally tally;
    bool outputFailed = false;
    runInOrder(
        files.size(), workers,
        [&](std::size_t i) {
            Result result;
            std::ostringstream messages;
            if (!collectModelInfo(files[i].Path, folder, messages, result.Info, &decoder)) {
                result.Info.File = files[i].Path;
                result.Status = fs::exists(files[i].Path) ? "unreadable" : "missing";
            } else {
                const std::string problem = modelProblem(result.Info);
                result.Status = problem.empty()            ? "ok"
                                : !result.Info.ModelHeader ? "not a model"
                                                           : "no mesh";
            }
            result.Messages = messages.str();
            results[i] = std::move(result);
        },
        [&](std::size_t i) {
            Result& result = *results[i];
            ++tally.Files;
            if (result.Status != "ok")
                ++tally.Failed;
            if (result.Status == "no mesh" || result.Status == "not a model")
                ++tally.NoMesh;
            std::map<std::string, bool> asked; // a model counts once per texture
            for (const MeshInfo& mesh : result.Info.Meshes)
                if (mesh.TextureStatus == TextureState::NotFound && !asked[mesh.Texture]) {
                    asked[mesh.Texture] = true;
                    ++tally.MissingTextures[mesh.Texture];
                }
            if (options.Json)
                writeInfoJson(result.Info, out, &result.Status);
            else
                out << summaryLine(result.Info, result.Status) << '\n';
            err << result.Messages;
            if (!out)
                outputFailed = true;
            results[i].reset();
        });
    if (!out.flush() || outputFailed) {
        err << "moxtrel: cannot write to standard output\n";
        return kExitIoError;
    }
    writeSummary(tally, err);
    return tally.Failed == 0 ? 0 : kExitDataError;
}

int runRenderBatch(const CliOptions& options, const std::string& settingsPath, std::ostream& err) {
    const std::vector<BatchFile> files = collectModelFiles(options.ModelFiles);
    RenderSettings settings = renderSettings(options, settingsPath);
    settings.TextureBudget = kBatchTextureBytesPerWorker;
    const fs::path outputFolder = options.OutputFile;

    std::vector<std::optional<std::string>> messages(files.size());
    std::vector<int> statuses(files.size(), 0);
    std::atomic<bool> noContext{false};
    // Each worker keeps one context for all its files, made and let go on its own thread.
    thread_local std::unique_ptr<OffscreenSurface> surface;
    BatchTally tally;
    runInOrder(
        files.size(), batchWorkers(options, err),
        [&](std::size_t i) {
            std::ostringstream out;
            if (!surface)
                surface = std::make_unique<OffscreenSurface>(options.Width, options.Height);
            if (!surface->ok()) {
                noContext = true;
                statuses[i] = kExitSoftware;
                out << "moxtrel: " << printable(files[i].Path)
                    << ": no OpenGL context can be had: " << surface->error() << '\n';
            } else {
                fs::path target = outputFolder / files[i].Relative;
                target.replace_extension(".png");
                std::error_code error;
                fs::create_directories(target.parent_path(), error);
                statuses[i] = renderModel(*surface, settings, files[i].Path, target.string(), out);
            }
            messages[i] = out.str();
        },
        [&](std::size_t i) {
            err << *messages[i];
            messages[i].reset();
            ++tally.Files;
            if (statuses[i] != 0)
                ++tally.Failed;
            if (statuses[i] == kExitDataError)
                ++tally.NoMesh;
        },
        [] { surface.reset(); });
    writeSummary(tally, err);
    if (noContext && tally.Failed == tally.Files && tally.Files > 0)
        return kExitSoftware;
    return tally.Failed == 0 ? 0 : kExitDataError;
}
