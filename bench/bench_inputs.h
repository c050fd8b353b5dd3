#pragma once

#include "scene/texture_provider.h"
#include "platform/message_sink.h"

#include <cstdint>
#include <string>

class GlContext;

constexpr int kBenchGridSide = 500; // each mesh is a grid of 500 x 500 = 250,000 vertices
constexpr int kBenchTextureSide = 2048;
constexpr int kBenchViewSide = 601; // the render panel's size in a newly started window

// A two-mesh .ogf of 2 x 250,000 vertices, one mesh in each vertex format, written once into a
// temporary folder (removed at exit) on the first call. Its 16-bit indices reach the first
// 65,500 vertices of each mesh, all within range. Empty when the file could not be written.
const std::string& largeModelPath();

// The grid the camera's fit is measured on: two sheets of 255 x 255 vertices side by side
// (130,050 vertices, 258,064 triangles), written once into the folder MOXTREL_BENCH_INPUTS names
// (kept, for running `moxtrel --render --fit` on it by hand) or else into the temporary folder.
constexpr int kFitGridSide = 255;
const std::string& fitGridModelPath();

// A 2048 x 2048 DXT5 .dds with its full mip chain, as the game ships its textures, written once
// like largeModelPath. Empty when it could not be written.
const std::string& largeTexturePath();
// The same as a 2048 x 2048 DXT1 with its full mip chain (2.8 MB).
const std::string& largeDxt1TexturePath();

// A model of two small square meshes, each under a texture of its own, with its texture folder,
// for the memory figures of a whole process (moxtrel --render). Written once, on the first call,
// into the folder that MOXTREL_BENCH_INPUTS names (kept, so the same command can be run by
// hand) or else into the temporary folder; empty paths when it could not be written.
struct TexturedModelInput {
    std::string Model;             // the .ogf
    std::string TextureFolder;     // what --textures takes
    std::int64_t DecodedBytes = 0; // the textures' pixels as the decoder hands them on
    std::int64_t FileBytes = 0;    // the textures' .dds files
};
// Both meshes under 4096 x 4096 DXT5 textures with their mip chains (21 MB files).
const TexturedModelInput& twoTextureModel();
// One mesh under a 16384 x 16384 DXT1 texture with its mip chain (171 MB), the other under a
// texture that is not there; the large one is brought down to 8192 x 8192 when decoded.
const TexturedModelInput& hugeTextureModel();
// 20 meshes, each under its own 2048 x 2048 DXT1 texture with its full mip chain (53 MB of .dds).
const TexturedModelInput& twentyTextureModel();
// One mesh under a texture over the largest side whose sides are not powers of two, level 0 only:
// 13000 x 13000 DXT1 (blocks) or 12000 x 11000 A4R4G4B4 (84 MB / 252 MB).
const TexturedModelInput& hugeOddTextureModel(bool blocks);

// The one offscreen GL context of the benchmarks (601 x 601), current, with DevIL initialised
// and the fixed render state of a newly started viewer. Null when no context could be had; error
// then says why.
GlContext* benchContext(std::string& error);

// Every texture request fails, so a load measures the .ogf reading alone.
class NoTextures : public TextureProvider {
public:
    void setRoot(const std::string&) override {}
    std::uint32_t meshTexture(const std::string&) override { return 0; }
};

class DroppedMessages : public MessageSink {
public:
    void showError(const UserMessage&) override {}
    void showPlain(const std::string&, const std::string&) override {}
};
