#pragma once

#include <cstdint>
#include <string>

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
    int Slot = -1;             // the entry of Materials it went into; -1 when refused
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

// Told, through replayOgfReports (ogf/ogf_parse.h), about each mesh block that passes the mesh test, in the order they
// are read. Blocks that fail the test, or whose header block is cut short, are not told; a group
// is not told, its meshes are. A mesh that was accepted can still be dropped later by an unknown
// format in the second block (the model's MeshCount then says so). A warning about a mesh comes
// before that mesh's meshAccepted.
class MeshReadObserver {
public:
    virtual ~MeshReadObserver() = default;
    virtual void meshAccepted(const MeshReadEvent& event) = 0;
    virtual void meshRefused(const MeshReadEvent& event) = 0;
    virtual void readWarning(const MeshReadWarning& warning) { (void)warning; }
};
