#pragma once

#include <QSpinBox>

// The integer spin edit the library's spin edits build on. QSpinBox keeps its value inside its
// range and refuses out-of-range typing; these edits instead let any integer be typed and shown,
// read a text that is no integer as MinValue, clamp only when Value is written (and not at all
// while MinValue equals MaxValue) and report every change of the text through Change.
// QSpinBox's own range is left wide open, so its minimum()/maximum() and setValue() say nothing
// about this contract: use MinValue, MaxValue and Value.
class TOvaloSpinEditBase : public QSpinBox {
    Q_OBJECT
    Q_PROPERTY(int Value READ Value WRITE SetValue)
    Q_PROPERTY(int MinValue READ MinValue WRITE SetMinValue)
    Q_PROPERTY(int MaxValue READ MaxValue WRITE SetMaxValue)
    Q_PROPERTY(int Increment READ Increment WRITE SetIncrement)

public:
    explicit TOvaloSpinEditBase(QWidget* parent = nullptr);

    // The text as an integer; MinValue when the text is not one.
    int Value() const;
    // Shows the value clamped into [MinValue, MaxValue], or unclamped when the two are equal.
    void SetValue(int NewValue);

    // The bounds are plain settings: writing one leaves the text as it is.
    int MinValue() const { return FMinValue; }
    void SetMinValue(int NewValue);
    int MaxValue() const { return FMaxValue; }
    void SetMaxValue(int NewValue);

    int Increment() const { return singleStep(); }
    void SetIncrement(int NewValue) { setSingleStep(NewValue); }

    void stepBy(int steps) override;
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void OnChange(QObject* Sender);

protected:
    // Runs after every change of the text, whatever made it; fires OnChange.
    virtual void Change();

    StepEnabled stepEnabled() const override;
    int valueFromText(const QString& text) const override;
    QString textFromValue(int value) const override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // QSpinBox rewrites its text with the line edit's signals blocked (when a value is written,
    // stepped, or interpreted on Enter and on leaving); every way the text can change ends
    // here, which runs Change once for each text that differs from the last one seen.
    void NoticeText();
    // Sized for the longer of the two bounds, as QSpinBox sizes itself for its own range.
    QSize fieldHint(int editHeight) const;
    // The text between prefix and suffix.
    QStringView number(const QString& text) const;

    int FMinValue = 0;
    int FMaxValue = 0;
    QString FLastText;
};
