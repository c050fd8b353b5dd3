/*
 * Supplies the normals a lit mesh is drawn with, either the mesh's own array or one computed from
 * its triangles. The cache keeps one slot per mesh index and recomputes it when the mesh's array
 * addresses or counts differ from those noted there. The result is a bare pointer into an array
 * owned by the mesh or by the cache, so it lasts only as long as that array is left alone.
 */
#include "scene/mesh_normals.h"

#include "scene/ogf_model.h"

#include <algorithm>
#include <cmath>

namespace {

// With 4 vertices the array must hold 15 floats, the extra zero normal included; at any other size
// the caller falls back to made normals.
bool hasOwnNormals(const TMaterial& mesh) {
    return mesh.VertexCount >= 0 &&
           mesh.Normals.size() == (static_cast<std::size_t>(mesh.VertexCount) + 1) * 3;
}

} // namespace

std::vector<float> computeVertexNormals(const TMaterial& mesh) {
    const std::size_t vertices = mesh.Vertices.size();
    std::vector<double> sums(vertices * 3, 0.0);
    const std::size_t indexCount =
        mesh.IndexCount > 0
            ? std::min(static_cast<std::size_t>(mesh.IndexCount), mesh.Indices.size())
            : 0;
    // The bound leaves out a trailing partial triangle: 7 indices give two triangles.
    for (std::size_t i = 0; i + 2 < indexCount; i += 3) {
        const std::uint32_t corner[3] = {mesh.Indices[i], mesh.Indices[i + 1], mesh.Indices[i + 2]};
        if (corner[0] >= vertices || corner[1] >= vertices || corner[2] >= vertices)
            continue;
        const TRenderVertex& a = mesh.Vertices[corner[0]];
        const TRenderVertex& b = mesh.Vertices[corner[1]];
        const TRenderVertex& c = mesh.Vertices[corner[2]];
        const double e1[3] = {double(b.X) - a.X, double(b.Y) - a.Y, double(b.Z) - a.Z};
        const double e2[3] = {double(c.X) - a.X, double(c.Y) - a.Y, double(c.Z) - a.Z};
        const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                             e1[0] * e2[1] - e1[1] * e2[0]};
        if (!std::isfinite(n[0]) || !std::isfinite(n[1]) || !std::isfinite(n[2]))
            continue;
        for (const std::uint32_t v : corner)
            for (int k = 0; k < 3; ++k)
                sums[v * 3 + k] += n[k];
    }
    std::vector<float> normals(vertices * 3, 0.0f);
    for (std::size_t v = 0; v < vertices; ++v) {
        const double* n = &sums[v * 3];
        const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // Written negated so that NaN is caught too; the vertex then keeps its zeros instead of
        // being divided by zero.
        if (!(length > 0.0) || !std::isfinite(length))
            continue;
        for (int k = 0; k < 3; ++k)
            normals[v * 3 + k] = static_cast<float>(n[k] / length);
    }
    return normals;
}

const float* MeshNormalCache::normalsFor(std::size_t meshIndex, const TMaterial& mesh) {
    if (hasOwnNormals(mesh))
        return mesh.Normals.data();
    if (m_entries.size() <= meshIndex)
        m_entries.resize(meshIndex + 1);
    Entry& entry = m_entries[meshIndex];
    // A fresh slot's counts of -1 match no drawable mesh, so its first use computes.
    if (entry.Vertices != mesh.Vertices.data() || entry.Indices != mesh.Indices.data() ||
        entry.VertexCount != mesh.VertexCount || entry.IndexCount != mesh.IndexCount) {
        entry.Normals = computeVertexNormals(mesh);
        entry.Vertices = mesh.Vertices.data();
        entry.Indices = mesh.Indices.data();
        entry.VertexCount = mesh.VertexCount;
        entry.IndexCount = mesh.IndexCount;
    }
    return entry.Normals.data();
}
