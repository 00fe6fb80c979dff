#pragma once

#include <QMetaObject>
#include <QString>
#include <QWidget>

class QEvent;
class QFocusEvent;
class QKeyEvent;
class QToolButton;
class TMyEdit;

// X with at most D digits after the user's decimal separator, trailing zeros and a trailing
// separator dropped. The digits are those of X's 16 significant decimal digits, rounded half
// away from zero, so binary noise never shows (0.1 + 0.2 reads 0.3). D = 0 (or less) rounds X
// half to even and writes a whole number. Digits and the minus sign are ASCII and no group
// separators are written, so the text can be typed back. Infinities read "inf" and "-inf".
// A NaN is a programming error and fails an assertion.
QString FloatToTrimmedStr(double X, int D);

// A spin edit for a double: a number edit with an up-down button pair. Arrow, page, Home and
// End keys and the buttons step the value by Increment, always clamped into
// [MinValue, MaxValue]. A typed value is taken at once, unclamped, and clamped when the focus
// leaves the control.
class TFloatSpinEdit : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double Value READ Value WRITE SetValue)
    Q_PROPERTY(double MinValue READ MinValue WRITE SetMinValue)
    Q_PROPERTY(double MaxValue READ MaxValue WRITE SetMaxValue)
    Q_PROPERTY(double Increment READ Increment WRITE SetIncrement)
    Q_PROPERTY(int Decimals READ Decimals WRITE SetDecimals)

public:
    explicit TFloatSpinEdit(QWidget* parent = nullptr);

    double Value() const { return FValue; }
    // Clamps into [MinValue, MaxValue]; shows the result and fires OnChange only when it
    // differs from the current value.
    void SetValue(double NewValue);

    // The bounds, the step and the decimals are plain settings: writing one neither clamps
    // nor reformats the value until it next changes.
    double MinValue() const { return FMinValue; }
    void SetMinValue(double NewValue) { FMinValue = NewValue; }
    double MaxValue() const { return FMaxValue; }
    void SetMaxValue(double NewValue) { FMaxValue = NewValue; }
    double Increment() const { return FIncrement; }
    void SetIncrement(double NewValue) { FIncrement = NewValue; }
    int Decimals() const { return FDecimals; }
    void SetDecimals(int NewValue) { FDecimals = NewValue; }

    QString ValueAsString() const;
    QString ValueAsString(int HowManyDecimals) const;

    // Those of the edit and the buttons; the control's own enabled state is left alone.
    bool Enabled() const;
    void SetEnabled(bool NewValue);
    // The tooltip of the edit and the buttons, and whether it is shown.
    QString Hint() const;
    void SetHint(const QString& NewValue);
    bool ShowHint() const { return FShowHint; }
    void SetShowHint(bool NewValue) { FShowHint = NewValue; }

    // While the form that holds the control is still building it, value changes fire no
    // OnChange. Restoring a saved value afterwards is no such building: it does fire.
    bool Loading() const { return FLoading; }
    void setLoading(bool NewValue) { FLoading = NewValue; }

    QSize sizeHint() const override;

signals:
    void OnChange(QObject* Sender);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    enum TUpDownDirection { updNone, updUp, updDown };

    QWidget* CreateUpDown();
    QToolButton* CreateArrow(Qt::ArrowType Arrow, TUpDownDirection Direction);

    void EditChange();
    // True when the key is used up here and the edit must not see it.
    bool EditKeyDown(const QKeyEvent& Key);
    void UpDownChangingEx(TUpDownDirection Direction);
    void SelectAllText();
    void DoExit();
    void FocusEnters(const QFocusEvent& Event);
    void FocusLeaves(const QFocusEvent& Event);
    void ShowValue();
    double ClampValue(double X) const;
    QString FilteredText() const;
    void AttachEditChange();

    double FValue = 0.0;
    double FMinValue = -10.0;
    double FMaxValue = 10.0;
    double FIncrement = 0.1;
    int FDecimals = 2;
    QWidget* UpDown = nullptr;
    TMyEdit* EditBox = nullptr;
    QMetaObject::Connection FEditChange;
    // The focus went off with the window or to a popup, and comes back without an entry.
    bool FFocusAway = false;
    bool FShowHint = true;
    bool FLoading = false;
};
