#include "viewer/mesh_draw_modes.h"

#include "gamedata/shader_library.h"
#include "render/ogf_model.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cmath>
#include <limits>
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
    auto read = std::make_shared<ShaderLibrary>();
    status = ShaderLibrary::readFile(path, *read);
    std::shared_ptr<const ShaderLibrary> library;
    if (status.ok())
        library = std::move(read);
    const std::lock_guard<std::mutex> lock(mutex);
    libraries[path] = Entry{size, time, library, status};
    return library;
}

// The box of the finite points in the order given, each bound taken from the first point that
// holds it (std::min and std::max keep the first of equal values, which tells 0 from -0).
void boxInOrder(const TRenderVertex* vertices, std::size_t count, float* low, float* high,
                bool& any) {
    for (std::size_t i = 0; i < count; ++i) {
        const TRenderVertex& v = vertices[i];
        const float point[3] = {v.X, v.Y, v.Z};
        if (!std::isfinite(point[0]) || !std::isfinite(point[1]) || !std::isfinite(point[2]))
            continue;
        for (int k = 0; k < 3; ++k) {
            low[k] = any ? std::min(low[k], point[k]) : point[k];
            high[k] = any ? std::max(high[k], point[k]) : point[k];
        }
        any = true;
    }
}

// The centre of the box of the mesh's finite points. The box is folded four points a step into
// lanes of their own, with no branch (a point is finite when x - x, y - y and z - z are all 0),
// so that the pass runs at the speed of memory; lanes can only disagree with the one pass in
// order on the sign of a zero, so a bound that comes out 0 is taken again in order.
void findCentre(TMaterial& mesh) {
    const std::size_t count =
        std::min(mesh.Vertices.size(), static_cast<std::size_t>(std::max(mesh.VertexCount, 0)));
    const TRenderVertex* vertices = mesh.Vertices.data();
    const float infinity = std::numeric_limits<float>::infinity();
    float lo[4][3];
    float hi[4][3];
    for (int lane = 0; lane < 4; ++lane) {
        for (int k = 0; k < 3; ++k) {
            lo[lane][k] = infinity;
            hi[lane][k] = -infinity;
        }
    }
    const std::size_t whole = count / 4 * 4;
    for (std::size_t i = 0; i < whole; i += 4) {
        for (int lane = 0; lane < 4; ++lane) {
            const TRenderVertex& v = vertices[i + static_cast<std::size_t>(lane)];
            const bool finite = (v.X - v.X) + (v.Y - v.Y) + (v.Z - v.Z) == 0.0f;
            const float point[3] = {v.X, v.Y, v.Z};
            for (int k = 0; k < 3; ++k) {
                const float l = point[k] < lo[lane][k] ? point[k] : lo[lane][k];
                const float h = point[k] > hi[lane][k] ? point[k] : hi[lane][k];
                lo[lane][k] = finite ? l : lo[lane][k];
                hi[lane][k] = finite ? h : hi[lane][k];
            }
        }
    }
    bool any = false;
    float low[3] = {0, 0, 0};
    float high[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
        low[k] = std::min({lo[0][k], lo[1][k], lo[2][k], lo[3][k]});
        high[k] = std::max({hi[0][k], hi[1][k], hi[2][k], hi[3][k]});
    }
    any = low[0] <= high[0];
    if (!any) {
        low[0] = low[1] = low[2] = high[0] = high[1] = high[2] = 0;
    }
    boxInOrder(vertices + whole, count - whole, low, high, any);
    bool zero = false;
    for (int k = 0; k < 3; ++k)
        zero = zero || low[k] == 0.0f || high[k] == 0.0f;
    if (zero) {
        any = false;
        boxInOrder(vertices, count, low, high, any);
    }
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
