#include "render/texture_upload.h"

#include "dds/texture_decoder.h"
#include "dds/texture_scale.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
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

bool hasExtension(const char* extensions, const char* name) {
    if (extensions == nullptr) {
        return false;
    }
    const std::size_t length = std::strlen(name);
    for (const char* at = std::strstr(extensions, name); at != nullptr;
         at = std::strstr(at + length, name)) {
        const bool starts = at == extensions || at[-1] == ' ';
        const bool ends = at[length] == '\0' || at[length] == ' ';
        if (starts && ends) {
            return true;
        }
    }
    return false;
}

GLenum compressedFormat(DdsFormat format) {
    switch (format) {
    case DdsFormat::Dxt3:
        return GL_COMPRESSED_RGBA_S3TC_DXT3_EXT;
    case DdsFormat::Dxt5:
        return GL_COMPRESSED_RGBA_S3TC_DXT5_EXT;
    default:
        // DXT1 with its one-bit alpha, as the decoder reads it.
        return GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;
    }
}

// A file's levels as they are, each from blocks (the level's bytes, or null for storage alone).
// As in uploadMipChain, level 1 goes first, so Mesa makes the storage for the whole chain at
// once. glCompressedTexImage2D is GL 1.3's own entry point: libGL exports it for whichever
// context is current (GLX under Qt, EGL offscreen), and it is only called when the context says
// it is version 1.3 or later.
void sendStoredLevels(GLenum format, const std::vector<StoredLevel>& levels,
                      const std::uint8_t* blocks) {
    const auto send = [&](std::size_t index) {
        const StoredLevel& level = levels[index];
        glCompressedTexImage2D(GL_TEXTURE_2D, GLint(index), format, level.Width, level.Height, 0,
                               GLsizei(level.Size),
                               blocks != nullptr ? blocks + level.Offset : nullptr);
    };
    if (levels.size() > 1) {
        send(1);
    }
    send(0);
    for (std::size_t index = 2; index < levels.size(); ++index) {
        send(index);
    }
    const int whole = [&] {
        int count = 1;
        for (int side = std::max(levels[0].Width, levels[0].Height); side > 1; side /= 2) {
            ++count;
        }
        return count;
    }();
    if (int(levels.size()) < whole) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(levels.size()) - 1);
    }
}

void uploadStoredLevels(const DecodedTexture& image) {
    sendStoredLevels(compressedFormat(image.BlockFormat), image.Levels, image.Blocks.data());
}

// A new texture, bound, with the filtering and wrapping every texture here gets.
GLuint makeTexture() {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GLfloat(GL_LINEAR));
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GLfloat(GL_LINEAR));
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GLfloat(GL_REPEAT));
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GLfloat(GL_REPEAT));
    return name;
}

} // namespace

TextureCapabilities currentTextureCapabilities() {
    TextureCapabilities capabilities;
    int major = 0;
    int minor = 0;
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (version == nullptr || std::sscanf(version, "%d.%d", &major, &minor) != 2) {
        return capabilities;
    }
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    const bool atLeast13 = major > 1 || (major == 1 && minor >= 3);
    capabilities.S3tc = atLeast13 && hasExtension(extensions, "GL_EXT_texture_compression_s3tc");
    capabilities.MaxLevel = major > 1 || (major == 1 && minor >= 2);
    GLint size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    capabilities.MaxSize = size;
    return capabilities;
}

TextureRequest textureRequestFor(const TextureCapabilities& capabilities) {
    TextureRequest request;
    request.KeepBlocks = capabilities.S3tc && capabilities.MaxSize > 0;
    request.CapChain = capabilities.MaxLevel;
    request.BlockMaxSide = capabilities.MaxSize;
    return request;
}

std::uint32_t uploadTexture(const DecodedTexture& image) {
    const GLenum format = image.BytesPerPixel == 4 ? GL_RGBA : GL_RGB;
    const GLuint name = makeTexture();
    // The rows are packed tightly; with GL's default 4-byte row alignment an RGB row whose length
    // is not a multiple of 4 would be read skewed and past the end of the image.
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (image.keptAsBlocks()) {
        uploadStoredLevels(image);
        glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
        return name;
    }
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

bool StreamedTextureUpload::begin(DdsFormat format, const std::vector<StoredLevel>& levels,
                                  std::string& reason) {
    if (levels.empty())
        return false;
    std::uint64_t bytes = 0;
    for (const StoredLevel& level : levels)
        bytes += level.Size;
    if (m_admit && !m_admit(bytes, reason))
        return false;
    m_levels = levels;
    m_format = compressedFormat(format);
    m_name = makeTexture();
    sendStoredLevels(m_format, m_levels, nullptr);
    return true;
}

void StreamedTextureUpload::rows(std::size_t level, int firstRow, int rowCount,
                                 const std::uint8_t* blocks, std::size_t size) {
    if (m_name == 0 || level >= m_levels.size())
        return;
    glCompressedTexSubImage2D(GL_TEXTURE_2D, GLint(level), 0, firstRow, m_levels[level].Width,
                              rowCount, m_format, GLsizei(size), blocks);
}

void StreamedTextureUpload::abandon() {
    if (m_name != 0) {
        const GLuint name = m_name;
        glDeleteTextures(1, &name);
    }
    m_name = 0;
}

int LoadTexture(const std::string& path, std::uint32_t& texture) {
    TextureRequest request = textureRequestFor(currentTextureCapabilities());
    StreamedTextureUpload sink;
    if (request.KeepBlocks)
        request.Sink = &sink;
    TextureDecodeResult result = decodeTextureFile(path, request);
    static_assert(int(ReadStatus::Ok) == 0, "a made texture is the one 0 result");
    if (result.Status != ReadStatus::Ok)
        return int(result.Status);
    // A texture made on its own is left ready to draw with; the viewer's frames have texturing
    // on through SetupRenderState already.
    glEnable(GL_TEXTURE_2D);
    // Levels that came straight from the file are in GL already; anything else goes now, and
    // its bytes as soon as GL has them.
    texture = result.Image.SentToSink ? sink.name() : uploadTexture(result.Image);
    result.Image = DecodedTexture();
    return 0;
}
