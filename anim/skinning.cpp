/*
 * Moves a mesh's stored vertices by the weighted matrices of their bones. makeSkinMeshFromStored
 * widens stored links into full ids and weights and hands them to makeSkinMesh, which copies the
 * arrays and makes every id fit the palette; skinMesh then checks the pose's size and picks the
 * loop built for the mesh's link count. That loop does not check ids, so they must stay within
 * 0..boneCount after the mesh is made.
 */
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
    // The id for no bone is the bone count itself, the index of the identity matrix that
    // evaluatePose puts after the last bone: for 30 bones, ids 30 and up all become 30. It has to
    // fit 16 bits, hence the cap.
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

SkinMesh makeSkinMeshFromStored(int links, std::size_t vertexCount, const float* positions,
                                const float* normals, const std::uint32_t* bones,
                                const float* storedWeights, std::size_t boneCount,
                                std::string* warning) {
    // The same clamp as in makeSkinMesh, so n passes through it unchanged and both use the arrays
    // at one stride.
    const int n = links < 1 ? 1 : (links > kMaxSkinLinks ? kMaxSkinLinks : links);
    const std::size_t entries = vertexCount * static_cast<std::size_t>(n);
    std::vector<std::uint16_t> ids(entries);
    std::vector<float> weights(entries);
    for (std::size_t i = 0; i < entries; ++i) {
        // A bare cast would wrap 65536 to 0, a real bone; 0xFFFF is at or past any count
        // makeSkinMesh keeps, so it ends up as no bone.
        ids[i] = bones[i] > 0xFFFF ? 0xFFFF : static_cast<std::uint16_t>(bones[i]);
    }
    for (std::size_t v = 0; v < vertexCount; ++v) {
        float* w = &weights[v * static_cast<std::size_t>(n)];
        // With one link storedWeights is not touched and may be null.
        const float* stored = n > 1 ? storedWeights + v * static_cast<std::size_t>(n - 1) : nullptr;
        switch (n) {
        case 1:
            w[0] = 1.0f;
            break;
        case 2:
            // Here the remainder goes to the first link, in the default case to the last: a stored
            // 0.25 gives 0.75 and 0.25.
            w[0] = 1.0f - stored[0];
            w[1] = stored[0];
            break;
        default: {
            // Stored 0.5 and 0.25 leave 0.25 for the third link. Nothing is clamped, so stored
            // weights that sum past 1 make the last one negative.
            float rest = 1.0f;
            for (int k = 0; k < n - 1; ++k) {
                w[k] = stored[k];
                rest -= stored[k];
            }
            w[n - 1] = rest;
            break;
        }
        }
    }
    return makeSkinMesh(n, vertexCount, positions, normals, ids.data(), weights.data(), boneCount,
                        warning);
}

namespace {

// Four floats in one register (SSE, NEON), through the compilers' vector extension.
typedef float Float4 __attribute__((vector_size(16)));

inline Float4 column(const SkinColumns& m, int c) {
    Float4 v;
    // memcpy loads the four floats without breaking the aliasing rules; column 3, the translation,
    // starts at float 12.
    std::memcpy(&v, m.c + 4 * c, sizeof v);
    return v;
}

template <int Links>
void skinLinks(const SkinMesh& mesh, const SkinColumns* palette, TRenderVertex* out,
               float* outNormals) {
    const std::size_t count = mesh.vertexCount;
    const float* p = mesh.positions.data();
    const float* n = outNormals && !mesh.normals.empty() ? mesh.normals.data() : nullptr;
    const std::uint16_t* bones = mesh.bones.data();
    const float* weights = mesh.weights.data();
    for (std::size_t i = 0; i < count; ++i) {
        // The weighted sum of the vertex's matrices, column by column, then one transform.
        const SkinColumns& first = palette[bones[0]];
        const float w0 = weights[0];
        Float4 c0 = column(first, 0) * w0;
        Float4 c1 = column(first, 1) * w0;
        Float4 c2 = column(first, 2) * w0;
        Float4 c3 = column(first, 3) * w0;
        for (int k = 1; k < Links; ++k) {
            const SkinColumns& next = palette[bones[k]];
            const float w = weights[k];
            c0 += column(next, 0) * w;
            c1 += column(next, 1) * w;
            c2 += column(next, 2) * w;
            c3 += column(next, 3) * w;
        }
        const Float4 moved = c0 * p[0] + c1 * p[1] + c2 * p[2] + c3;
        out[i].X = moved[0];
        out[i].Y = moved[1];
        out[i].Z = moved[2];
        if (n) {
            // A normal is a direction, so the translation in c3 is left out.
            const Float4 turned = c0 * n[0] + c1 * n[1] + c2 * n[2];
            const float length2 =
                turned[0] * turned[0] + turned[1] * turned[1] + turned[2] * turned[2];
            // Blending rotations can shorten the normal, hence the rescaling; the test avoids a
            // division by zero.
            const float scale = length2 > 0.0f ? 1.0f / std::sqrt(length2) : 0.0f;
            outNormals[3 * i] = turned[0] * scale;
            outNormals[3 * i + 1] = turned[1] * scale;
            outNormals[3 * i + 2] = turned[2] * scale;
            n += 3;
        }
        p += 3;
        bones += Links;
        weights += Links;
    }
}

} // namespace

void skinMesh(const SkinMesh& mesh, const Pose& pose, TRenderVertex* out, float* outNormals) {
    // The + 1 is for the identity entry that ids naming no bone point at; on a mismatch out is
    // left as it was.
    if (pose.skinColumns.size() < mesh.boneCount + 1) {
        return; // a pose of another skeleton: its matrices would not cover the bone ids
    }
    const SkinColumns* palette = pose.skinColumns.data();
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
