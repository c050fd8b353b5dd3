#pragma once

#include "tests/support/file_bytes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Builds .ogf files in the chunk shape the game's exporters write:
//   header chunk (id 1, 44 bytes)                      -> the 52-byte file header block
//   description chunk (id, L bytes)                    -> the integer at 52, L, the string
//   children chunk (id S1, size S2)
//     child 0 (id S3, size S4): one mesh
//     child 1 (id 1, size ...): an optional second mesh
//   whatever follows the children chunk                -> the block at P2 + S2
// Each mesh child holds its header chunk (id H0, size H1, 44 bytes starting with H2), its
// texture chunk (id 2, T bytes: name, zero, shader, zero), its vertices chunk (id 3: F, NV, the
// records) and its indices chunk (id 4: NI, the indices). Every field has a knob; a value left
// unset is the one the content implies.

constexpr std::uint32_t kOgfFormat60 = 0x12071980;
constexpr std::uint32_t kOgfFormat64 = 0x240E3300;

struct OgfVertex {
    float X = 0.0f;
    float Y = 0.0f;
    float Z = 0.0f;
    float U = 0.0f;
    float V = 0.0f; // as the file stores it
};

struct OgfMeshSpec {
    std::int32_t H0 = 1;      // header chunk id
    std::int32_t H1 = 44;     // header chunk size as written; the payload is 44 bytes whatever
    std::int32_t H2 = 0x0504; // the payload's first integer (version 4, model type 5)
    std::string TextureField = std::string("tex\\mesh\0models\\model\0", 22);
    std::optional<std::int32_t> T; // texture chunk size; unset: TextureField's length
    std::uint32_t Format = kOgfFormat64;
    std::vector<OgfVertex> Vertices; // written with Format's record layout (60 bytes if unknown)
    std::optional<std::int32_t> NV;  // unset: Vertices' count
    std::vector<std::uint16_t> Indices;
    std::optional<std::int32_t> NI;  // unset: Indices' count
    std::vector<std::uint8_t> Extra; // bytes after the indices chunk inside the child
};

struct OgfFileSpec {
    std::vector<std::uint8_t> Head; // the 52-byte file header block; empty: a header chunk
    std::int32_t DescriptionId = 0x12;
    std::vector<std::uint8_t> Description = std::vector<std::uint8_t>(40, 'd');
    std::optional<std::int32_t> L; // unset: Description's length
    // Bytes at the start of child 0, before its mesh (inside S4).
    std::size_t FirstMeshPadding = 0;
    // The children chunk id. Unset: 9 + FirstMeshPadding, since the first mesh lies S1 - 9
    // bytes past S4.
    std::optional<std::int32_t> S1;
    std::optional<std::int32_t> S2; // unset: the size of all children
    std::int32_t S3 = 0;            // child 0's id
    std::optional<std::int32_t> S4; // unset: child 0's size
    // Writes S2 = S4 + 8 although more children follow: the file then has one mesh.
    bool ChildrenEndAfterFirst = false;
    std::vector<OgfMeshSpec> Meshes;   // one per child
    std::vector<std::uint8_t> Trailer; // after the children chunk; empty: a small chunk
};

// A mesh with three vertices and one triangle in the given format, every value distinct.
OgfMeshSpec makeTriangleMesh(std::uint32_t format, const std::string& textureName);

// The bytes of the file.
std::vector<std::uint8_t> buildOgf(const OgfFileSpec& layout);
