#pragma once

// The .ogf reader's result as plain data: what the file holds, with no texture looked up, no
// message shown and no GL array made. The front ends bind it afterwards: render/ builds its GL
// arrays from the meshes, the texture set looks each texture name up, and the reports become
// the "ident" box or lines on standard error.

#include "common/basics.h"
#include "ogf/chunk_cursor.h"
#include "ogf/mesh_read_observer.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// What one model may take from a file: past these the reader stops or refuses, and says so in
// its reports.
constexpr int kMaxOgfMeshBlocks = 4096;                 // blocks looked at, groups included
constexpr int kMaxOgfGroupDepth = 8;                    // groups inside groups below the top
constexpr std::uint64_t kMaxOgfMeshBytes = 1ull << 30;  // one mesh's arrays, read buffer included
constexpr std::uint64_t kMaxOgfModelBytes = 4ull << 30; // the arrays of all meshes kept
// "ident" messages one file gives: one for each distinct unknown vertex format, up to this many.
constexpr std::size_t kMaxOgfFormatMessages = 8;

// The size of one vertex record of a vertex format the reader takes, 0 for any other format.
// Skinned: 0x12071980 or 1 (60 bytes), 0x240E3300 or 2 (64), 0x481C6600 or 3 (70), 0x5A237F80
// or 4 (76). Static: a vertex-declaration code of position 0x002 and one texture-coordinate set
// 0x100, with any of normal 0x010, diffuse 0x040 and specular 0x080 (20 to 40 bytes).
std::size_t vertexRecordSize(std::uint32_t format);
// The bone links of each vertex of a vertex format: 1 to 4 for the skinned ones, 0 otherwise.
int vertexLinkCount(std::uint32_t format);

// One mesh as the file gives it. Vertex i's values are at [3i, 3i + 3) of Positions and Normals
// and [2i, 2i + 2) of Uvs; nothing is flipped.
struct OgfMesh {
    std::string TextureName; // the texture chunk's first string, up to its zero byte
    std::string ShaderName;  // its second string; empty when the chunk holds none
    std::uint32_t Format = 0; // the vertex format as the file stores it
    std::int32_t VertexCount = 0;
    RawVector<float> Positions; // X, Y, Z
    RawVector<float> Normals;   // X, Y, Z; empty when the format holds no normal
    RawVector<float> Uvs;       // U, V as stored (V grows downwards)
    // Skin links, LinkCount a vertex (0 for a static format): Bones holds the bone ids, Weights
    // the weights the record stores, LinkCount - 1 a vertex. One link: no weight (it is 1). Two
    // links: the stored weight is the second bone's (the first gets 1 - w). Three and four: the
    // weights of the first two or three bones (the last gets the rest).
    int LinkCount = 0;
    RawVector<std::uint32_t> Bones;
    RawVector<float> Weights;
    // The index block as the file stores it: StoredIndexCount entries.
    RawVector<std::uint16_t> Indices;
    std::int32_t StoredIndexCount = 0;
    // The indices drawn: [DrawnFirst, DrawnFirst + DrawnCount) of Indices; all of them unless a
    // progressive mesh's finest slide window names fewer.
    std::uint32_t DrawnFirst = 0;
    std::int32_t DrawnCount = 0;
    // The largest drawn index; 0 without indices. It is at most VertexCount: an index may name
    // the vertex one past the last, which the draw's arrays hold as a zero vertex.
    std::uint32_t IndexMax = 0;
};

// One thing the reader met, in the order it met them.
struct OgfReport {
    enum class Kind { Accepted, Refused, Warning };
    Kind What = Kind::Accepted;
    MeshReadEvent Mesh;        // Accepted, Refused
    MeshReadWarning Warning;   // Warning
};

// The top-level chunks a skeletal model carries, as byte ranges of the source (the first chunk
// of each id at the top level); absent when the file has none.
struct OgfSkeletalChunks {
    std::optional<Chunk> BoneNames;    // 13
    std::optional<Chunk> Motions;      // 14
    std::optional<Chunk> MotionParams; // 15
    std::optional<Chunk> IkData;       // 16
    std::optional<Chunk> MotionRefs;   // 19: one string, a comma-separated list
    std::optional<Chunk> MotionRefs2;  // 24: a count, then that many strings
};

enum class LoadStatus {
    Read,      // the file was read (it may still have given no mesh)
    NotFound,  // no file of that name: nothing read, the model stays empty
    CannotOpen // the file exists but could not be opened for reading
};

struct OgfModelData {
    LoadStatus Status = LoadStatus::Read;
    std::string Error; // why the file could not be opened, for the user
    // Read: whether the file starts with the header chunk of an .ogf model of version 4. The
    // reader reads any file along its layout all the same; this only tells the user what it is.
    bool ModelHeader = false;
    std::vector<OgfMesh> Meshes; // every mesh kept, in the order of the file
    // Every mesh block that passed the mesh test, accepted or refused, and every warning. An
    // accepted mesh's Slot is its entry of Meshes, unless a later report dropped it (then the
    // last accepted report of a slot is the one that stays).
    std::vector<OgfReport> Reports;
    OgfSkeletalChunks Skeleton;
};

// Reads the .ogf bytes of source. Bad bytes never fail the read nor throw: a mesh that is cut
// short, breaks a length or count limit, names a vertex past its last or needs more memory than
// kMaxOgfMeshBytes (or than there is) is left out (told in Reports), and the model then holds
// fewer meshes (none when the file head itself is cut short). A walk along children whose size
// points outside their parent ends there. An unknown vertex format in one of the two blocks the
// file head locates empties the model. Status is Read.
OgfModelData parseOgf(ByteSource& source);
// Opens fileName and reads it as parseOgf does; NotFound or CannotOpen (with Error) when it
// cannot be opened.
OgfModelData parseOgfFile(const std::string& fileName);

// Whether source starts with a header chunk (id 1, compressed bit ignored) whose body begins with
// the format version 4.
bool hasOgfModelHeader(ByteSource& source);

// Goes through the reports in order, as the reader met them: for each mesh block whose texture
// name was read, named(event) (the texture is asked for then); for an unknown vertex format,
// ident(text) with the format's decimal value, once for each value and for no more than
// kMaxOgfFormatMessages values; then the observer, when given, is told. Any callback may be
// empty.
void replayOgfReports(const OgfModelData& model, MeshReadObserver* observer,
                      const std::function<void(const MeshReadEvent&)>& named,
                      const std::function<void(const std::string&)>& ident);
