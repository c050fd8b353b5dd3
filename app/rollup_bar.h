#pragma once

#include <QPushButton>
#include <QScrollBar>
#include <QWidget>

class RollupBar;

// One collapsible section of a RollupBar: a caption button across its top and its controls,
// placed at fixed positions inside it.
class RollupSection : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCaptionHeight = 21;

    RollupSection(const QString& objectName, const QString& caption, int expandedHeight,
                  bool expanded, RollupBar* bar);

    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    int expandedHeight() const { return m_expandedHeight; }
    // A section whose contents change size; the bar places the sections anew.
    void setExpandedHeight(int height);
    int currentHeight() const { return m_expanded ? m_expandedHeight : kCaptionHeight; }
    QPushButton* captionButton() const { return m_caption; }

signals:
    void expandedChanged(bool expanded);

private:
    QPushButton* m_caption;
    int m_expandedHeight;
    bool m_expanded;
};

// A rollup side panel: sections stand one below the other, 1 pixel apart, each as wide as the
// bar less its border. Clicking a section's caption collapses or expands it and the sections
// below follow. When they are taller than the bar, dragging with the mouse scrolls them, and so
// does a scroll bar along the bar's right edge, shown only then.
class RollupBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBorder = 2;
    static constexpr int kSpacing = 1;

    explicit RollupBar(QWidget* parent = nullptr);

    RollupSection* addSection(const QString& objectName, const QString& caption, int expandedHeight,
                              bool expanded);
    const QList<RollupSection*>& sections() const { return m_sections; }

    // Total height of the sections with their spacing.
    int contentHeight() const;
    void relayout();
    // How far the sections are scrolled up (0 at the top), and the most they can be.
    int scrolled() const { return -m_offset; }
    int maximumScroll() const;
    void scrollTo(int offset);
    // The scroll bar; visible only while the sections are taller than the bar.
    QScrollBar* scrollBar() const { return m_scrollBar; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QScrollBar* m_scrollBar;
    QList<RollupSection*> m_sections;
    int m_offset = 0;
    bool m_dragging = false;
    int m_dragStartY = 0;
    int m_dragStartOffset = 0;
};
