#pragma once

#include <QLineEdit>

class QInputMethodEvent;
class QKeyEvent;

// Whether C may be typed into a number: control codes (backspace, the clipboard shortcuts...),
// signs, digits and the decimal separator of the user's locale, of which only the low 8 bits
// count. Nothing above code 255 passes.
bool IsValidFloatChar(QChar C);

// A one-line edit that refuses, with a beep, every typed character that cannot be part of a
// number. Pasted or dropped text is taken as it is: the number's owner decides what it reads.
class TMyEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit TMyEdit(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // Composed characters (dead keys, input methods) arrive here instead of as key presses.
    void inputMethodEvent(QInputMethodEvent* event) override;
};
