#pragma once

#include "platform/render_surface.h"

#include <cstdint>
#include <string>
#include <vector>

// An offscreen GL context on Mesa's surfaceless EGL platform: a compatibility-profile context
// with 8-bit RGBA and a 24-bit depth buffer, drawing into a pbuffer of a fixed size. Needs no
// display server.
class OffscreenSurface : public RenderSurface {
public:
    // Creates the context and its pbuffer and makes them current. When any step fails (no EGL,
    // no surfaceless display, no fitting config, a size of 0 or below or beyond what the driver
    // allows, no desktop OpenGL), ok() is false, error() says which step, and no context of
    // this object is current.
    OffscreenSurface(int width, int height);
    ~OffscreenSurface() override;
    OffscreenSurface(const OffscreenSurface&) = delete;
    OffscreenSurface& operator=(const OffscreenSurface&) = delete;

    bool ok() const { return m_ok; }
    const std::string& error() const { return m_error; }

    // False when there is no context.
    bool makeCurrent() override;
    void doneCurrent() override;
    // Nothing to present: a pbuffer keeps the frame where it was drawn, readable by glReadPixels.
    void swapBuffers() override {}
    int clientWidth() const override { return m_width; }
    int clientHeight() const override { return m_height; }

private:
    void* m_display = nullptr;
    void* m_surface = nullptr;
    void* m_context = nullptr;
    int m_width;
    int m_height;
    bool m_ok = false;
    std::string m_error;
};

// Reads the width x height pixels at the bottom-left of the current context's framebuffer after
// finishing its drawing, rows top to bottom, 4 bytes (RGBA) a pixel, tightly packed. A size of 0
// or below gives an empty vector. Needs a current context.
std::vector<std::uint8_t> readFramebuffer(int width, int height);
