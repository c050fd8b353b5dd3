#include "tests/support/gl_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

GlContext::GlContext(int width, int height)
    : m_width(width), m_height(height), m_reportedWidth(width), m_reportedHeight(height) {
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) {
        m_error = "eglGetPlatformDisplayEXT is missing";
        return;
    }
    EGLDisplay display =
        getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
        m_error = "no surfaceless EGL display";
        return;
    }
    m_display = display;
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RED_SIZE, 8,
                                       EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
                                       EGL_DEPTH_SIZE, 24, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                       EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count < 1) {
        m_error = "no RGBA8 + depth pbuffer config";
        return;
    }
    const EGLint surfaceAttributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(display, config, surfaceAttributes);
    if (surface == EGL_NO_SURFACE) {
        m_error = "no pbuffer";
        return;
    }
    m_surface = surface;
    if (!eglBindAPI(EGL_OPENGL_API)) {
        m_error = "no desktop OpenGL API";
        return;
    }
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
    if (context == EGL_NO_CONTEXT) {
        m_error = "no GL context";
        return;
    }
    m_context = context;
    m_ok = makeCurrent();
    if (!m_ok)
        m_error = "eglMakeCurrent failed";
}

GlContext::~GlContext() {
    if (m_display) {
        eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (m_context)
            eglDestroyContext(m_display, m_context);
        if (m_surface)
            eglDestroySurface(m_display, m_surface);
        // The display is left initialised: several fixtures in one process share it.
    }
}

bool GlContext::makeCurrent() {
    return m_context && eglMakeCurrent(m_display, m_surface, m_surface, m_context);
}

void GlContext::doneCurrent() {
    if (m_display)
        eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

void GlContext::swapBuffers() {
    ++m_swaps;
    // A pbuffer has no front buffer; the frame stays readable where it was drawn.
}

void GlContext::setReportedSize(int width, int height) {
    m_reportedWidth = width;
    m_reportedHeight = height;
}

Rgba readPixel(int x, int y, int height) {
    std::uint8_t p[4] = {0, 0, 0, 0};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, height - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2], p[3]};
}

std::vector<std::uint8_t> readFrame(int width, int height) {
    std::vector<std::uint8_t> bottomUp(static_cast<size_t>(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    std::vector<std::uint8_t> topDown(bottomUp.size());
    const size_t row = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; ++y)
        std::copy_n(&bottomUp[(height - 1 - y) * row], row, &topDown[y * row]);
    return topDown;
}

bool savePng(const std::string& path, const std::vector<std::uint8_t>& rgba, int width,
             int height) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(&rgba[static_cast<size_t>(y) * width * 4]));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

std::string saveFrameForInspection(const std::string& name, int width, int height) {
    std::filesystem::create_directories(MOXTREL_TEST_OUTPUT_DIR);
    const std::string path = std::string(MOXTREL_TEST_OUTPUT_DIR) + "/" + name + ".png";
    savePng(path, readFrame(width, height), width, height);
    return path;
}

bool near(const Rgba& pixel, int r, int g, int b, int tolerance) {
    return std::abs(pixel.R - r) <= tolerance && std::abs(pixel.G - g) <= tolerance &&
           std::abs(pixel.B - b) <= tolerance;
}
