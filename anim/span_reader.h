#pragma once

#include "common/basics.h"
#include "io/byte_source.h"
#include "io/chunk_cursor.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A chunk body read into memory (empty when it cannot be read whole).
std::vector<std::uint8_t> readChunkBody(ByteSource& source, const Chunk& chunk);

// Reads little-endian fields from bytes in memory. Every read is all or nothing: one that the
// bytes left cannot satisfy returns false and moves nothing.
class SpanReader {
public:
    SpanReader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    explicit SpanReader(const std::vector<std::uint8_t>& bytes)
        : SpanReader(bytes.data(), bytes.size()) {}

    std::size_t remaining() const { return m_size - m_at; }
    std::size_t position() const { return m_at; }
    bool skip(std::size_t count) {
        if (count > remaining()) {
            return false;
        }
        m_at += count;
        return true;
    }
    bool u8(std::uint8_t& value) {
        if (remaining() < 1) {
            return false;
        }
        value = m_data[m_at++];
        return true;
    }
    bool u16(std::uint16_t& value) {
        if (remaining() < 2) {
            return false;
        }
        value = decodeUint16(m_data + m_at);
        m_at += 2;
        return true;
    }
    bool s16(std::int16_t& value) {
        std::uint16_t bits = 0;
        if (!u16(bits)) {
            return false;
        }
        value = static_cast<std::int16_t>(bits);
        return true;
    }
    bool u32(std::uint32_t& value) {
        if (remaining() < 4) {
            return false;
        }
        value = decodeUint32(m_data + m_at);
        m_at += 4;
        return true;
    }
    bool f32(float& value) {
        if (remaining() < 4) {
            return false;
        }
        value = decodeFloat(m_data + m_at);
        m_at += 4;
        return true;
    }
    // A zero-terminated string; false (nothing moved) when no zero byte is left.
    bool stringZ(std::string& value);
    // Bytes up to the first CR or LF, then every CR and LF that follows; false when none is left.
    bool stringLine(std::string& value);
    const std::uint8_t* here() const { return m_data + m_at; }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

