#include "TFloatSpinEdit.h"

#include "Assert.h"
#include "CompositeControl.h"
#include "TMyEdit.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLocale>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// A double has no more than 16 significant decimal digits worth showing.
constexpr int SignificantDigits = 16;
// Beyond this many decimals every double shows only zeros, which are dropped anyway.
constexpr int MaxDecimals = 400;
constexpr int LargeStepFactor = 10;
constexpr int UpDownWidth = 17;

// Rounds the significant digits Digits (IntegerDigits of them before the point) to their first
// Keep digits, half away from zero. A carry beyond the first digit adds an integer digit.
void RoundDigits(QString& Digits, qsizetype& IntegerDigits, qsizetype Keep) {
    if (Keep >= Digits.size())
        return;
    if (Keep < 0) {
        Digits.clear();
        return;
    }
    const bool roundUp = Digits.at(Keep) >= u'5';
    Digits.truncate(Keep);
    if (!roundUp)
        return;
    qsizetype i = Digits.size() - 1;
    for (; i >= 0 && Digits.at(i) == u'9'; --i)
        Digits[i] = u'0';
    if (i >= 0) {
        Digits[i] = QChar(Digits.at(i).unicode() + 1);
    } else {
        Digits.prepend(u'1');
        ++IntegerDigits;
    }
}

// The finite X in fixed-point notation with exactly D digits after Separator (none for D = 0).
// A negative zero keeps its sign, so that a typed "-0" survives being shown while the user goes
// on typing "-0.5"; other values that show as zero lose theirs.
QString FixedText(double X, int D, const QString& Separator) {
    const QString scientific = QString::number(std::abs(X), 'e', SignificantDigits - 1);
    const qsizetype exponentAt = scientific.indexOf(u'e');
    QString digits = scientific.left(1) + scientific.mid(2, exponentAt - 2);
    qsizetype integerDigits = scientific.mid(exponentAt + 1).toInt() + 1;
    RoundDigits(digits, integerDigits, integerDigits + D);

    const bool shownAsZero =
        std::all_of(digits.begin(), digits.end(), [](QChar c) { return c == u'0'; });
    const bool negative = std::signbit(X) && (!shownAsZero || X == 0.0);
    QString text = negative ? QStringLiteral("-") : QString();
    if (integerDigits <= 0)
        text += u'0';
    else
        text += digits.left(integerDigits).leftJustified(integerDigits, u'0');
    if (D == 0)
        return text;
    QString fraction = integerDigits < 0 ? QString(-integerDigits, u'0') : QString();
    fraction += digits.mid(std::max<qsizetype>(integerDigits, 0));
    return text + Separator + fraction.left(D).leftJustified(D, u'0');
}

// Rounds half to even, as the whole-number display promises.
QString WholeNumberText(double X) {
    const double rounded = std::nearbyint(X);
    return FixedText(rounded == 0.0 && X != 0.0 ? 0.0 : rounded, 0, QString());
}

// Group separators are refused: the edit never shows them, and a German "1.5" is no 15.
// Overflows and NaN read as 0, like any text that is no number.
double TextToFloat(const QString& Text) {
    QLocale locale;
    locale.setNumberOptions(locale.numberOptions() | QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = locale.toDouble(Text, &ok);
    return ok && !std::isnan(value) ? value : 0.0;
}

bool IsStepKey(int Key) {
    return Key == Qt::Key_Up || Key == Qt::Key_Down || Key == Qt::Key_PageUp ||
           Key == Qt::Key_PageDown;
}

// Focus that leaves with its window or for a popup (a context menu) comes back to the same
// widget, and is neither an exit nor an entry.
bool GoesAway(const QFocusEvent& Event) {
    return Event.reason() == Qt::ActiveWindowFocusReason || Event.reason() == Qt::PopupFocusReason;
}

} // namespace

QString FloatToTrimmedStr(double X, int D) {
    Assert(!std::isnan(X), QStringLiteral("Float is NAN!"));
    if (std::isinf(X))
        return X > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    if (D <= 0)
        return WholeNumberText(X);
    D = std::min(D, MaxDecimals);
    const QString separator = QLocale().decimalPoint();
    QString text = FixedText(X, D, separator);
    const qsizetype separatorPos = text.indexOf(separator) + 1;
    Assert(separatorPos > 1, QStringLiteral("Decimal separator not found!"));
    text.truncate(separatorPos - 1 + separator.size() + D);
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(separator))
        text.chop(separator.size());
    return text;
}

TFloatSpinEdit::TFloatSpinEdit(QWidget* parent) : QWidget(parent) {
    MarkCompositeControl(this);
    resize(75, 21);
    // As high as its edit line: in a layout the arrows would otherwise grow far past it.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    EditBox = new TMyEdit(this);
    EditBox->setObjectName(QStringLiteral("EditBox"));
    EditBox->setText(QStringLiteral("0.0"));
    EditBox->installEventFilter(this);
    AttachEditChange();
    UpDown = CreateUpDown();

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(EditBox, 1);
    layout->addWidget(UpDown);

    setFocusPolicy(Qt::StrongFocus);
    setFocusProxy(EditBox);
}

QWidget* TFloatSpinEdit::CreateUpDown() {
    auto* upDown = new QWidget(this);
    upDown->setObjectName(QStringLiteral("UpDown"));
    upDown->setFixedWidth(UpDownWidth);
    upDown->installEventFilter(this);
    auto* layout = new QVBoxLayout(upDown);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(CreateArrow(Qt::UpArrow, updUp));
    layout->addWidget(CreateArrow(Qt::DownArrow, updDown));
    return upDown;
}

QToolButton* TFloatSpinEdit::CreateArrow(Qt::ArrowType Arrow, TUpDownDirection Direction) {
    auto* button = new QToolButton;
    button->setObjectName(Direction == updUp ? QStringLiteral("btnUp") : QStringLiteral("btnDown"));
    button->setArrowType(Arrow);
    button->setAutoRepeat(true);
    // Clicking a button must leave the focus, and any selection, in the edit.
    button->setFocusPolicy(Qt::NoFocus);
    // The pair shares the edit line's height, however high a button would like to be.
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    button->setMinimumHeight(0);
    connect(button, &QToolButton::clicked, this,
            [this, Direction] { UpDownChangingEx(Direction); });
    return button;
}

void TFloatSpinEdit::SetValue(double NewValue) {
    const double clamped = ClampValue(NewValue);
    // NaN never equals anything, so a NaN on either side counts as a change.
    if (clamped == FValue)
        return;
    FValue = clamped;
    ShowValue();
}

QString TFloatSpinEdit::ValueAsString() const {
    return FloatToTrimmedStr(FValue, FDecimals);
}

QString TFloatSpinEdit::ValueAsString(int HowManyDecimals) const {
    return FloatToTrimmedStr(FValue, HowManyDecimals);
}

bool TFloatSpinEdit::Enabled() const {
    return EditBox->isEnabled();
}

void TFloatSpinEdit::SetEnabled(bool NewValue) {
    EditBox->setEnabled(NewValue);
    UpDown->setEnabled(NewValue);
}

QString TFloatSpinEdit::Hint() const {
    return EditBox->toolTip();
}

void TFloatSpinEdit::SetHint(const QString& NewValue) {
    EditBox->setToolTip(NewValue);
    // The buttons pass the tooltip request on to their pair.
    UpDown->setToolTip(NewValue);
}

QSize TFloatSpinEdit::sizeHint() const {
    return QSize(75, 21).expandedTo(minimumSizeHint());
}

bool TFloatSpinEdit::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ToolTip)
        return !FShowHint;
    if (watched != EditBox)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::KeyPress:
        return EditKeyDown(*static_cast<QKeyEvent*>(event));
    case QEvent::FocusIn:
        FocusEnters(*static_cast<QFocusEvent*>(event));
        break;
    case QEvent::FocusOut:
        FocusLeaves(*static_cast<QFocusEvent*>(event));
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void TFloatSpinEdit::keyPressEvent(QKeyEvent* event) {
    // The edit has no use for the step keys and passes them on; they were used here, and must
    // not scroll or move anything around the control as well.
    if (IsStepKey(event->key()))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

void TFloatSpinEdit::EditChange() {
    const QString filtered = FilteredText();
    // Empty or a lone minus is a number still being typed: the value stays as it was.
    if (filtered.isEmpty() || filtered == u"-")
        return;
    const double typed = TextToFloat(EditBox->text());
    if (typed == FValue)
        return;
    FValue = typed;
    ShowValue();
}

bool TFloatSpinEdit::EditKeyDown(const QKeyEvent& Key) {
    const bool largeStep = Key.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
    const double bigIncrement = LargeStepFactor * FIncrement;
    switch (Key.key()) {
    case Qt::Key_Up:
        SetValue(FValue + (largeStep ? bigIncrement : FIncrement));
        return false;
    case Qt::Key_Down:
        SetValue(FValue - (largeStep ? bigIncrement : FIncrement));
        return false;
    case Qt::Key_PageUp:
        SetValue(FValue - bigIncrement);
        return false;
    case Qt::Key_PageDown:
        SetValue(FValue + bigIncrement);
        return false;
    case Qt::Key_Home:
        SetValue(FMaxValue);
        return true;
    case Qt::Key_End:
        SetValue(FMinValue);
        return true;
    default:
        return false;
    }
}

void TFloatSpinEdit::UpDownChangingEx(TUpDownDirection Direction) {
    if (Direction == updUp)
        SetValue(std::min(FValue + FIncrement, FMaxValue));
    else if (Direction == updDown)
        SetValue(std::max(FValue - FIncrement, FMinValue));
}

void TFloatSpinEdit::SelectAllText() {
    EditBox->setSelection(0, EditBox->text().size());
}

void TFloatSpinEdit::DoExit() {
    if (ClampValue(FValue) != FValue)
        SetValue(FValue);
}

void TFloatSpinEdit::FocusEnters(const QFocusEvent& Event) {
    // A window's first focus arrives for the window, too, and is an entry.
    const bool comesBack = FFocusAway && GoesAway(Event);
    FFocusAway = false;
    if (!comesBack)
        SelectAllText();
}

void TFloatSpinEdit::FocusLeaves(const QFocusEvent& Event) {
    if (GoesAway(Event)) {
        FFocusAway = true;
        return;
    }
    // By the time the edit hears of it, the focus has already moved to its new widget.
    const QWidget* next = QApplication::focusWidget();
    if (next == nullptr || !isAncestorOf(next))
        DoExit();
}

void TFloatSpinEdit::ShowValue() {
    QObject::disconnect(FEditChange);
    const int caret =
        EditBox->hasSelectedText() ? EditBox->selectionStart() : EditBox->cursorPosition();
    EditBox->setText(FloatToTrimmedStr(FValue, FDecimals));
    EditBox->setCursorPosition(caret);
    AttachEditChange();
    if (!FLoading)
        emit OnChange(this);
}

double TFloatSpinEdit::ClampValue(double X) const {
    if (!(X >= FMinValue))
        return FMinValue;
    if (X <= FMaxValue)
        return X;
    return FMaxValue;
}

QString TFloatSpinEdit::FilteredText() const {
    QString filtered = EditBox->text();
    filtered.removeIf([](QChar c) { return !IsValidFloatChar(c); });
    return filtered;
}

void TFloatSpinEdit::AttachEditChange() {
    FEditChange = connect(EditBox, &QLineEdit::textChanged, this, &TFloatSpinEdit::EditChange);
}
