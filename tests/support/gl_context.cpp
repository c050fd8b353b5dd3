/*
 * Passes the surface calls on to an offscreen surface while counting swaps and keeping a reported
 * size apart from the real one, and reads frames back for checks. The free functions read whatever
 * context is current, so makeCurrent comes first.
 */
#include "tests/support/gl_context.h"

#include "render/png_file.h"

#include <GL/gl.h>

#include <cstdlib>
#include <filesystem>

GlContext::GlContext(int width, int height)
    : m_surface(width, height), m_width(width), m_height(height), m_reportedWidth(width),
      m_reportedHeight(height) {}

GlContext::~GlContext() = default;

bool GlContext::makeCurrent() {
    return m_surface.makeCurrent();
}

void GlContext::doneCurrent() {
    m_surface.doneCurrent();
}

void GlContext::swapBuffers() {
    ++m_swaps;
    m_surface.swapBuffers();
}

void GlContext::setReportedSize(int width, int height) {
    m_reportedWidth = width;
    m_reportedHeight = height;
}

Rgba readPixel(int x, int y, int height) {
    std::uint8_t p[4] = {0, 0, 0, 0};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // GL counts rows from the bottom, so y is flipped: in a frame 100 high, row 0 is read at 99.
    glReadPixels(x, height - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2], p[3]};
}

std::vector<std::uint8_t> readFrame(int width, int height) {
    return readFramebuffer(width, height);
}

bool savePng(const std::string& path, const std::vector<std::uint8_t>& rgba, int width,
             int height) {
    std::string error;
    return writePng(path, rgba, width, height, 4, error);
}

std::string saveFrameForInspection(const std::string& name, int width, int height) {
    std::filesystem::create_directories(MOXTREL_TEST_OUTPUT_DIR);
    const std::string path = std::string(MOXTREL_TEST_OUTPUT_DIR) + "/" + name + ".png";
    savePng(path, readFrame(width, height), width, height);
    return path;
}

// Compares red, green and blue only; alpha does not affect the result.
bool near(const Rgba& pixel, int r, int g, int b, int tolerance) {
    return std::abs(pixel.R - r) <= tolerance && std::abs(pixel.G - g) <= tolerance &&
           std::abs(pixel.B - b) <= tolerance;
}
