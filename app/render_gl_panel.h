#pragma once

#include "platform/render_surface.h"

#include <QWindow>
#include <functional>
#include <memory>

class QMimeData;
class QOpenGLContext;

// The render panel: a native window with an OpenGL context (compatibility profile,
// double-buffered, with a depth buffer). It never paints on its own; frames come from the idle
// loop. Its pointer events are handed on as plain values.
class TRenderGLPanel : public QWindow, public RenderSurface {
    Q_OBJECT
public:
    TRenderGLPanel();
    ~TRenderGLPanel() override;

    // Creates the context on this window and makes it current. False when that fails.
    bool SetupRenderContext();
    // No context current, the context deleted, the native window given back.
    void ReleaseRenderContext();

    bool makeCurrent() override;
    void doneCurrent() override;
    void swapBuffers() override;
    int clientWidth() const override;
    int clientHeight() const override;

    QOpenGLContext* context() const { return m_context.get(); }

    enum class Button { Left, Right, Middle, Other };
    std::function<void(Button, int, int)> OnMouseDown;
    std::function<void(bool ctrl, int, int)> OnMouseMove;
    std::function<void()> OnMouseUp;
    std::function<void()> OnMouseEnter;
    std::function<void()> OnMouseLeave;
    std::function<void(bool ctrl, int delta)> OnMouseWheel;
    std::function<void()> OnResize;
    // A key pressed while the panel has the keyboard focus (a Qt::Key); true when it was used.
    std::function<bool(int key)> OnKeyPress;
    // Drag and drop, where the window system hands it to the panel's own window: whether the
    // dragged data is taken, and the drop.
    std::function<bool(const QMimeData*)> OnDragEnter;
    std::function<void(const QMimeData*)> OnDrop;

protected:
    bool event(QEvent* event) override;
    void exposeEvent(QExposeEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::unique_ptr<QOpenGLContext> m_context;
};
