/*
 * Copies bounded pieces out of a memory buffer and moves a checked read position over a source.
 * The integer read goes through the plain read, which alone asks the source for bytes.
 */
#include "io/byte_source.h"

#include <cstring>

std::size_t MemoryByteSource::readAt(std::uint64_t offset, void* out, std::size_t count) {
    if (offset >= m_size) {
        return 0;
    }
    // Cannot wrap, as offset is below m_size here: with 10 bytes, offset 8 and count 4, left is 2,
    // so 2 bytes are copied.
    const std::uint64_t left = m_size - offset;
    const std::size_t copied = left < count ? static_cast<std::size_t>(left) : count;
    std::memcpy(out, m_data + offset, copied);
    return copied;
}

bool ByteReader::seek(std::int64_t position) {
    if (position < 0 || static_cast<std::uint64_t>(position) > m_size) {
        return false;
    }
    m_position = static_cast<std::uint64_t>(position);
    return true;
}

bool ByteReader::skip(std::uint64_t count) {
    if (count > remaining()) {
        return false;
    }
    m_position += count;
    return true;
}

bool ByteReader::read(void* out, std::size_t count) {
    if (count > remaining()) {
        return false;
    }
    // An empty read succeeds without asking the source, even at the end.
    if (count == 0) {
        return true;
    }
    // A file can shrink while it is read, so the source may still come back short.
    if (m_source.readAt(m_position, out, count) != count) {
        return false;
    }
    m_position += count;
    return true;
}

bool ByteReader::readInt32(std::int32_t& value) {
    std::uint8_t bytes[4];
    if (!read(bytes, sizeof bytes)) {
        return false;
    }
    value = decodeInt32(bytes);
    return true;
}
