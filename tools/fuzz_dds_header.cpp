// libFuzzer target for the .dds header check and the decode behind it. Whatever the bytes, the
// check must stay inside them, leave a refused file untouched, say why it refuses, and accept its
// own rewritten header unchanged; the check of the header alone must agree with it; an accepted
// file must decode to the power-of-two size and the depth it promised, a file kept as its blocks
// must give levels inside the file, the same levels when they go to a sink piece by piece (every
// piece inside its level), and a failed decode must say why.

#include "dds/dds_blocks.h"
#include "dds/dds_check.h"
#include "dds/texture_decoder.h"
#include "dds/texture_scale.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A small largest side keeps the scaled-down path busy without large images.
constexpr int kFuzzMaxSide = 64;

int expectedSide(std::uint32_t side, std::uint32_t other) {
    int mine = powerOfTwoSide(int(side));
    int theirs = powerOfTwoSide(int(other));
    while (mine > kFuzzMaxSide || theirs > kFuzzMaxSide) {
        mine = std::max(1, mine / 2);
        theirs = std::max(1, theirs / 2);
    }
    return mine;
}

// Puts the pieces it is given where GL would, trapping on any piece outside its level.
struct AssemblingSink : BlockSink {
    DdsFormat format = DdsFormat::Dxt1;
    std::vector<StoredLevel> levels;
    std::vector<std::vector<std::uint8_t>> assembled;
    bool begin(DdsFormat f, const std::vector<StoredLevel>& l, std::string&) override {
        format = f;
        levels = l;
        for (const StoredLevel& level : l)
            assembled.emplace_back(level.Size, std::uint8_t(0));
        return true;
    }
    void rows(std::size_t level, int firstRow, int rowCount, const std::uint8_t* blocks,
              std::size_t size) override {
        if (level >= levels.size() || firstRow < 0 || rowCount < 1 || firstRow % 4 != 0 ||
            firstRow + rowCount > levels[level].Height ||
            size != blockLevelBytes(format, levels[level].Width, rowCount)) {
            __builtin_trap();
        }
        const std::size_t at =
            std::size_t(firstRow / 4) * blockLevelBytes(format, levels[level].Width, 1);
        if (at + size > assembled[level].size()) {
            __builtin_trap();
        }
        std::memcpy(assembled[level].data() + at, blocks, size);
    }
    void abandon() override { __builtin_trap(); } // bytes in memory cannot run short
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> original(data, data + size);
    std::vector<std::uint8_t> file = original;
    DdsImageInfo info;
    const DdsCheck check = checkDdsFile(file.data(), file.size(), info);
    if (check != DdsCheck::Ok) {
        if (file != original || describeDdsRefusal(original.data(), original.size()).empty()) {
            __builtin_trap();
        }
    } else {
        std::vector<std::uint8_t> again = file;
        DdsImageInfo second;
        if (checkDdsFile(again.data(), again.size(), second) != DdsCheck::Ok || again != file ||
            second.width != info.width || second.height != info.height ||
            second.bytesPerPixel != info.bytesPerPixel || second.mipLevels != info.mipLevels ||
            second.format != info.format || info.mipLevels == 0 ||
            !describeDdsRefusal(original.data(), original.size()).empty()) {
            __builtin_trap();
        }
    }

    DdsImageInfo fromHeader;
    std::string reason;
    const DdsCheck headerCheck =
        checkDdsHeader(original.data(), original.size(), fromHeader, &reason);
    if (headerCheck != check ||
        (check == DdsCheck::Ok &&
         (fromHeader.width != info.width || fromHeader.height != info.height ||
          fromHeader.mipLevels != info.mipLevels || fromHeader.format != info.format)) ||
        (check != DdsCheck::Ok && reason != describeDdsRefusal(original.data(), original.size()))) {
        __builtin_trap();
    }

    TextureRequest keep;
    keep.MaxSide = kFuzzMaxSide;
    keep.KeepBlocks = true;
    keep.CapChain = (size & 1) != 0;
    const TextureDecodeResult kept = decodeDdsBytes(original, keep);
    if (kept.Image.keptAsBlocks()) {
        std::size_t end = kDdsHeaderSize;
        for (const StoredLevel& level : kept.Image.Levels) {
            if (level.Offset != end || level.Size == 0 || level.Width < 1 || level.Height < 1) {
                __builtin_trap();
            }
            end += level.Size;
        }
        if (check != DdsCheck::Ok || end > original.size() || kept.Image.Blocks.size() != end ||
            !kept.Image.Pixels.empty()) {
            __builtin_trap();
        }
        AssemblingSink sink;
        TextureRequest streamed = keep;
        streamed.Sink = &sink;
        const TextureDecodeResult sent = decodeDdsBytes(original, streamed);
        if (sent.Status != ReadStatus::Ok || !sent.Image.SentToSink ||
            sink.levels.size() != kept.Image.Levels.size()) {
            __builtin_trap();
        }
        for (std::size_t level = 0; level < sink.levels.size(); ++level) {
            const StoredLevel& at = kept.Image.Levels[level];
            if (std::memcmp(sink.assembled[level].data(), kept.Image.Blocks.data() + at.Offset,
                            at.Size) != 0) {
                __builtin_trap();
            }
        }
    }

    const TextureDecodeResult result = decodeDdsBytes(original, kFuzzMaxSide);
    if (result.Status != ReadStatus::Ok) {
        if (result.Reason.empty() || !result.Image.Pixels.empty()) {
            __builtin_trap();
        }
        return 0;
    }
    // The library may still refuse a checked file, but never decode one the check refused.
    const DecodedTexture& image = result.Image;
    if (check != DdsCheck::Ok || image.Width != expectedSide(info.width, info.height) ||
        image.Height != expectedSide(info.height, info.width) ||
        image.BytesPerPixel != info.bytesPerPixel ||
        image.Pixels.size() != std::size_t(image.Width) * std::size_t(image.Height) *
                                   std::size_t(image.BytesPerPixel)) {
        __builtin_trap();
    }
    return 0;
}
