/*
 * Owns an OpenGL context for a native window and passes the window's Qt events on to optional
 * callbacks. Until SetupRenderContext succeeds, and again after ReleaseRenderContext, makeCurrent
 * returns false and swapBuffers does nothing. Mouse positions go out in logical pixels, while
 * clientWidth and clientHeight return device pixels.
 */
#include "app/render_gl_panel.h"

#include <QDropEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <QWheelEvent>

namespace {
// Adding 0.5 before the truncating cast rounds sizes to the nearest pixel: 301 at ratio 1.5 is
// 451.5, which becomes 452.
int toDevicePixels(int logical, qreal ratio) {
    return static_cast<int>(logical * ratio + 0.5);
}
} // namespace

TRenderGLPanel::TRenderGLPanel() {
    // Surface type and format must be set before the native window exists, because create() builds
    // it from them.
    setSurfaceType(QSurface::OpenGLSurface);
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    format.setRedBufferSize(8);
    format.setGreenBufferSize(8);
    format.setBlueBufferSize(8);
    format.setDepthBufferSize(24);
    setFormat(format);
    resize(300, 300);
}

TRenderGLPanel::~TRenderGLPanel() {
    ReleaseRenderContext();
}

bool TRenderGLPanel::SetupRenderContext() {
    // A context can only be made current on a window that has its platform handle.
    if (!handle())
        create();
    m_context = std::make_unique<QOpenGLContext>();
    m_context->setFormat(requestedFormat());
    if (!m_context->create()) {
        // Dropping the failed context keeps m_context null, which the other methods read as "no
        // context".
        m_context.reset();
        return false;
    }
    return makeCurrent();
}

void TRenderGLPanel::ReleaseRenderContext() {
    if (!m_context)
        return;
    // The context is let go and deleted before the window it draws to is destroyed. A repeated
    // call, such as the destructor's, stops at the null check.
    m_context->doneCurrent();
    m_context.reset();
    destroy();
}

bool TRenderGLPanel::makeCurrent() {
    return m_context && m_context->makeCurrent(this);
}

void TRenderGLPanel::doneCurrent() {
    if (m_context)
        m_context->doneCurrent();
}

void TRenderGLPanel::swapBuffers() {
    if (m_context && isExposed())
        m_context->swapBuffers(this);
}

int TRenderGLPanel::clientWidth() const {
    return toDevicePixels(width(), devicePixelRatio());
}

int TRenderGLPanel::clientHeight() const {
    return toDevicePixels(height(), devicePixelRatio());
}

bool TRenderGLPanel::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::Enter:
        if (OnMouseEnter)
            OnMouseEnter();
        break;
    case QEvent::Leave:
        if (OnMouseLeave)
            OnMouseLeave();
        break;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both events.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (OnDragEnter && OnDragEnter(drag->mimeData()))
            drag->acceptProposedAction();
        else
            drag->ignore();
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        // The dropped data is checked again, so OnDrop runs only for data that OnDragEnter takes.
        if (OnDragEnter && OnDragEnter(drop->mimeData())) {
            drop->acceptProposedAction();
            if (OnDrop)
                OnDrop(drop->mimeData());
        }
        return true;
    }
    default:
        break;
    }
    // Enter and Leave also continue here, and the base class dispatches to the handlers below.
    return QWindow::event(event);
}

void TRenderGLPanel::exposeEvent(QExposeEvent*) {
    // The picture comes from the continuous redraw of the idle loop.
}

void TRenderGLPanel::resizeEvent(QResizeEvent*) {
    if (OnResize)
        OnResize();
}

void TRenderGLPanel::mousePressEvent(QMouseEvent* event) {
    Button button = Button::Other;
    if (event->button() == Qt::LeftButton)
        button = Button::Left;
    else if (event->button() == Qt::RightButton)
        button = Button::Right;
    else if (event->button() == Qt::MiddleButton)
        button = Button::Middle;
    const QPoint p = event->position().toPoint();
    if (OnMouseDown)
        OnMouseDown(button, p.x(), p.y());
}

void TRenderGLPanel::mouseReleaseEvent(QMouseEvent*) {
    if (OnMouseUp)
        OnMouseUp();
}

void TRenderGLPanel::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (OnMouseMove)
        OnMouseMove(event->modifiers().testFlag(Qt::ControlModifier), p.x(), p.y());
}

void TRenderGLPanel::wheelEvent(QWheelEvent* event) {
    if (OnMouseWheel)
        OnMouseWheel(event->modifiers().testFlag(Qt::ControlModifier), event->angleDelta().y());
}

void TRenderGLPanel::keyPressEvent(QKeyEvent* event) {
    // Auto-repeats and keys with a modifier skip the callback; keypad keys count as modified,
    // since Qt flags them with KeypadModifier.
    if (OnKeyPress && !event->isAutoRepeat() && event->modifiers() == Qt::NoModifier &&
        OnKeyPress(event->key())) {
        event->accept();
        return;
    }
    QWindow::keyPressEvent(event);
}
