#pragma once

#include <cstdint>
#include <string>

// Folder and name joined by one backslash; none is added when the folder already ends in one.
// An empty folder gives the name alone.
std::string JoinPath(const std::string& folder, const std::string& name);

// Turns the .dds file at path into a GL texture with its mipmaps. Returns 0 and writes texture on
// success; otherwise a non-zero DevIL error code, no GL call made and texture not written. Needs
// DevIL initialised and a current GL context.
int LoadTexture(const std::string& path, std::uint32_t& texture);

// ilInit, then iluInit. Once at start-up.
void InitImageLibrary();

// The texture loader the viewer uses: maps the joined path onto the texture folder safely and
// loads it with LoadTexture.
class DdsTextureProvider {
public:
    // Returns 0 and writes texture on success; otherwise a non-zero code.
    int loadMeshTexture(const std::string& folder, const std::string& fileName,
                        std::uint32_t& texture);
};
