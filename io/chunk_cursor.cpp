/*
 * Walks a list of chunks by jumping from header to header, without reading the bodies. Lookups and
 * descents into a body build new cursors over the same source, so the cursor they start from keeps
 * its place.
 */
#include "io/chunk_cursor.h"

namespace {
constexpr std::uint64_t kChunkHeaderSize = 8;
constexpr std::uint32_t kCompressedBit = 0x80000000u;
} // namespace

ChunkCursor::ChunkCursor(ByteSource& source, std::uint64_t begin, std::uint64_t end)
    : m_source(&source), m_begin(begin), m_end(end < source.size() ? end : source.size()),
      m_at(begin) {
    // A begin past the clamped end becomes an empty range; otherwise m_end - m_at could wrap.
    if (m_begin > m_end) {
        m_begin = m_end;
        m_at = m_end;
    }
}

ChunkCursor::ChunkCursor(ByteSource& source) : ChunkCursor(source, 0, source.size()) {}

bool ChunkCursor::next(Chunk& out) {
    if (m_done) {
        return false;
    }
    if (m_at >= m_end) {
        m_done = true;
        return false;
    }
    std::uint8_t header[kChunkHeaderSize];
    if (m_end - m_at < kChunkHeaderSize ||
        m_source->readAt(m_at, header, sizeof header) != sizeof header) {
        m_done = true;
        m_broken = true;
        return false;
    }
    const std::uint32_t id = decodeUint32(header);
    const std::uint64_t size = decodeUint32(header + 4);
    const std::uint64_t body = m_at + kChunkHeaderSize;
    // The header check keeps body at or below m_end, so the subtraction cannot wrap. With m_end
    // 100 and m_at 80, body is 88: a size of 12 fits, 13 breaks off the walk.
    if (size > m_end - body) {
        m_done = true;
        m_broken = true;
        return false;
    }
    out.id = id & ~kCompressedBit;
    out.compressed = (id & kCompressedBit) != 0;
    out.bodyOffset = body;
    out.bodySize = size;
    m_at = body + size;
    return true;
}

std::optional<Chunk> ChunkCursor::find(std::uint32_t id) const {
    ChunkCursor walk(*m_source, m_begin, m_end);
    const std::uint32_t wanted = id & ~kCompressedBit;
    Chunk chunk;
    while (walk.next(chunk)) {
        if (chunk.id == wanted) {
            return chunk;
        }
    }
    return std::nullopt;
}

// The offsets are absolute, so parent must come from this same source.
ChunkCursor ChunkCursor::children(const Chunk& parent) const {
    return ChunkCursor(*m_source, parent.bodyOffset, parent.bodyOffset + parent.bodySize);
}
