#pragma once

// The .ogf reader's result as plain data: what the file holds, with no texture looked up, no
// message shown and no GL array made. The front ends bind it afterwards: render/ builds its GL
// arrays from the meshes, the texture set looks each texture name up, and the reports become
// the "ident" box or lines on standard error.

#include "common/basics.h"
#include "common/read_status.h"
#include "io/chunk_cursor.h"

#include <cstddef>
#include <cstdint>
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

// Why the reader left out a block that passed the mesh test.
enum class MeshRefusal {
    CutShort,        // the file (or, inside a group or past the second child, the block) ends
                     // inside the block
    BadNameLength,   // the texture-name length is negative or longer than the file
    UnknownFormat,   // the vertex format is none the reader takes (the "ident" case)
    BadVertexCount,  // the vertex count is negative or more than the file holds
    BadIndexCount,   // the index count is negative or more than the file holds
    IndexOutOfRange, // an index names a vertex past the mesh's last (and its extra zero one)
    TooLarge,        // the mesh's arrays would pass kMaxOgfMeshBytes, or the model's
                     // kMaxOgfModelBytes; Value is the vertex or index count
    OutOfMemory,     // the memory for the mesh's arrays could not be had
};

// What the reader learnt of one mesh block that passed the mesh test.
struct MeshReadEvent {
    // The block's number in the order the reader looks at blocks, from 1, groups and blocks
    // failing the mesh test counted: 1 for the first mesh block of the file, 2 for the second
    // unless the first is a group.
    int Block = 1;
    std::int64_t Position = 0; // the block's absolute position in the file
    std::string TextureName;   // up to its first zero byte; empty when not read
    bool HaveName = false;     // whether TextureName was read (its texture is then asked for)
    bool HaveFormat = false;   // whether Format was read
    std::uint32_t Format = 0;  // the vertex format identifier
    int Slot = -1;             // the entry of OgfModelData::Meshes it went into; -1 when refused
    MeshRefusal Refusal = MeshRefusal::CutShort; // only meaningful when refused
    std::int64_t Value = 0; // the offending count, length, format or index when refused
};

// What the reader could not take as the file says, though it read on.
enum class ReadWarningKind {
    // A progressive mesh's finest slide window ends past its index block (Value: where it ends,
    // counted in indices; Limit: the stored index count). The whole index block is drawn.
    SlideWindowOutside,
    // A progressive mesh's slide-window chunk is cut short or claims more windows than it holds
    // (Value: the window count it claims, -1 when not read). The whole index block is drawn.
    SlideWindowBroken,
    // The file holds more than kMaxOgfMeshBlocks blocks (Limit). The rest are not read.
    TooManyBlocks,
    // Groups are nested deeper than kMaxOgfGroupDepth (Limit). The children of the group at
    // Position are not read. Told once per file.
    TooDeep,
};

struct MeshReadWarning {
    ReadWarningKind Kind = ReadWarningKind::SlideWindowOutside;
    int Block = 0;             // the block concerned, numbered as in MeshReadEvent
    std::int64_t Position = 0; // its absolute position in the file
    std::int64_t Value = 0;
    std::int64_t Limit = 0;
};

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

// One thing the reader met, in the order it met them: each mesh block that passes the mesh test,
// accepted or refused, and each warning. Blocks that fail the test, or whose header block is cut
// short, are not reported; a group is not, its meshes are. A warning about a mesh comes before
// that mesh's own report. A mesh that was accepted can still be dropped later by an unknown
// format in the second block of the file head (the model then holds fewer meshes).
struct OgfReport {
    enum class Kind { Accepted, Refused, Warning };
    Kind What = Kind::Accepted;
    MeshReadEvent Mesh;        // Accepted, Refused
    MeshReadWarning Warning;   // Warning
};

// The top-level chunks a skeletal model carries (the first chunk of each id at the top level),
// kept whole so that its bones and motions are read without the file: Bytes holds each chunk
// found, its 8-byte header and then its body, one after another, and each Chunk gives where its
// body lies in Bytes. A chunk is absent when the file has none (or there was no memory to keep it).
struct OgfSkeletalChunks {
    std::vector<std::uint8_t> Bytes;
    std::optional<Chunk> BoneNames;    // 13
    std::optional<Chunk> Motions;      // 14
    std::optional<Chunk> MotionParams; // 15
    std::optional<Chunk> IkData;       // 16
    std::optional<Chunk> MotionRefs;   // 19: one string, a comma-separated list
    std::optional<Chunk> MotionRefs2;  // 24: a count, then that many strings
};

// A model file read: Ok (it may still have given no mesh), NotFound (no file of that name:
// nothing read) or CannotOpen (it exists but could not be opened for reading; Reason says why, in
// the system's words). Path is the file named. The finer detail is in Reports.
struct OgfModelData : ReadStatus {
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
// file head locates empties the model. Status is Ok. The source is read here and never again.
OgfModelData parseOgf(ByteSource& source);
// Opens fileName, reads it as parseOgf does and closes it; NotFound or CannotOpen (with Reason)
// when it cannot be opened. Path is fileName either way.
OgfModelData parseOgfFile(const std::string& fileName);

// Whether source starts with a header chunk (id 1, compressed bit ignored) whose body begins with
// the format version 4.
bool hasOgfModelHeader(ByteSource& source);

// The report in words, for a person: a refused mesh ("mesh block 3 at offset 120 refused: the
// file ends inside it") or a warning; empty for an accepted mesh and for a mesh refused for an
// unknown vertex format, which is told as "ident" (ogfFormatIdents).
std::string ogfReportText(const OgfReport& report);
// The "ident" messages of the model: the decimal value of each unknown vertex format that made a
// mesh be refused, in the order met, each once, at most kMaxOgfFormatMessages of them (a file of
// many broken meshes must not bury the user in messages).
struct OgfFormatIdent {
    std::size_t Report = 0; // the entry of Reports that brought it
    std::string Text;       // e.g. "305419896"
};
std::vector<OgfFormatIdent> ogfFormatIdents(const OgfModelData& model);
