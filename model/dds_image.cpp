#include "model/dds_image.h"

#include "model/dds_check.h"

#include <IL/il.h>

namespace {

void clearImageErrors() {
    // DevIL keeps a stack of errors; a stale one would be taken for this load's result.
    for (int guard = 0; guard < 64 && ilGetError() != IL_NO_ERROR; ++guard) {
    }
}

int errorFor(DdsCheck check) {
    switch (check) {
    case DdsCheck::Ok:
        return IL_NO_ERROR;
    case DdsCheck::BadHeader:
        return IL_INVALID_FILE_HEADER;
    case DdsCheck::Unsupported:
        return IL_FORMAT_NOT_SUPPORTED;
    case DdsCheck::Truncated:
        return IL_FILE_READ_ERROR;
    }
    return IL_INVALID_FILE_HEADER;
}

int lastErrorOr(int fallback) {
    const ILenum error = ilGetError();
    return error != IL_NO_ERROR ? int(error) : fallback;
}

} // namespace

int loadDdsImage(std::vector<std::uint8_t>& file) {
    clearImageErrors();
    DdsImageInfo info;
    const DdsCheck check = checkDdsFile(file.data(), file.size(), info);
    if (check != DdsCheck::Ok) {
        return errorFor(check);
    }

    const ILboolean loaded = ilLoadL(IL_DDS, file.data(), ILuint(file.size()));
    const ILenum error = ilGetError();
    if (error != IL_NO_ERROR) {
        return int(error);
    }
    if (!loaded) {
        return IL_ILLEGAL_FILE_VALUE;
    }

    if (ilGetInteger(IL_IMAGE_WIDTH) != ILint(info.width) ||
        ilGetInteger(IL_IMAGE_HEIGHT) != ILint(info.height) ||
        ilGetInteger(IL_IMAGE_BYTES_PER_PIXEL) != info.bytesPerPixel ||
        ilGetInteger(IL_IMAGE_TYPE) != IL_UNSIGNED_BYTE || ilGetData() == nullptr) {
        return IL_ILLEGAL_FILE_VALUE;
    }
    // The pixels go to GL as RGB(A); a reader that hands back blue first would swap the
    // colours on screen.
    const ILint format = ilGetInteger(IL_IMAGE_FORMAT);
    if (format == IL_BGR || format == IL_BGRA) {
        if (!ilConvertImage(format == IL_BGR ? IL_RGB : IL_RGBA, IL_UNSIGNED_BYTE)) {
            return lastErrorOr(IL_ILLEGAL_FILE_VALUE);
        }
    } else if (format != IL_RGB && format != IL_RGBA) {
        return IL_ILLEGAL_FILE_VALUE;
    }
    if (ilGetInteger(IL_IMAGE_BYTES_PER_PIXEL) != info.bytesPerPixel) {
        return IL_ILLEGAL_FILE_VALUE;
    }
    return IL_NO_ERROR;
}
