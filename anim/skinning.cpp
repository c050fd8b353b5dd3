#include "anim/skinning.h"

#include <cmath>
#include <cstring>

SkinMesh makeSkinMesh(int links, std::size_t vertexCount, const float* positions,
                      const float* normals, const std::uint16_t* bones, const float* weights,
                      std::size_t boneCount, std::string* warning) {
    SkinMesh mesh;
    mesh.links = links < 1 ? 1 : (links > kMaxSkinLinks ? kMaxSkinLinks : links);
    mesh.vertexCount = vertexCount;
    mesh.boneCount = boneCount > 0xFFFF ? 0xFFFF : boneCount;
    mesh.positions.assign(positions, positions + 3 * vertexCount);
    if (normals) {
        mesh.normals.assign(normals, normals + 3 * vertexCount);
    }
    const std::size_t entries = vertexCount * static_cast<std::size_t>(mesh.links);
    mesh.bones.assign(bones, bones + entries);
    mesh.weights.assign(weights, weights + entries);
    const auto none = static_cast<std::uint16_t>(boneCount > 0xFFFF ? 0xFFFF : boneCount);
    std::size_t outside = 0;
    for (std::uint16_t& bone : mesh.bones) {
        if (bone >= none) {
            bone = none;
            ++outside;
        }
    }
    if (warning && outside > 0) {
        *warning = std::to_string(outside) + " bone ids name no bone of the " +
                   std::to_string(boneCount) + ": those links do not move";
    }
    return mesh;
}

namespace {

template <int Links>
void skinLinks(const SkinMesh& mesh, const Affine* palette, TRenderVertex* out,
               float* outNormals) {
    const std::size_t count = mesh.vertexCount;
    const float* p = mesh.positions.data();
    const float* n = outNormals && !mesh.normals.empty() ? mesh.normals.data() : nullptr;
    const std::uint16_t* bones = mesh.bones.data();
    const float* weights = mesh.weights.data();
    for (std::size_t i = 0; i < count; ++i) {
        // The weighted sum of the vertex's matrices, then one transform.
        float m[12];
        {
            const float* first = &palette[bones[0]].m[0][0];
            const float w = weights[0];
            for (int e = 0; e < 12; ++e) {
                m[e] = w * first[e];
            }
        }
        for (int k = 1; k < Links; ++k) {
            const float* next = &palette[bones[k]].m[0][0];
            const float w = weights[k];
            for (int e = 0; e < 12; ++e) {
                m[e] += w * next[e];
            }
        }
        const float x = p[0], y = p[1], z = p[2];
        out[i].X = m[0] * x + m[1] * y + m[2] * z + m[3];
        out[i].Y = m[4] * x + m[5] * y + m[6] * z + m[7];
        out[i].Z = m[8] * x + m[9] * y + m[10] * z + m[11];
        if (n) {
            const float nx = m[0] * n[0] + m[1] * n[1] + m[2] * n[2];
            const float ny = m[4] * n[0] + m[5] * n[1] + m[6] * n[2];
            const float nz = m[8] * n[0] + m[9] * n[1] + m[10] * n[2];
            const float length2 = nx * nx + ny * ny + nz * nz;
            const float scale = length2 > 0.0f ? 1.0f / std::sqrt(length2) : 0.0f;
            outNormals[3 * i] = nx * scale;
            outNormals[3 * i + 1] = ny * scale;
            outNormals[3 * i + 2] = nz * scale;
            n += 3;
        }
        p += 3;
        bones += Links;
        weights += Links;
    }
}

} // namespace

void skinMesh(const SkinMesh& mesh, const Pose& pose, TRenderVertex* out, float* outNormals) {
    static_assert(sizeof(Affine) == 12 * sizeof(float), "an Affine is 12 packed floats");
    if (pose.skin.size() < mesh.boneCount + 1) {
        return; // a pose of another skeleton: its matrices would not cover the bone ids
    }
    const Affine* palette = pose.skin.data();
    switch (mesh.links) {
    case 1:
        skinLinks<1>(mesh, palette, out, outNormals);
        break;
    case 2:
        skinLinks<2>(mesh, palette, out, outNormals);
        break;
    case 3:
        skinLinks<3>(mesh, palette, out, outNormals);
        break;
    default:
        skinLinks<4>(mesh, palette, out, outNormals);
        break;
    }
}
