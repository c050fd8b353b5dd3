/*
 * Loads a chunk's body into a vector and gives SpanReader its two string reads, which look ahead
 * for the terminator and move m_at only once it is found.
 */
#include "anim/span_reader.h"

#include <cstring>

std::vector<std::uint8_t> readChunkBody(ByteSource& source, const Chunk& chunk) {
    // The offset is compared with a difference, since the sum of offset and size could overflow.
    std::vector<std::uint8_t> bytes;
    // The cursor only hands out chunks that lie inside the source, so the size is backed.
    if (chunk.bodySize > source.size() || chunk.bodyOffset > source.size() - chunk.bodySize) {
        return bytes;
    }
    bytes.resize(static_cast<std::size_t>(chunk.bodySize));
    if (!bytes.empty() &&
        source.readAt(chunk.bodyOffset, bytes.data(), bytes.size()) != bytes.size()) {
        bytes.clear();
    }
    return bytes;
}

bool SpanReader::stringZ(std::string& value) {
    const void* zero = std::memchr(m_data + m_at, 0, remaining());
    if (!zero) {
        return false;
    }
    const auto length = static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - here());
    value.assign(reinterpret_cast<const char*>(here()), length);
    m_at += length + 1;
    return true;
}

bool SpanReader::stringLine(std::string& value) {
    std::size_t end = m_at;
    while (end < m_size && m_data[end] != '\r' && m_data[end] != '\n') {
        ++end;
    }
    if (end == m_size) {
        return false;
    }
    value.assign(reinterpret_cast<const char*>(here()), end - m_at);
    // A run of line ends counts as one, so blank lines vanish: "ab\r\n\r\ncd" read from 0 gives
    // "ab" and leaves m_at at 6, on the c.
    while (end < m_size && (m_data[end] == '\r' || m_data[end] == '\n')) {
        ++end;
    }
    m_at = end;
    return true;
}
