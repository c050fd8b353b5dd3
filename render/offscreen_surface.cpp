/*
 * Gives the process an OpenGL context without a window, backed by an EGL pbuffer, and reads drawn
 * pixels back as an image. The constructor takes the EGL steps in order and stops at the first
 * failure, leaving the reason in m_error. Each handle is stored as soon as it exists, so the
 * destructor can release a half-built surface. readFramebuffer uses nothing of the surface: it
 * reads from whichever context is current on the calling thread.
 */
#include "render/offscreen_surface.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>

#include <algorithm>
#include <cstddef>

OffscreenSurface::OffscreenSurface(int width, int height) : m_width(width), m_height(height) {
    if (width <= 0 || height <= 0) {
        m_error = "the image size must be at least 1 x 1";
        return;
    }
    // The platform is named explicitly so that no X or Wayland display is ever looked for.
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) {
        m_error = "EGL has no eglGetPlatformDisplayEXT";
        return;
    }
    EGLDisplay display =
        getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0;
    EGLint minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
        m_error = "no surfaceless EGL display (is Mesa's EGL installed?)";
        return;
    }
    // Stored only after eglInitialize succeeds, because the destructor and doneCurrent take a
    // non-null m_display as leave to call EGL on it.
    m_display = display;
    // The bit sizes are minimums, so the chosen config may have more.
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE,
                                       EGL_PBUFFER_BIT,
                                       EGL_RED_SIZE,
                                       8,
                                       EGL_GREEN_SIZE,
                                       8,
                                       EGL_BLUE_SIZE,
                                       8,
                                       EGL_ALPHA_SIZE,
                                       8,
                                       EGL_DEPTH_SIZE,
                                       24,
                                       EGL_RENDERABLE_TYPE,
                                       EGL_OPENGL_BIT,
                                       EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // eglChooseConfig also succeeds when nothing matches, hence the test of count.
    if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count < 1) {
        m_error = "no EGL config with 8-bit RGBA, a depth buffer and desktop OpenGL";
        return;
    }
    const EGLint surfaceAttributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(display, config, surfaceAttributes);
    if (surface == EGL_NO_SURFACE) {
        EGLint maxWidth = 0;
        EGLint maxHeight = 0;
        eglGetConfigAttrib(display, config, EGL_MAX_PBUFFER_WIDTH, &maxWidth);
        eglGetConfigAttrib(display, config, EGL_MAX_PBUFFER_HEIGHT, &maxHeight);
        m_error = "no " + std::to_string(width) + " x " + std::to_string(height) +
                  " offscreen surface (the driver allows at most " + std::to_string(maxWidth) +
                  " x " + std::to_string(maxHeight) + ")";
        return;
    }
    m_surface = surface;
    // eglCreateContext makes a context for the API bound to the thread, which is OpenGL ES by
    // default, so this must come first.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        m_error = "EGL offers no desktop OpenGL";
        return;
    }
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
    if (context == EGL_NO_CONTEXT) {
        m_error = "no OpenGL context could be created";
        return;
    }
    m_context = context;
    m_ok = makeCurrent();
    if (!m_ok)
        m_error = "the OpenGL context could not be made current";
}

OffscreenSurface::~OffscreenSurface() {
    if (m_display) {
        // EGL puts off destroying a context or surface while it is current, so both are released
        // before the destroy calls.
        eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (m_context)
            eglDestroyContext(m_display, m_context);
        if (m_surface)
            eglDestroySurface(m_display, m_surface);
        // The display is left initialised: every surface of the process shares it, and
        // terminating it would pull it from under another one still alive.
    }
}

bool OffscreenSurface::makeCurrent() {
    // m_context is set last of the handles, so a half-built surface returns false here without
    // calling EGL.
    return m_context && eglMakeCurrent(m_display, m_surface, m_surface, m_context);
}

void OffscreenSurface::doneCurrent() {
    if (m_display)
        eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

std::vector<std::uint8_t> readFramebuffer(int width, int height) {
    if (width <= 0 || height <= 0)
        return {};
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    std::vector<std::uint8_t> bottomUp(row * static_cast<std::size_t>(height));
    glFinish();
    GLint alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    // Packs rows without padding, as bottomUp is sized. With an alignment of 8, a 3-pixel row of
    // 12 bytes would take 16 and the read would run past the buffer. The caller's value is put
    // back after.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    // GL counts rows from the bottom; images count them from the top.
    std::vector<std::uint8_t> topDown(bottomUp.size());
    // With height 3, rows 0, 1 and 2 of the result come from rows 2, 1 and 0.
    for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y)
        std::copy_n(&bottomUp[(static_cast<std::size_t>(height) - 1 - y) * row], row,
                    &topDown[y * row]);
    return topDown;
}
