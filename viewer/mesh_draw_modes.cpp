/*
 * Works out how each mesh in use is to be drawn and where its middle lies, and supplies the shader
 * library that the first of these draws on. Libraries come through a process-wide cache keyed by
 * path, so models of one game tree can share a parsed copy until the file changes. Callers fetch
 * the library first, then pass it, or null, to the classification.
 */
#include "viewer/mesh_draw_modes.h"

#include "gamedata/shader_library.h"
#include "render/ogf_model.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <sys/stat.h>

namespace {

// The libraries read so far, by path, with the size and time of the file they were read from and
// how that read went.
std::shared_ptr<const ShaderLibrary> libraryFor(const std::string& path, ReadStatus& status) {
    struct Entry {
        long long Size = -1;
        long long Time = 0;
        std::shared_ptr<const ShaderLibrary> Library;
        ReadStatus Status;
    };
    static std::mutex mutex;
    static std::map<std::string, Entry> libraries;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        status = ReadStatus();
        status.Path = path;
        setFailure(status, ReadStatus::CannotOpen, std::strerror(errno));
        return nullptr;
    }
    const long long size = static_cast<long long>(info.st_size);
    // In nanoseconds, so that a rewrite to the same size within one second can still be told
    // apart.
    const long long time = static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL +
                           static_cast<long long>(info.st_mtim.tv_nsec);
    {
        const std::lock_guard<std::mutex> lock(mutex);
        const auto found = libraries.find(path);
        if (found != libraries.end() && found->second.Size == size && found->second.Time == time) {
            status = found->second.Status;
            return found->second.Library;
        }
    }
    // The mutex is not held during the read, so a slow file does not block lookups of others. Two
    // threads may then read the same file; the later entry stays, and each returns the copy it
    // read.
    auto read = std::make_shared<ShaderLibrary>();
    status = ShaderLibrary::readFile(path, *read);
    std::shared_ptr<const ShaderLibrary> library;
    if (status.ok())
        library = std::move(read);
    const std::lock_guard<std::mutex> lock(mutex);
    // A failed read is kept as well, with a null library and its status, so it is not repeated
    // until size or time changes.
    libraries[path] = Entry{size, time, library, status};
    return library;
}

void findCentre(TMaterial& mesh) {
    bool any = false;
    float low[3] = {0, 0, 0};
    float high[3] = {0, 0, 0};
    // VertexCount leaves out the zero vertex that closes a drawn array, which would pull the box
    // towards the origin; a negative count becomes 0 before the cast.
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
    // Halved before adding, so that two large coordinates cannot overflow a float. With no finite
    // vertex both corners are still 0.
    for (int k = 0; k < 3; ++k)
        mesh.Centre[k] = low[k] / 2.0f + high[k] / 2.0f;
}

} // namespace

std::shared_ptr<const ShaderLibrary> readShaderLibrary(const GameTree& tree, ReadStatus& status) {
    status = ReadStatus();
    if (tree.Root.empty())
        return nullptr;
    if (tree.ShadersXr.empty()) {
        status.Path = tree.Root;
        setFailure(status, ReadStatus::NotFound, "no shaders.xr");
        return nullptr;
    }
    return libraryFor(tree.ShadersXr, status);
}

void classifyMeshDrawModes(TOGFModel& model, const ShaderLibrary* library) {
    const std::size_t meshes = static_cast<std::size_t>(
        std::clamp<long long>(model.MeshCount, 0, static_cast<long long>(model.Materials.size())));
    for (std::size_t m = 0; m < meshes; ++m) {
        TMaterial& mesh = model.Materials[m];
        mesh.Draw = classifyShader(mesh.ShaderName, library);
        findCentre(mesh);
    }
}
