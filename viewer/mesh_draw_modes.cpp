#include "viewer/mesh_draw_modes.h"
#include "gamedata/game_tree.h"

#include "render/ogf_model.h"
#include "gamedata/shader_library.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <sys/stat.h>

namespace {

// The libraries read so far, by path, with the size and time of the file they were read from.
std::shared_ptr<const ShaderLibrary> libraryFor(const std::string& path) {
    struct Entry {
        long long Size = -1;
        long long Time = 0;
        std::shared_ptr<const ShaderLibrary> Library;
    };
    static std::mutex mutex;
    static std::map<std::string, Entry> libraries;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return nullptr;
    const long long size = static_cast<long long>(info.st_size);
    const long long time = static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL +
                           static_cast<long long>(info.st_mtim.tv_nsec);
    {
        const std::lock_guard<std::mutex> lock(mutex);
        const auto found = libraries.find(path);
        if (found != libraries.end() && found->second.Size == size && found->second.Time == time)
            return found->second.Library;
    }
    auto library = std::make_shared<const ShaderLibrary>(ShaderLibrary::readFile(path));
    const std::lock_guard<std::mutex> lock(mutex);
    libraries[path] = Entry{size, time, library};
    return library;
}

void findCentre(TMaterial& mesh) {
    bool any = false;
    float low[3] = {0, 0, 0};
    float high[3] = {0, 0, 0};
    const std::size_t count =
        std::min(mesh.Vertices.size(), static_cast<std::size_t>(std::max(mesh.VertexCount, 0)));
    for (std::size_t i = 0; i < count; ++i) {
        const TRenderVertex& v = mesh.Vertices[i];
        const float point[3] = {v.X, v.Y, v.Z};
        if (!std::isfinite(point[0]) || !std::isfinite(point[1]) || !std::isfinite(point[2]))
            continue;
        for (int k = 0; k < 3; ++k) {
            low[k] = any ? std::min(low[k], point[k]) : point[k];
            high[k] = any ? std::max(high[k], point[k]) : point[k];
        }
        any = true;
    }
    for (int k = 0; k < 3; ++k)
        mesh.Centre[k] = low[k] / 2.0f + high[k] / 2.0f;
}

} // namespace

std::shared_ptr<const ShaderLibrary> shaderLibraryFor(const std::string& modelFile) {
    const std::string libraryPath = findGameTree(modelFile).ShadersXr;
    return libraryPath.empty() ? nullptr : libraryFor(libraryPath);
}

void classifyMeshDrawModes(TOGFModel& model, const std::string& modelFile) {
    const std::shared_ptr<const ShaderLibrary> library = shaderLibraryFor(modelFile);
    const std::size_t meshes = static_cast<std::size_t>(
        std::clamp<long long>(model.MeshCount, 0, static_cast<long long>(model.Materials.size())));
    for (std::size_t m = 0; m < meshes; ++m) {
        TMaterial& mesh = model.Materials[m];
        mesh.Draw = classifyShader(mesh.ShaderName, library.get());
        findCentre(mesh);
    }
}
