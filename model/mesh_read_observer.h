#pragma once

#include <cstdint>
#include <string>

// Why the reader left out a block that passed the mesh test.
enum class MeshRefusal {
    CutShort,        // the file ends inside the block
    BadNameLength,   // the texture-name length is negative or longer than the file
    UnknownFormat,   // the vertex format is neither known value (the "ident" case)
    BadVertexCount,  // the vertex count is negative or more than the file holds
    BadIndexCount,   // the index count is negative or more than the file holds
    IndexOutOfRange, // an index names a vertex past the mesh's last (and its extra zero one)
};

// What the reader learnt of one mesh block that passed the mesh test.
struct MeshReadEvent {
    int Block = 1;             // 1 for the first mesh block of the file, 2 for the second
    std::int64_t Position = 0; // the block's absolute position in the file
    std::string TextureName;   // up to its first zero byte; empty when not read
    bool HaveFormat = false;   // whether Format was read
    std::uint32_t Format = 0;  // the vertex format identifier
    int Slot = -1;             // the entry of Materials it went into; -1 when refused
    MeshRefusal Refusal = MeshRefusal::CutShort; // only meaningful when refused
    std::int64_t Value = 0; // the offending count, length, format or index when refused
};

// Told by the .ogf reader about each mesh block that passes the mesh test, in the order they
// are read. Blocks that fail the test, or whose header block is cut short, are not told. A
// mesh that was accepted can still be dropped later by an unknown format in the next block
// (the model's MeshCount then says so).
class MeshReadObserver {
public:
    virtual ~MeshReadObserver() = default;
    virtual void meshAccepted(const MeshReadEvent& event) = 0;
    virtual void meshRefused(const MeshReadEvent& event) = 0;
};
