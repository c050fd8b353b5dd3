#include "model/texture_loader.h"

#include "model/dds_image.h"
#include "model/texture_file.h"
#include "model/texture_path.h"
#include "model/texture_scale.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <IL/il.h>
#include <IL/ilu.h>

#include <vector>

namespace {

int readError(TextureFileRead read) {
    switch (read) {
    case TextureFileRead::Ok:
        return IL_NO_ERROR;
    case TextureFileRead::CannotOpen:
        return IL_COULD_NOT_OPEN_FILE;
    case TextureFileRead::TooLarge:
        return IL_ILLEGAL_FILE_VALUE;
    case TextureFileRead::ReadError:
        return IL_FILE_READ_ERROR;
    }
    return IL_COULD_NOT_OPEN_FILE;
}

// Everything after the file is in memory: decode, flip, upload.
int loadTextureFromBytes(std::vector<std::uint8_t>& file, std::uint32_t& texture) {
    const int error = loadDdsImage(file);
    if (error != IL_NO_ERROR) {
        return error;
    }

    iluFlipImage();
    const ILint width = ilGetInteger(IL_IMAGE_WIDTH);
    const ILint height = ilGetInteger(IL_IMAGE_HEIGHT);
    const ILint bytesPerPixel = ilGetInteger(IL_IMAGE_BYTES_PER_PIXEL);
    // loadDdsImage lets through 3 and 4 bytes per pixel only.
    const GLenum format = bytesPerPixel == 4 ? GL_RGBA : GL_RGB;

    GLuint name = 0;
    glGenTextures(1, &name);
    texture = name;
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLfloat(GL_LINEAR));
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLfloat(GL_LINEAR));
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GLfloat(GL_REPEAT));
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GLfloat(GL_REPEAT));
    const ILubyte* data = ilGetData();
    GLsizei uploadWidth = width;
    GLsizei uploadHeight = height;
    std::vector<std::uint8_t> scaled;
    if (powerOfTwoSide(width) != width || powerOfTwoSide(height) != height) {
        uploadWidth = powerOfTwoSide(width);
        uploadHeight = powerOfTwoSide(height);
        scaled = scaleImage(data, width, height, bytesPerPixel, uploadWidth, uploadHeight);
        data = scaled.data();
    }
    // DevIL packs rows tightly; with GL's default 4-byte row alignment an RGB row whose length
    // is not a multiple of 4 would be read skewed and past the end of the image.
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gluBuild2DMipmaps(GL_TEXTURE_2D, GLint(format), uploadWidth, uploadHeight, format,
                      GL_UNSIGNED_BYTE, data);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    return 0;
}

} // namespace

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) {
        return name;
    }
    if (folder.back() == '\\') {
        return folder + name;
    }
    return folder + '\\' + name;
}

int LoadTexture(const std::string& path, std::uint32_t& texture) {
    std::vector<std::uint8_t> file;
    const TextureFileRead read = readTextureFile(path, true, file);
    if (read != TextureFileRead::Ok) {
        return readError(read);
    }
    return loadTextureFromBytes(file, texture);
}

void InitImageLibrary() {
    ilInit();
    iluInit();
}

int DdsTextureProvider::loadMeshTexture(const std::string& folder, const std::string& fileName,
                                        std::uint32_t& texture) {
    std::string path;
    if (resolveTexturePath(folder, fileName, path) != TexturePathResult::Found) {
        return IL_COULD_NOT_OPEN_FILE;
    }
    // The resolved path holds no links; refusing one now catches a swap since the check.
    std::vector<std::uint8_t> file;
    const TextureFileRead read = readTextureFile(path, false, file);
    if (read != TextureFileRead::Ok) {
        return readError(read);
    }
    return loadTextureFromBytes(file, texture);
}
