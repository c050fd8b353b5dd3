#pragma once

#include <QAbstractSpinBox>

// An integer spin edit that keeps its text as typed: its arrows and the Up and Down keys step the
// value within the range, every change of the text is announced, and a typed value outside the
// range is brought into it only when the edit loses the focus. Its value is the integer its text
// holds, or the minimum when the text holds none.
class SpinEdit : public QAbstractSpinBox {
    Q_OBJECT
public:
    SpinEdit(int minimum, int maximum, QWidget* parent = nullptr);

    int value() const;
    // Clamps into the range; announces a change only when the text changes.
    void setValue(int value);
    QString text() const;
    int minimum() const { return m_min; }
    int maximum() const { return m_max; }

    void stepBy(int steps) override;
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;

signals:
    void changed(const QString& text);

protected:
    StepEnabled stepEnabled() const override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    int m_min;
    int m_max;
};
