#pragma once

#include "common/basics.h"
#include "common/read_status.h"
#include "dds/dds_check.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

// Turns a texture file into pixels ready for upload, without GL. The image library is used here
// and nowhere else; none of its numbers or state leak out. The functions
// may run on several threads at once: the library has one current image, so its decodes take
// turns behind a lock of their own. The block layouts (DXT1 to
// DXT5) do not go through the library: dds_blocks.h decodes them into the bytes it gives, straight
// into the result, turned over and, when the texture is halved, brought down four rows at a time,
// so they are never held whole at their full size.

// Largest side a decoded texture keeps by default.
constexpr int kMaxTextureSide = 8192;

// How a texture fared, in one word: "loaded" (Ok), "missing" (NotFound: no such file or texture
// folder; CannotOpen: it cannot be opened or read), "refused" (Refused: the name could leave the
// folder, the match is not a regular file, the textures are over their budget; TooLarge: the
// file is over kMaxTextureFileSize) or "undecodable" (Malformed: read, but not a DDS the viewer
// takes: a bad header, an unsupported layout, cut short, or the image library failed on it).
const char* textureStatusWord(ReadStatus::Code status);

// Bytes that are not zeroed when the buffer is made: they are about to be read into.
using BlockBytes = RawVector<std::uint8_t>;

// Where one mip level of a texture kept as the file's blocks lies in DecodedTexture::Blocks.
struct StoredLevel {
    int Width = 0;
    int Height = 0;
    std::size_t Offset = 0; // from the start of Blocks
    std::size_t Size = 0;   // bytes: whole 4 x 4 blocks
};

struct DecodedTexture {
    int Width = 0;         // a power of two, at most the max side
    int Height = 0;        // a power of two, at most the max side
    int BytesPerPixel = 0; // 3 (RGB) or 4 (RGBA), 8 bits a channel
    // Height rows of Width * BytesPerPixel bytes, no padding, the file's bottom row first (the
    // order GL takes them in).
    std::vector<std::uint8_t> Pixels;
    // Filled only when the file's own blocks are handed on (TextureRequest::KeepBlocks), and
    // Pixels is then empty: Blocks holds the file's header and the levels it holds in full, each
    // level's blocks turned over (bottom row first, as GL takes them) and not decoded; Levels
    // says where each lies, level 0 first, and BlockFormat is DXT1, DXT3 or DXT5. Width and
    // Height are then level 0's and BytesPerPixel is 4 (what the blocks decode to).
    BlockBytes Blocks;
    std::vector<StoredLevel> Levels;
    DdsFormat BlockFormat = DdsFormat::Dxt1;
    // Set when the levels went to the request's Sink as they were read: Levels and BlockFormat
    // say what went, and Blocks stays empty.
    bool SentToSink = false;
    bool keptAsBlocks() const { return !Levels.empty(); }
};

// Takes a texture kept as its blocks piece by piece while its file is read, so that the levels
// are never held whole (TextureRequest::Sink). The calls come in this order: begin once, after
// every check of the header against the file and before the levels are read; then rows for every
// piece, level 0 first and each level's pieces in the file's order; abandon only when a read
// stops part way, after which nothing more comes.
class BlockSink {
public:
    virtual ~BlockSink() = default;
    // The format and the levels that will come (each level's Offset is where it would lie in
    // DecodedTexture::Blocks). False refuses the texture: nothing is read, and the result is
    // Refused with reason.
    virtual bool begin(DdsFormat format, const std::vector<StoredLevel>& levels,
                       std::string& reason) = 0;
    // Whole rows of blocks of one level, turned over: the level's pixel rows from firstRow up
    // (counted from the bottom row, as GL counts them), rowCount of them, in size bytes.
    virtual void rows(std::size_t level, int firstRow, int rowCount, const std::uint8_t* blocks,
                      std::size_t size) = 0;
    // The file could not be read to its end: what rows gave is to be dropped.
    virtual void abandon() = 0;
};

// What the caller wants of a texture file.
struct TextureRequest {
    int MaxSide = kMaxTextureSide; // the largest side of the texture that is drawn
    // Only the header's checks against the file's size: the file's first bytes are read, nothing
    // is decoded, and a Loaded result holds no image (its warnings are those a decode would give).
    bool HeaderOnly = false;
    // DXT1, DXT3 and DXT5 files whose sides are powers of two, each at most MaxSide and
    // BlockMaxSide, are handed on as their own blocks (DecodedTexture::Levels) when they hold
    // their whole mip chain, or, with CapChain, any part of it from level 0.
    bool KeepBlocks = false;
    bool CapChain = false;  // the caller can draw from a chain cut short (it caps the levels)
    int BlockMaxSide = 0;   // 0: no bound past MaxSide
    // With KeepBlocks: a file kept as its blocks goes here piece by piece as it is read instead of
    // into DecodedTexture::Blocks (DecodedTexture::SentToSink). Null: the blocks are kept whole.
    BlockSink* Sink = nullptr;
};

// A texture file read and decoded: the status (textureStatusWord), why it is not Ok for a person
// ("not found", "file ends inside ..."), the file read or the one looked for (empty for
// decodeDdsBytes), and the warnings of what was changed on the way (e.g. a texture scaled down).
struct TextureDecodeResult : ReadStatus {
    TextureDecodeResult() { Status = NotFound; }
    DecodedTexture Image; // filled only when Ok
};

// Decodes a whole .dds file held in memory; file is consumed (freed once the image library has
// read it, so it does not stay alive beside the decoded image).
//
// What comes out: the first level only, widened to 8-bit RGB or RGBA (the 16-bit layouts to the
// full 0..255 range, 8-bit luminance copied to R, G and B, DXT2/DXT4 colour divided by its
// alpha); turned upside down; and, when a side is not a power of two, scaled to the nearest ones
// (texture_scale.h), as gluBuild2DMipmaps would. When a side is then above maxSide (below 1
// counts as 1), both sides are halved until neither is, and a warning says so.
TextureDecodeResult decodeDdsBytes(std::vector<std::uint8_t> file, int maxSide = kMaxTextureSide);
// The same as the request asks: blocks kept as they are where it allows. With HeaderOnly the
// file is only checked.
TextureDecodeResult decodeDdsBytes(std::vector<std::uint8_t> file, const TextureRequest& request);

// Reads the file at path (links followed) and decodes it as decodeDdsBytes does.
TextureDecodeResult decodeTextureFile(const std::string& path, int maxSide = kMaxTextureSide);
// The same as the request asks; with HeaderOnly only the file's header is read.
TextureDecodeResult decodeTextureFile(const std::string& path, const TextureRequest& request);

// Starts the image library. The decode functions do it themselves on first use; calling it
// again does nothing.
void initTextureDecoder();
