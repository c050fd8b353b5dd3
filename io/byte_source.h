#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "common/basics.h"

// Random-access bytes that the .ogf reader reads from: a file or a buffer in memory.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // The number of bytes the source holds.
    virtual std::uint64_t size() const = 0;
    // Copies up to count bytes starting at offset into out. Returns how many were copied: fewer
    // than count (maybe none) when the source ends first or cannot be read; never writes more.
    virtual std::size_t readAt(std::uint64_t offset, void* out, std::size_t count) = 0;
};

// A buffer in memory, not owned: it must outlive the source.
class MemoryByteSource : public ByteSource {
public:
    MemoryByteSource(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    std::uint64_t size() const override { return m_size; }
    std::size_t readAt(std::uint64_t offset, void* out, std::size_t count) override;

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
};

// A read position over a source, up to an end that is the source's size unless set nearer.
// Every read is all or nothing: a read that the bytes left before the end cannot satisfy copies
// nothing, returns false and leaves the position where it was.
class ByteReader {
public:
    explicit ByteReader(ByteSource& source)
        : m_source(source), m_sourceSize(source.size()), m_size(m_sourceSize) {}

    std::uint64_t position() const { return m_position; }
    std::uint64_t remaining() const { return m_position < m_size ? m_size - m_position : 0; }
    std::uint64_t end() const { return m_size; }
    std::uint64_t sourceSize() const { return m_sourceSize; }
    // Reads and seeks stop at end from now on; an end past the source's size is its size. The
    // position is not moved, and may lie past the new end (nothing is left to read then).
    void setEnd(std::uint64_t end) { m_size = end < m_sourceSize ? end : m_sourceSize; }

    // Moves to an absolute position. A negative position or one past the end is refused: false,
    // and the position is not changed. The end itself is a valid position with nothing left.
    bool seek(std::int64_t position);
    // Moves past count bytes; false (and no move) when fewer are left.
    bool skip(std::uint64_t count);
    // Reads exactly count bytes into out; false (and no move) when fewer are left or the source
    // delivers fewer.
    bool read(void* out, std::size_t count);
    // A little-endian 32-bit signed integer; false when fewer than 4 bytes are left.
    bool readInt32(std::int32_t& value);

private:
    ByteSource& m_source;
    std::uint64_t m_sourceSize;
    std::uint64_t m_size; // the end
    std::uint64_t m_position = 0;
};
