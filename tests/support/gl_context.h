#pragma once

#include "platform/render_surface.h"
#include "render/offscreen_surface.h"

#include <cstdint>
#include <string>
#include <vector>

// An offscreen GL context on Mesa's surfaceless EGL platform: a compatibility-profile context
// with a depth buffer, rendering into a pbuffer of a fixed size. Needs no display.
class GlContext : public RenderSurface {
public:
    GlContext(int width, int height);
    ~GlContext() override;
    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;

    // False when no context could be had; the error says why.
    bool ok() const { return m_surface.ok(); }
    const std::string& error() const { return m_surface.error(); }

    bool makeCurrent() override;
    void doneCurrent() override;
    void swapBuffers() override;
    int clientWidth() const override { return m_reportedWidth; }
    int clientHeight() const override { return m_reportedHeight; }
    // The client size the frame code is told, which may differ from the pbuffer's (0 x 0 ...).
    void setReportedSize(int width, int height);

    int swapCount() const { return m_swaps; }
    int width() const { return m_width; }
    int height() const { return m_height; }

private:
    OffscreenSurface m_surface;
    int m_width;
    int m_height;
    int m_reportedWidth;
    int m_reportedHeight;
    int m_swaps = 0;
};

struct Rgba {
    std::uint8_t R, G, B, A;
};

// Reads the pixel at (x, y), counted from the top-left corner, from the current context.
Rgba readPixel(int x, int y, int height);

// Reads the whole framebuffer of the current context, rows top to bottom, RGBA.
std::vector<std::uint8_t> readFrame(int width, int height);

// Writes an RGBA image, rows top to bottom, as a PNG. Returns false on failure.
bool savePng(const std::string& path, const std::vector<std::uint8_t>& rgba, int width, int height);

// Saves the current frame under the test output folder as <name>.png and returns its path.
std::string saveFrameForInspection(const std::string& name, int width, int height);

// True when every channel lies within tolerance of the expected 0..255 value.
bool near(const Rgba& pixel, int r, int g, int b, int tolerance = 3);
