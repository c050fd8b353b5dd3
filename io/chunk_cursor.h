#pragma once

#include "io/byte_source.h"

#include <cstdint>
#include <optional>

// One chunk of a chunk list: a 32-bit id, a 32-bit size and that many body bytes, little-endian.
struct Chunk {
    std::uint32_t id = 0;    // the stored id with bit 31 masked off
    bool compressed = false; // bit 31 of the stored id was set
    std::uint64_t bodyOffset = 0; // absolute position of the body in the source
    std::uint64_t bodySize = 0;
};

// The chunks laid one after another in [begin, end) of a source (an end past the source's size
// is its size). Every reader of chunk lists (.ogf, .omf) walks them with this. The walk never
// leaves the range: a header cut short, or a size that points past the end, ends it there
// (brokenOff() then says so). Each chunk takes at least 8 bytes, so a walk is bounded by the
// range (a caller walking untrusted bytes of a large file caps the chunks it looks at). The
// source must outlive the cursor; copies walk independently.
class ChunkCursor {
public:
    ChunkCursor(ByteSource& source, std::uint64_t begin, std::uint64_t end);
    explicit ChunkCursor(ByteSource& source); // the whole source

    // The next chunk: false at the end, or where a header is cut short or a size points past
    // the end (the walk stops there, and every later call returns false).
    bool next(Chunk& out);
    // The first chunk with that id (bit 31 ignored), walking from the start of the range,
    // whatever this cursor's own position.
    std::optional<Chunk> find(std::uint32_t id) const;
    // The chunks inside parent's body.
    ChunkCursor children(const Chunk& parent) const;
    // The walk ended at a bad header or size rather than cleanly at the end.
    bool brokenOff() const { return m_broken; }

    std::uint64_t begin() const { return m_begin; }
    std::uint64_t end() const { return m_end; }
    // Where the next chunk's header is looked for.
    std::uint64_t position() const { return m_at; }
    ByteSource& source() const { return *m_source; }

private:
    ByteSource* m_source;
    std::uint64_t m_begin;
    std::uint64_t m_end;
    std::uint64_t m_at;
    bool m_broken = false;
    bool m_done = false;
};
