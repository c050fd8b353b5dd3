#include "model/texture_loader.h"

#include "model/texture_decoder.h"

#include <GL/gl.h>
#include <GL/glu.h>

namespace {

// Makes a GL texture of the decoded image with GLU's mipmaps, linear filtering and repeat, and
// leaves it bound with GL_TEXTURE_2D enabled. Needs a current GL context.
std::uint32_t uploadTexture(const DecodedTexture& image) {
    const GLenum format = image.BytesPerPixel == 4 ? GL_RGBA : GL_RGB;
    GLuint name = 0;
    glGenTextures(1, &name);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLfloat(GL_LINEAR));
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLfloat(GL_LINEAR));
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GLfloat(GL_REPEAT));
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GLfloat(GL_REPEAT));
    // The rows are packed tightly; with GL's default 4-byte row alignment an RGB row whose length
    // is not a multiple of 4 would be read skewed and past the end of the image.
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gluBuild2DMipmaps(GL_TEXTURE_2D, GLint(format), image.Width, image.Height, format,
                      GL_UNSIGNED_BYTE, image.Pixels.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    return name;
}

int uploadResult(const TextureDecodeResult& result, std::uint32_t& texture) {
    if (result.Status != TextureStatus::Loaded) {
        return result.ErrorCode;
    }
    texture = uploadTexture(result.Image);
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
    return uploadResult(decodeTextureFile(path), texture);
}

void InitImageLibrary() {
    initTextureDecoder();
}

int DdsTextureProvider::loadMeshTexture(const std::string& folder, const std::string& fileName,
                                        std::uint32_t& texture) {
    return uploadResult(decodeMeshTexture(folder, fileName), texture);
}

void DdsTextureProvider::releaseTexture(std::uint32_t texture) {
    if (texture != 0)
        glDeleteTextures(1, &texture);
}
