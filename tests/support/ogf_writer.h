#pragma once

#include "tests/support/file_bytes.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Builds .ogf files in the chunk shape the game's exporters write:
//   header chunk (id 1, 44 bytes)                      -> the 52-byte file header block
//   description chunk (id, L bytes)                    -> the integer at 52, L, the string
//   children chunk (id S1, size S2)
//     child 0 (id S3, size S4): one mesh
//     child k (id k, size ...): further meshes, as many as given
//   whatever follows the children chunk                -> the block at P2 + S2
// Each mesh child holds its header chunk (id H0, size H1, 44 bytes starting with H2), its
// texture chunk (id 2, T bytes: name, zero, shader, zero), its vertices chunk (id 3: F, NV, the
// records), its indices chunk (id 4: NI, the indices) and, for a progressive mesh, its
// slide-window chunk (id 6: four reserved integers, the window count, the windows). A group
// child holds its header chunk and a children chunk (id 9) of children k = 0, 1, ... in the same
// shape. Every field has a knob; a value left unset is the one the content implies.

constexpr std::uint32_t kOgfFormat60 = 0x12071980; // skinned, one link
constexpr std::uint32_t kOgfFormat64 = 0x240E3300; // two links
constexpr std::uint32_t kOgfFormat70 = 0x481C6600; // three links
constexpr std::uint32_t kOgfFormat76 = 0x5A237F80; // four links
constexpr std::uint32_t kOgfStaticFormat = 0x112;  // position, normal, one texture-coordinate set

// What the writer puts in every byte of a vertex record that holds no field it was given: a
// value no test expects, so a field read from the wrong offset shows.
constexpr float kOgfUnreadFloat = 777.0f;

struct OgfVertex {
    float X = 0.0f;
    float Y = 0.0f;
    float Z = 0.0f;
    float U = 0.0f;
    float V = 0.0f; // as the file stores it
    // Written where the format holds a normal.
    float NX = kOgfUnreadFloat;
    float NY = kOgfUnreadFloat;
    float NZ = kOgfUnreadFloat;
    // Written where a skinned format holds them, when given: the bone ids (a 32-bit one for one
    // link, else 16-bit ones) and the stored weights.
    std::vector<std::uint32_t> Bones = {};
    std::vector<float> Weights = {};
};

// The size of a record of format, and where its fields lie; formats the viewer does not take
// are written with the one-link layout. Normal is 0 when the format holds none.
struct OgfRecordLayout {
    std::size_t Size;
    std::size_t Position;
    std::size_t Normal;
    std::size_t Uv;
    std::size_t Bones = 0;   // skinned formats
    std::size_t Weights = 0; // two links or more
};
OgfRecordLayout ogfRecordLayout(std::uint32_t format);

struct OgfSlideWindow {
    std::uint32_t Offset = 0; // counted in indices
    std::uint16_t Triangles = 0;
    std::uint16_t Vertices = 0;
};

struct OgfMeshSpec {
    std::int32_t H0 = 1;      // header chunk id
    std::int32_t H1 = 44;     // header chunk size as written; the payload is 44 bytes whatever
    std::int32_t H2 = 0x0504; // the payload's first integer (version 4, model type 5)
    std::string TextureField = std::string("tex\\mesh\0models\\model\0", 22);
    std::optional<std::int32_t> T; // texture chunk size; unset: TextureField's length
    std::uint32_t Format = kOgfFormat64;
    std::vector<OgfVertex> Vertices; // written with Format's record layout
    std::optional<std::int32_t> NV;  // unset: Vertices' count
    std::vector<std::uint16_t> Indices;
    std::optional<std::int32_t> NI; // unset: Indices' count
    // A slide-window chunk follows the indices chunk when windows or a count are given.
    std::vector<OgfSlideWindow> SlideWindows;
    std::optional<std::uint32_t> SlideWindowCount; // unset: SlideWindows' count
    std::optional<std::int32_t> SlideWindowSize;   // the chunk's size; unset: its body's
    std::vector<std::uint8_t> Extra;               // bytes after the last chunk inside the child
    // Not empty: the child is a group of these instead of a mesh (the fields above other than
    // the header's are not written).
    std::vector<OgfMeshSpec> Children;
    // The size written in this child's chunk header (child 0 of the file uses S4 instead);
    // unset: its bytes.
    std::optional<std::int32_t> Size;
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
