#pragma once

// The small helpers every reader shares: ASCII letter case folding, little-endian decoding of
// bytes already in memory, and a vector that does not zero what it makes room for.

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A-Z made a-z; every other byte as it is. The game compares its names this way.
inline char asciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The text with A-Z made a-z.
inline std::string lowerAscii(std::string text) {
    for (char& c : text)
        c = asciiLower(c);
    return text;
}

// Whether a and b are equal ignoring ASCII letter case.
inline bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    return true;
}

// Little-endian decoding of bytes already in memory, the same on any host. Inline, since the
// readers decode every vertex with them; compilers turn each into one load on such hosts.
inline std::uint32_t decodeUint32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

inline std::int32_t decodeInt32(const std::uint8_t* bytes) {
    const std::uint32_t bits = decodeUint32(bytes);
    std::int32_t value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

inline std::uint16_t decodeUint16(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

inline float decodeFloat(const std::uint8_t* bytes) {
    const std::uint32_t bits = decodeUint32(bytes);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// A vector allocator that leaves elements made without a value (resize, or a vector of n)
// uninitialised instead of zeroing them: for buffers that are written whole right after room is
// made for them, where a zero-fill first would only cost a pass over the memory.
template <typename T> struct UnzeroedAllocator : std::allocator<T> {
    template <typename U> struct rebind { using other = UnzeroedAllocator<U>; };
    UnzeroedAllocator() = default;
    template <typename U> UnzeroedAllocator(const UnzeroedAllocator<U>&) noexcept {}
    template <typename U> void construct(U* at) { ::new (static_cast<void*>(at)) U; }
    template <typename U, typename... Args> void construct(U* at, Args&&... args) {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
};

template <typename T> using RawVector = std::vector<T, UnzeroedAllocator<T>>;
