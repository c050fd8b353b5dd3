#include "render/ogf_model.h"
#include "render/frame.h"
#include "render/mesh_normals.h"
#include "render/posed_meshes.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstddef>

namespace {

constexpr GLsizei kVertexStride = sizeof(TRenderVertex);

} // namespace

// A mesh may reach glDrawElements only with both arrays at their stated length (count plus the
// zero entry). The loader refuses any index above VertexCount, so with the vertex array this long
// every index the draw reads lies inside it; the check is two comparisons, no scan per frame.
bool isDrawable(const TMaterial& mesh) {
    if (mesh.IndexCount < 0 || mesh.VertexCount < 0)
        return false;
    return mesh.Indices.size() == static_cast<std::size_t>(mesh.IndexCount) + 1 &&
           mesh.Vertices.size() == static_cast<std::size_t>(mesh.VertexCount) + 1;
}

void Draw(const TOGFModel& model, MeshNormalCache* normals, const PosedMeshes* posed) {
    const int meshes =
        std::clamp<int>(model.MeshCount, 0, static_cast<int>(model.Materials.size()));
    for (int i = 0; i < meshes; ++i) {
        const TMaterial& mesh = model.Materials[i];
        if (!isDrawable(mesh))
            continue;
        const auto entry = static_cast<std::size_t>(i);
        // A posed mesh: its own vertex array, laid out as the stored one, and its own normals.
        const TRenderVertex* vertices =
            posed && entry < posed->Vertices.size() && posed->Vertices[entry]
                ? posed->Vertices[entry]
                : mesh.Vertices.data();
        const float* posedNormals =
            vertices != mesh.Vertices.data() && entry < posed->Normals.size()
                ? posed->Normals[entry]
                : nullptr;
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, kVertexStride, &vertices[0].U);
        glVertexPointer(3, GL_FLOAT, kVertexStride, &vertices[0].X);
        if (normals) {
            glEnableClientState(GL_NORMAL_ARRAY);
            glNormalPointer(GL_FLOAT, 0,
                            posedNormals ? posedNormals : normals->normalsFor(entry, mesh));
        }
        // Texture 0 holds no image, so a mesh whose texture did not load shows in the current
        // colour.
        glBindTexture(GL_TEXTURE_2D, mesh.Texture);
        glDrawElements(GL_TRIANGLES, mesh.IndexCount, GL_UNSIGNED_INT, mesh.Indices.data());
        if (normals)
            glDisableClientState(GL_NORMAL_ARRAY);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisableClientState(GL_VERTEX_ARRAY);
    }
}
