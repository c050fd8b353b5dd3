/*
 * Decides which meshes of a model count as shown and walks their vertices, for a bounding box or a
 * list of points. The walk goes through the index lists, so a stored vertex that no index names
 * does not count. Where a posed array exists for a mesh it replaces the stored one, while the
 * stored mesh still supplies the indices and the limit on them. forEachShownVertex visits a vertex
 * once per index, which does no harm to a box; shownVertexPoints does its own walk to list each
 * one once.
 */
#include "viewer/model_bounds.h"

#include "scene/ogf_model.h"
#include "render/frame.h"
#include "scene/posed_meshes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

bool drawnModelBounds(const TOGFModel& model, float min[3], float max[3],
                      const PosedMeshes* posed) {
    bool any = false;
    float low[3] = {0.0f, 0.0f, 0.0f};
    float high[3] = {0.0f, 0.0f, 0.0f};
    // Every drawable mesh, effects included.
    forEachShownVertex(
        model, true,
        [&](float x, float y, float z) {
            const float point[3] = {x, y, z};
            if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
                return;
            for (int k = 0; k < 3; ++k) {
                // The first finite vertex sets both corners, so the zeros they start from do not
                // enter the box.
                low[k] = any ? std::min(low[k], point[k]) : point[k];
                high[k] = any ? std::max(high[k], point[k]) : point[k];
            }
            any = true;
        },
        posed);
    if (!any)
        return false;
    std::copy(low, low + 3, min);
    std::copy(high, high + 3, max);
    return true;
}

bool isMeshShown(const TMaterial& mesh, bool showEffects) {
    return isDrawable(mesh) && !mesh.Hidden &&
           (showEffects || mesh.Draw.Mode != DrawMode::Effect);
}

void forEachShownVertex(const TOGFModel& model, bool showEffects,
                        const std::function<void(float x, float y, float z)>& visit,
                        const PosedMeshes* posed) {
    // A MeshCount below zero counts as none, and one above the number of materials stops at that
    // number.
    const std::size_t meshes = static_cast<std::size_t>(
        std::clamp<long long>(model.MeshCount, 0, static_cast<long long>(model.Materials.size())));
    for (std::size_t m = 0; m < meshes; ++m) {
        const TMaterial& mesh = model.Materials[m];
        if (!isMeshShown(mesh, showEffects))
            continue;
        const TRenderVertex* vertices = posed && m < posed->Vertices.size() && posed->Vertices[m]
                                            ? posed->Vertices[m]
                                            : mesh.Vertices.data();
        for (std::int32_t i = 0; i < mesh.IndexCount; ++i) {
            const std::uint32_t index = mesh.Indices[static_cast<std::size_t>(i)];
            // A posed array comes as a bare pointer, so the stored vertex count limits both
            // arrays; the posed one must be at least that long.
            if (index >= mesh.Vertices.size())
                continue;
            const TRenderVertex& v = vertices[index];
            visit(v.X, v.Y, v.Z);
        }
    }
}

void shownVertexPoints(const TOGFModel& model, bool showEffects, std::vector<float>& xyz,
                       const PosedMeshes* posed, std::vector<std::size_t>* meshStarts,
                       std::size_t offset) {
    xyz.clear();
    std::vector<std::uint8_t> seen;
    const std::size_t meshes = static_cast<std::size_t>(
        std::clamp<long long>(model.MeshCount, 0, static_cast<long long>(model.Materials.size())));
    std::size_t most = 0;
    for (std::size_t m = 0; m < meshes; ++m)
        if (isMeshShown(model.Materials[m], showEffects))
            most += model.Materials[m].Vertices.size();
    // Since seen lets each stored vertex through once, this is the most that can be pushed, and
    // xyz does not grow during the walk.
    xyz.reserve(3 * most);
    for (std::size_t m = 0; m < meshes; ++m) {
        const TMaterial& mesh = model.Materials[m];
        if (!isMeshShown(mesh, showEffects))
            continue;
        const TRenderVertex* vertices = posed && m < posed->Vertices.size() && posed->Vertices[m]
                                            ? posed->Vertices[m]
                                            : mesh.Vertices.data();
        // Entries follow the shown meshes, not the mesh numbers: if mesh 0 is hidden, the first
        // one added is for mesh 1 or later. With offset 100 and 20 points already listed, the next
        // mesh starts at 120.
        if (meshStarts)
            meshStarts->push_back(offset + xyz.size() / 3);
        const std::size_t vertexCount = mesh.Vertices.size();
        // The marks start over for each mesh, as indices count from the mesh's own first vertex.
        seen.assign(vertexCount, 0);
        const std::uint32_t* indices = mesh.Indices.data();
        const std::size_t indexCount = std::min(
            static_cast<std::size_t>(std::max(mesh.IndexCount, 0)), mesh.Indices.size());
        for (std::size_t i = 0; i < indexCount; ++i) {
            const std::uint32_t index = indices[i];
            if (index >= vertexCount || seen[index])
                continue;
            seen[index] = 1;
            const TRenderVertex& v = vertices[index];
            xyz.push_back(v.X);
            xyz.push_back(v.Y);
            xyz.push_back(v.Z);
        }
    }
}
