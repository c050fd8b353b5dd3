#include "render/texture_upload.h"

#include "model/texture_decoder.h"
#include "model/texture_scale.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <new>
#include <vector>

namespace {

bool isPowerOfTwo(int side) {
    return side > 0 && (side & (side - 1)) == 0;
}

// Whether GL takes the image at its own size with every level, asked the way gluBuild2DMipmaps
// asks before it scales anything down: a proxy texture of level 1 at half the size.
bool fitsAsItIs(GLenum format, int width, int height) {
    glTexImage2D(GL_PROXY_TEXTURE_2D, 1, GLint(format), std::max(1, width / 2),
                 std::max(1, height / 2), 0, format, GL_UNSIGNED_BYTE, nullptr);
    GLint proxyWidth = 0;
    glGetTexLevelParameteriv(GL_PROXY_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &proxyWidth);
    return proxyWidth != 0;
}

// The whole mip chain of a power-of-two image that GL takes as it is, level 0 the image itself
// and every level below built from the one above (halveMipmapLevel, GLU's own arithmetic) in
// one buffer of level 1's size, each handed to GL as soon as it is made. False, with no GL
// call made, when that buffer cannot be had.
// Level 1 goes to GL before level 0. Mesa sizes a texture's storage from the first image it is
// given: level 0 first, under a filter without mipmaps, gets storage for that level alone, and
// level 1 then gets storage for the whole chain, so level 0 is held twice until the first frame
// that draws with it. Given level 1 first, Mesa makes the storage for the whole chain at once.
// The levels GL ends up with are the same either way.
bool uploadMipChain(const DecodedTexture& image, GLenum format) {
    int width = image.Width;
    int height = image.Height;
    if (width == 1 && height == 1) {
        glTexImage2D(GL_TEXTURE_2D, 0, GLint(format), 1, 1, 0, format, GL_UNSIGNED_BYTE,
                     image.Pixels.data());
        return true;
    }
    std::vector<std::uint8_t> level;
    try {
        level =
            newPixelBuffer(std::size_t(std::max(1, width / 2)) *
                           std::size_t(std::max(1, height / 2)) * std::size_t(image.BytesPerPixel));
    } catch (const std::bad_alloc&) {
        return false;
    }
    halveMipmapLevel(image.Pixels.data(), width, height, image.BytesPerPixel, level.data());
    glTexImage2D(GL_TEXTURE_2D, 1, GLint(format), std::max(1, width / 2), std::max(1, height / 2),
                 0, format, GL_UNSIGNED_BYTE, level.data());
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(format), width, height, 0, format, GL_UNSIGNED_BYTE,
                 image.Pixels.data());
    width = std::max(1, width / 2);
    height = std::max(1, height / 2);
    for (int index = 2; width > 1 || height > 1; ++index) {
        halveMipmapLevel(level.data(), width, height, image.BytesPerPixel, level.data());
        width = std::max(1, width / 2);
        height = std::max(1, height / 2);
        glTexImage2D(GL_TEXTURE_2D, index, GLint(format), width, height, 0, format,
                     GL_UNSIGNED_BYTE, level.data());
    }
    return true;
}

} // namespace

std::uint32_t uploadTexture(const DecodedTexture& image) {
    const GLenum format = image.BytesPerPixel == 4 ? GL_RGBA : GL_RGB;
    GLuint name = 0;
    glGenTextures(1, &name);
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
    // The decoder's images are powers of two with all their pixels; anything else, or a size GL
    // does not take, is left to GLU, which scales it first.
    const bool ownChain =
        (image.BytesPerPixel == 3 || image.BytesPerPixel == 4) && isPowerOfTwo(image.Width) &&
        isPowerOfTwo(image.Height) &&
        image.Pixels.size() == std::size_t(image.Width) * std::size_t(image.Height) *
                                   std::size_t(image.BytesPerPixel) &&
        fitsAsItIs(format, image.Width, image.Height) && uploadMipChain(image, format);
    if (!ownChain) {
        gluBuild2DMipmaps(GL_TEXTURE_2D, GLint(format), image.Width, image.Height, format,
                          GL_UNSIGNED_BYTE, image.Pixels.data());
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    return name;
}

int LoadTexture(const std::string& path, std::uint32_t& texture) {
    const TextureDecodeResult result = decodeTextureFile(path);
    if (result.Status != TextureStatus::Loaded)
        return result.ErrorCode;
    // A texture made on its own is left ready to draw with; the viewer's frames have texturing
    // on through SetupRenderState already.
    glEnable(GL_TEXTURE_2D);
    texture = uploadTexture(result.Image);
    return 0;
}
