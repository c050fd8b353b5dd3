#pragma once

#include "model/byte_source.h"

#include <cstdint>
#include <optional>

// One chunk of a chunk list: a 32-bit id and a 32-bit size, then that many bytes.
struct Chunk {
    std::uint32_t id = 0; // bit 31 (the compressed mark) masked off
    bool compressed = false;
    std::uint64_t bodyOffset = 0;
    std::uint64_t bodySize = 0;
};

// Walks the chunks of one byte range of a source, one after another. A chunk whose header is
// cut short or whose size runs past the range ends the walk (brokenOff() then says so).
class ChunkCursor {
public:
    ChunkCursor(ByteSource& source, std::uint64_t begin, std::uint64_t end);
    explicit ChunkCursor(ByteSource& source);

    // The next chunk: false at the end of the range or at a broken header or size.
    bool next(Chunk& out);
    // The first chunk with this id (bit 31 masked) from the start of the range.
    std::optional<Chunk> find(std::uint32_t id) const;
    // A cursor over the body of parent.
    ChunkCursor children(const Chunk& parent) const;
    // Whether the walk stopped at a chunk that does not fit.
    bool brokenOff() const { return m_broken; }

private:
    ByteSource* m_source;
    std::uint64_t m_begin;
    std::uint64_t m_end;
    std::uint64_t m_at;
    bool m_broken = false;
};
