// libFuzzer target for the .dds header check and the decode behind it. Whatever the bytes, the
// check must stay inside them, leave a refused file untouched, and accept its own rewritten
// header unchanged; an accepted file must decode to exactly the size and depth it promised.

#include "model/dds_check.h"
#include "model/dds_image.h"

#include <IL/il.h>

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool initialised = (ilInit(), true);
    (void)initialised;

    const std::vector<std::uint8_t> original(data, data + size);
    std::vector<std::uint8_t> file = original;
    DdsImageInfo info;
    const DdsCheck check = checkDdsFile(file.data(), file.size(), info);
    if (check != DdsCheck::Ok) {
        if (file != original) {
            __builtin_trap();
        }
    } else {
        std::vector<std::uint8_t> again = file;
        DdsImageInfo second;
        if (checkDdsFile(again.data(), again.size(), second) != DdsCheck::Ok || again != file ||
            second.width != info.width || second.height != info.height ||
            second.bytesPerPixel != info.bytesPerPixel || second.mipLevels != info.mipLevels ||
            info.mipLevels == 0) {
            __builtin_trap();
        }
    }

    std::vector<std::uint8_t> decoded = original;
    const int result = loadDdsImage(decoded);
    // The library may still refuse a checked file, but never accept one the check refused.
    if (result == 0 && check != DdsCheck::Ok) {
        __builtin_trap();
    }
    if (result == 0 && (ilGetInteger(IL_IMAGE_WIDTH) != ILint(info.width) ||
                        ilGetInteger(IL_IMAGE_HEIGHT) != ILint(info.height) ||
                        ilGetInteger(IL_IMAGE_BYTES_PER_PIXEL) != info.bytesPerPixel)) {
        __builtin_trap();
    }
    return 0;
}
