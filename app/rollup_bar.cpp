/*
 * Stacks collapsible sections in a vertical bar and scrolls them when they do not fit. Adding,
 * toggling or resizing a section, resizing the bar and scrolling all end in relayout, which places
 * everything from m_offset. That offset is 0 at the top and negative when scrolled, so the scroll
 * bar holds its negation.
 */
#include "app/rollup_bar.h"

#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyleOption>

#include <algorithm>

RollupSection::RollupSection(const QString& objectName, const QString& caption, int expandedHeight,
                             bool expanded, RollupBar* bar)
    : QWidget(bar), m_caption(new QPushButton(caption, this)), m_expandedHeight(expandedHeight),
      m_expanded(expanded) {
    setObjectName(objectName);
    setAutoFillBackground(true);
    QFont sectionFont("MS Sans Serif");
    sectionFont.setPixelSize(11);
    setFont(sectionFont);
    m_caption->setObjectName(objectName + "_caption");
    m_caption->setFocusPolicy(Qt::NoFocus);
    // The click only flips the state; the bar hears of it through expandedChanged and does the
    // layout.
    connect(m_caption, &QPushButton::clicked, this, [this] { setExpanded(!m_expanded); });
}

void RollupSection::setExpanded(bool expanded) {
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    emit expandedChanged(expanded);
}

void RollupSection::setExpandedHeight(int height) {
    if (height == m_expandedHeight)
        return;
    m_expandedHeight = height;
    // For a collapsed section the new height is just stored, as currentHeight stays at the caption
    // height until it expands.
    if (auto* bar = qobject_cast<RollupBar*>(parentWidget()))
        bar->relayout();
}

RollupBar::RollupBar(QWidget* parent)
    : QWidget(parent), m_scrollBar(new QScrollBar(Qt::Vertical, this)) {
    setAttribute(Qt::WA_StyledBackground);
    m_scrollBar->setObjectName("PanelBarScroll");
    m_scrollBar->setFocusPolicy(Qt::NoFocus);
    m_scrollBar->hide();
    // The scroll bar counts downwards from 0, so its value 40 means offset -40.
    connect(m_scrollBar, &QScrollBar::valueChanged, this, [this](int value) { scrollTo(-value); });
}

int RollupBar::maximumScroll() const {
    // With sections of 100 and 21 pixels the content is 122; a bar 100 high shows 96 of it,
    // leaving 26 to scroll.
    return std::max(0, contentHeight() - (height() - 2 * kBorder));
}

RollupSection* RollupBar::addSection(const QString& objectName, const QString& caption,
                                     int expandedHeight, bool expanded) {
    auto* section = new RollupSection(objectName, caption, expandedHeight, expanded, this);
    m_sections.append(section);
    connect(section, &RollupSection::expandedChanged, this, [this] { relayout(); });
    relayout();
    return section;
}

int RollupBar::contentHeight() const {
    int total = 0;
    for (const RollupSection* section : m_sections)
        total += section->currentHeight();
    // There is one gap fewer than there are sections; the check keeps an empty bar at 0 rather
    // than -1.
    if (!m_sections.isEmpty())
        total += kSpacing * (m_sections.size() - 1);
    return total;
}

void RollupBar::relayout() {
    // Keep the scroll position within what the sections now need.
    const int overflow = maximumScroll();
    // If a collapse cuts the overflow to 26 while the offset is -40, the offset becomes -26; with
    // no overflow it returns to 0.
    m_offset = std::clamp(m_offset, -overflow, 0);
    int y = kBorder + m_offset;
    int width = this->width() - 2 * kBorder;
    if (overflow > 0) {
        const int barWidth = std::min(m_scrollBar->sizeHint().width(), 12);
        width -= barWidth;
        // Changing the range or value would otherwise emit valueChanged and re-enter relayout
        // through scrollTo.
        const QSignalBlocker quiet(m_scrollBar);
        m_scrollBar->setGeometry(this->width() - kBorder - barWidth, kBorder, barWidth,
                                 height() - 2 * kBorder);
        // The range has to come before the value, which is clamped to the range in force.
        m_scrollBar->setRange(0, overflow);
        m_scrollBar->setPageStep(height() - 2 * kBorder);
        m_scrollBar->setSingleStep(20);
        m_scrollBar->setValue(-m_offset);
        m_scrollBar->show();
        m_scrollBar->raise();
    } else {
        m_scrollBar->hide();
    }
    for (RollupSection* section : m_sections) {
        const int h = section->currentHeight();
        section->setGeometry(kBorder, y, width, h);
        section->captionButton()->setGeometry(0, 0, width, RollupSection::kCaptionHeight);
        // A collapsed section shows only its caption strip; its controls are out of reach.
        for (QObject* child : section->children()) {
            auto* widget = qobject_cast<QWidget*>(child);
            // This runs on every layout, so a direct child hidden by other code reappears while
            // its section is expanded.
            if (widget && widget != section->captionButton())
                widget->setVisible(section->isExpanded());
        }
        y += h + kSpacing;
    }
}

void RollupBar::scrollTo(int offset) {
    // The offset may be out of range here; relayout clamps it before use.
    m_offset = offset;
    relayout();
}

void RollupBar::resizeEvent(QResizeEvent*) {
    relayout();
}

void RollupBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    m_dragging = true;
    m_dragStartY = static_cast<int>(event->globalPosition().y());
    m_dragStartOffset = m_offset;
}

void RollupBar::mouseMoveEvent(QMouseEvent* event) {
    if (!m_dragging)
        return;
    // Each move is measured from the press, not from the previous move: a start offset of -10 and
    // a pointer 30 pixels higher give -40.
    scrollTo(m_dragStartOffset + static_cast<int>(event->globalPosition().y()) - m_dragStartY);
}

void RollupBar::mouseReleaseEvent(QMouseEvent*) {
    m_dragging = false;
}

void RollupBar::paintEvent(QPaintEvent*) {
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    style()->drawPrimitive(QStyle::PE_Frame, &option, &painter, this);
}
