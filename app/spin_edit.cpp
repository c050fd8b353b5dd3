#include "app/spin_edit.h"

#include "render/render_state.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QWheelEvent>

#include <algorithm>

SpinEdit::SpinEdit(int minimum, int maximum, QWidget* parent)
    : QAbstractSpinBox(parent), m_min(minimum), m_max(maximum) {
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    setKeyboardTracking(true);
    lineEdit()->setText(QString::number(minimum));
    connect(lineEdit(), &QLineEdit::textChanged, this, &SpinEdit::changed);
}

int SpinEdit::value() const {
    return spinEditValue(text().toStdString());
}

QString SpinEdit::text() const {
    return lineEdit()->text();
}

void SpinEdit::setValue(int value) {
    const QString text = QString::number(std::clamp(value, m_min, m_max));
    if (text != lineEdit()->text())
        lineEdit()->setText(text);
}

void SpinEdit::stepBy(int steps) {
    const long long next = static_cast<long long>(value()) + steps;
    setValue(static_cast<int>(std::clamp<long long>(next, m_min, m_max)));
    selectAll();
}

QValidator::State SpinEdit::validate(QString& input, int&) const {
    // Digits with an optional sign, as typed; the range is enforced when the focus leaves.
    static const QRegularExpression kTyped(QStringLiteral("^[+-]?[0-9]{0,10}$"));
    return kTyped.match(input).hasMatch() ? QValidator::Acceptable : QValidator::Invalid;
}

void SpinEdit::fixup(QString&) const {}

QAbstractSpinBox::StepEnabled SpinEdit::stepEnabled() const {
    return StepUpEnabled | StepDownEnabled;
}

void SpinEdit::keyPressEvent(QKeyEvent* event) {
    // The edit steps by its arrows and the Up and Down keys only; the page keys do nothing here
    // (in the window they browse the folder, but not while the edit has the focus).
    if (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown) {
        event->accept();
        return;
    }
    QAbstractSpinBox::keyPressEvent(event);
}

void SpinEdit::focusOutEvent(QFocusEvent* event) {
    // Only a move of the focus to another control brings a typed value into the range; opening
    // a menu or switching to another application leaves the text as typed.
    const bool toAnotherControl =
        event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason;
    const int v = value();
    if (toAnotherControl && !text().isEmpty() && (v < m_min || v > m_max))
        setValue(v);
    QAbstractSpinBox::focusOutEvent(event);
}

void SpinEdit::wheelEvent(QWheelEvent* event) {
    // The wheel zooms the view wherever the pointer is in the window.
    event->ignore();
}
