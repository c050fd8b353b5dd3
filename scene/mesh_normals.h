#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct TMaterial;

// The normals a lit mesh is drawn with: the file's own (TMaterial::Normals) when it gives one
// for every vertex and the extra zero entry, else normals made here. A made normal is, for each
// vertex, the sum of the normals of the triangles that use it, each as long as twice its
// triangle's area (cross(v1 - v0, v2 - v0)), then normalised: flat faces where the exporter split
// the vertices at a hard edge, smooth shading where it shared them. A vertex no triangle uses, or
// whose triangles have no area, gets (0, 0, 0). Triangles are read from the first IndexCount
// indices, three at a time; an index past the vertex array (which the reader refuses) is skipped.
std::vector<float> computeVertexNormals(const TMaterial& mesh);

// Made normals kept per mesh, so that a lit frame computes nothing and allocates nothing once each
// mesh has been drawn: a mesh's normals are made on its first lit draw and made again only when
// its arrays are other ones (their addresses or counts changed). A model replaced by another
// whose arrays happen to land at the same addresses is not noticed: whoever replaces the model
// calls clear().
class MeshNormalCache {
public:
    // The VertexCount + 1 normals (3 floats each) to draw mesh number meshIndex with. mesh must be
    // drawable: both arrays at their stated length.
    const float* normalsFor(std::size_t meshIndex, const TMaterial& mesh);
    // Forgets every made normal.
    void clear() { m_entries.clear(); }

private:
    struct Entry {
        const void* Vertices = nullptr;
        const void* Indices = nullptr;
        std::int32_t VertexCount = -1;
        std::int32_t IndexCount = -1;
        std::vector<float> Normals;
    };
    std::vector<Entry> m_entries;
};
