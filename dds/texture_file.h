#pragma once

#include "common/read_status.h"
#include "io/safe_open.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Largest texture file read into memory.
constexpr std::size_t kMaxTextureFileSize = 256u * 1024u * 1024u;

// Reads the whole regular file at path into bytes. Anything else (a FIFO, a device, a folder)
// is refused before it is opened and again after, so a FIFO never blocks the caller. With
// followLinks false a symbolic link as the last component is refused too. Returns Ok (bytes
// written only then); NotFound ("not found": no such file or folder); Refused ("not a regular
// file", a link too when links are not followed); CannotOpen ("cannot be opened": refused by
// the system, e.g. no permission; "cannot be read"); TooLarge ("larger than 256 MiB", over
// kMaxTextureFileSize). Path is path.
ReadStatus readTextureFile(const std::string& path, bool followLinks,
                                std::vector<std::uint8_t>& bytes);

// A texture file opened as readTextureFile opens it (the same refusals), read piece by piece.
class TextureFileReader {
public:
    TextureFileReader() = default;
    ~TextureFileReader();
    TextureFileReader(const TextureFileReader&) = delete;
    TextureFileReader& operator=(const TextureFileReader&) = delete;

    ReadStatus open(const std::string& path, bool followLinks);
    // The file's size when it was opened.
    std::uint64_t size() const { return m_size; }
    // The next count bytes into into: how many came (fewer only at the end of the file), or -1
    // when reading failed.
    long long read(std::uint8_t* into, std::size_t count);

private:
    UntrustedFile m_file;
    std::uint64_t m_size = 0;
};

// Opens the file as readTextureFile does (the same refusals) and reads only its first
// min(size, headerSize) bytes into header; fileSize is its size. Both are only written on Ok.
ReadStatus readTextureHeader(const std::string& path, bool followLinks,
                                  std::vector<std::uint8_t>& header, std::uint64_t& fileSize,
                                  std::size_t headerSize);
