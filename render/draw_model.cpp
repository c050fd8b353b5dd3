#include "scene/ogf_model.h"
#include "render/frame.h"
#include "scene/mesh_normals.h"
#include "scene/posed_meshes.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstddef>
#include <vector>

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

namespace {

void drawMesh(const TMaterial& mesh, std::size_t entry, MeshNormalCache* normals,
              const PosedMeshes* posed, std::uint32_t missingTexture) {
    // A posed mesh: its own vertex array, laid out as the stored one, and its own normals.
    const TRenderVertex* vertices = posed && entry < posed->Vertices.size() && posed->Vertices[entry]
                                        ? posed->Vertices[entry]
                                        : mesh.Vertices.data();
    const float* posedNormals = vertices != mesh.Vertices.data() && entry < posed->Normals.size()
                                    ? posed->Normals[entry]
                                    : nullptr;
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, kVertexStride, &vertices[0].U);
    glVertexPointer(3, GL_FLOAT, kVertexStride, &vertices[0].X);
    if (normals) {
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_FLOAT, 0, posedNormals ? posedNormals : normals->normalsFor(entry, mesh));
    }
    // Texture 0 holds no image, so a mesh whose texture did not load shows in the current
    // colour, or with the checker when one is given.
    glBindTexture(GL_TEXTURE_2D, mesh.Texture != 0 ? mesh.Texture : missingTexture);
    glDrawElements(GL_TRIANGLES, mesh.IndexCount, GL_UNSIGNED_INT, mesh.Indices.data());
    if (normals)
        glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}

} // namespace

void Draw(const TOGFModel& model, MeshNormalCache* normals, const PosedMeshes* posed,
          const RenderStateOptions* options) {
    const RenderStateOptions defaults;
    const RenderStateOptions& state = options ? *options : defaults;
    const int meshes =
        std::clamp<int>(model.MeshCount, 0, static_cast<int>(model.Materials.size()));
    // The meshes in drawing order: the opaque pass, the alpha-tested, the blended (sorted below),
    // then the additive, each in stored order. The list is kept from frame to frame so that a
    // steady frame takes no memory.
    thread_local std::vector<int> order;
    order.clear();
    std::size_t blendStart = 0, blendEnd = 0;
    for (int pass = 0; pass < 4; ++pass) {
        if (pass == 2)
            blendStart = order.size();
        for (int i = 0; i < meshes; ++i) {
            const TMaterial& mesh = model.Materials[i];
            if (passOf(mesh.Draw.Mode, state.Effects) == pass && !mesh.Hidden && isDrawable(mesh))
                order.push_back(i);
        }
        if (pass == 2)
            blendEnd = order.size();
    }
    // Blended meshes back to front: by the eye depth of their middle, farthest first, meshes at
    // the same depth in stored order.
    if (blendEnd - blendStart > 1) {
        GLfloat m[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, m);
        const auto eyeDepth = [&](int i) {
            const float* c = model.Materials[i].Centre;
            return m[2] * c[0] + m[6] * c[1] + m[10] * c[2] + m[14];
        };
        const auto nearer = [&](int a, int b) { return eyeDepth(a) < eyeDepth(b); };
        const auto first = order.begin() + static_cast<std::ptrdiff_t>(blendStart);
        const auto last = order.begin() + static_cast<std::ptrdiff_t>(blendEnd);
        if (blendEnd - blendStart <= 32) {
            // A few meshes, the usual case: an insertion sort, stable and without a buffer.
            for (auto it = first + 1; it != last; ++it) {
                const int mesh = *it;
                auto hole = it;
                for (; hole != first && nearer(mesh, *(hole - 1)); --hole)
                    *hole = *(hole - 1);
                *hole = mesh;
            }
        } else {
            std::stable_sort(first, last, nearer);
        }
    }
    for (const int i : order) {
        const TMaterial& mesh = model.Materials[i];
        setMeshDrawState(mesh.Draw, state);
        drawMesh(mesh, static_cast<std::size_t>(i), normals, posed,
                 state.MissingChecker ? state.MissingTexture : 0);
    }
    endMeshDrawState(state);
}
