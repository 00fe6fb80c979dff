#include "TMyEdit.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLocale>

#include <algorithm>

namespace {

constexpr char16_t FirstPrintable = 32;
constexpr char16_t Delete = 127;
constexpr char16_t LastLatin1 = 255;

bool AllValid(const QString& Text) {
    return std::all_of(Text.begin(), Text.end(), [](QChar c) { return IsValidFloatChar(c); });
}

// Whether the line edit would insert the key's text, as opposed to running a command (Ctrl+V,
// Delete, Return...): command keys pass, like the control codes a number edit must not block.
bool InsertsText(const QKeyEvent& Event) {
    const QString text = Event.text();
    if (text.isEmpty())
        return false;
    const Qt::KeyboardModifiers modifiers = Event.modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::ControlModifier || modifiers == (Qt::ControlModifier | Qt::ShiftModifier))
        return false;
    const char16_t first = text.at(0).unicode();
    return first >= FirstPrintable && first != Delete;
}

void Refuse() {
    QApplication::beep();
}

} // namespace

bool IsValidFloatChar(QChar C) {
    const char16_t code = C.unicode();
    if (code > LastLatin1)
        return false;
    if (code < FirstPrintable)
        return true;
    if (code == u'+' || code == u'-' || (code >= u'0' && code <= u'9'))
        return true;
    const QString separator = QLocale().decimalPoint();
    return !separator.isEmpty() && code == (separator.at(0).unicode() & 0xFF);
}

TMyEdit::TMyEdit(QWidget* parent) : QLineEdit(parent) {}

void TMyEdit::keyPressEvent(QKeyEvent* event) {
    if (InsertsText(*event) && !AllValid(event->text())) {
        event->accept();
        Refuse();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void TMyEdit::inputMethodEvent(QInputMethodEvent* event) {
    if (AllValid(event->commitString())) {
        QLineEdit::inputMethodEvent(event);
        return;
    }
    Refuse();
    // The composition still has to end (or go on) as the input method says; only the committed
    // characters are dropped.
    QInputMethodEvent withoutCommit(event->preeditString(), event->attributes());
    QLineEdit::inputMethodEvent(&withoutCommit);
    event->accept();
}
