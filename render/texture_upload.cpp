#include "render/texture_upload.h"

#include "model/texture_decoder.h"

#include <GL/gl.h>
#include <GL/glu.h>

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
    gluBuild2DMipmaps(GL_TEXTURE_2D, GLint(format), image.Width, image.Height, format,
                      GL_UNSIGNED_BYTE, image.Pixels.data());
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
