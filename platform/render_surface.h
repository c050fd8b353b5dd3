#pragma once

// The surface the frames are drawn on, with its OpenGL context.
class RenderSurface {
public:
    virtual ~RenderSurface() = default;
    // Creates the context if needed and makes it current on the calling thread. Returns false
    // when no context could be had.
    virtual bool makeCurrent() = 0;
    // Makes no context current.
    virtual void doneCurrent() = 0;
    // Presents the back buffer.
    virtual void swapBuffers() = 0;
    // The client size in pixels; either may be 0.
    virtual int clientWidth() const = 0;
    virtual int clientHeight() const = 0;
};
