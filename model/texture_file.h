#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Largest texture file read into memory.
constexpr std::size_t kMaxTextureFileSize = 256u * 1024u * 1024u;

enum class TextureFileRead {
    Ok,
    CannotOpen, // missing, unreadable, a link where none is allowed, or not a regular file
    TooLarge,   // over kMaxTextureFileSize
    ReadError,
};

// Reads the whole regular file at path into bytes. Anything else (a FIFO, a device, a folder)
// is refused before it is opened and again after, so a FIFO never blocks the caller. With
// followLinks false a symbolic link as the last component is refused too. bytes is only
// written on Ok.
TextureFileRead readTextureFile(const std::string& path, bool followLinks,
                                std::vector<std::uint8_t>& bytes);

// Opens the file as readTextureFile does (the same refusals) and reads only its first
// min(size, headerSize) bytes into header; fileSize is its size. Both are only written on Ok.
TextureFileRead readTextureHeader(const std::string& path, bool followLinks,
                                  std::vector<std::uint8_t>& header, std::uint64_t& fileSize,
                                  std::size_t headerSize);
