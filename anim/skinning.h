#pragma once

#include "anim/pose.h"
#include "anim/render_vertex.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The most bones one vertex may follow.
constexpr int kMaxSkinLinks = 4;

// One mesh ready to be skinned: its stored (bind-pose) positions and normals and, per vertex,
// `links` bone ids with the weight of each (the weights as the skinning uses them: for a 2-link
// record the stored float is bone 1's and bone 0 gets 1 - w, and so on).
struct SkinMesh {
    int links = 1; // 1 to 4
    std::size_t vertexCount = 0;
    std::vector<float> positions;       // 3 per vertex
    std::vector<float> normals;         // 3 per vertex, or empty
    std::vector<std::uint16_t> bones;   // links per vertex; boneCount means "no bone"
    std::vector<float> weights;         // links per vertex
    std::size_t boneCount = 0;          // the bones of the skeleton it was made for
};

// Makes a SkinMesh of vertexCount vertices. positions (3 a vertex) and normals (3 a vertex, or
// null) are copied; bones and weights hold `links` entries a vertex. A bone id past boneCount
// is made to name no bone (the vertex part of it stays where it is stored); warning, when given,
// says how many such ids there were.
SkinMesh makeSkinMesh(int links, std::size_t vertexCount, const float* positions,
                      const float* normals, const std::uint16_t* bones, const float* weights,
                      std::size_t boneCount, std::string* warning = nullptr);

// Makes a SkinMesh from the links as a vertex record stores them: `links` 32-bit bone ids a
// vertex and links - 1 stored weights a vertex (none for one link). The stored weights become
// the weights of every link: two links store bone 1's weight w (bone 0 gets 1 - w); three store
// w0 and w1 (bone 2 gets 1 - w0 - w1); four store w0, w1 and w2 (bone 3 gets the rest). Bone ids
// as for makeSkinMesh.
SkinMesh makeSkinMeshFromStored(int links, std::size_t vertexCount, const float* positions,
                                const float* normals, const std::uint32_t* bones,
                                const float* storedWeights, std::size_t boneCount,
                                std::string* warning = nullptr);

// Skins mesh with pose: out[i].X, Y, Z = Σ w_k · S_{b_k} · p_i, and, when mesh has normals and
// outNormals is not null, outNormals[3i..3i+2] = the rotated normal, normalised (a zero normal
// stays zero). U and V of out are not touched. out holds mesh.vertexCount records (outNormals
// three floats each). pose must be prepared for a skeleton of at least the bone count the mesh
// was made for. Allocates nothing.
void skinMesh(const SkinMesh& mesh, const Pose& pose, TRenderVertex* out, float* outNormals);
