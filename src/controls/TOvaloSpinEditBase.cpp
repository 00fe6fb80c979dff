#include "TOvaloSpinEditBase.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionSpinBox>

#include <algorithm>
#include <limits>
#include <optional>

namespace {

std::optional<int> parseInteger(QStringView text) {
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

} // namespace

TOvaloSpinEditBase::TOvaloSpinEditBase(QWidget* parent) : QSpinBox(parent) {
    // QSpinBox must never clamp on its own: the bounds are enforced here, where the contract
    // says so, and out-of-range text has to stay visible.
    setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    // QSpinBox would leave its field empty until first shown.
    lineEdit()->setText(textFromValue(0));
    FLastText = text();
    connect(lineEdit(), &QLineEdit::textChanged, this, &TOvaloSpinEditBase::NoticeText);
    connect(this, &QSpinBox::textChanged, this, &TOvaloSpinEditBase::NoticeText);
}

int TOvaloSpinEditBase::Value() const {
    return parseInteger(number(text())).value_or(FMinValue);
}

void TOvaloSpinEditBase::SetValue(int NewValue) {
    if (FMinValue != FMaxValue) {
        if (NewValue < FMinValue)
            NewValue = FMinValue;
        else if (NewValue > FMaxValue)
            NewValue = FMaxValue;
    }
    // Also rewrites a text that reads as another number ("007", "-") into the number's text.
    setValue(NewValue);
    NoticeText();
}

void TOvaloSpinEditBase::SetMinValue(int NewValue) {
    FMinValue = NewValue;
    updateGeometry();
    update();
}

void TOvaloSpinEditBase::SetMaxValue(int NewValue) {
    FMaxValue = NewValue;
    updateGeometry();
    update();
}

void TOvaloSpinEditBase::Change() {
    emit OnChange(this);
}

void TOvaloSpinEditBase::stepBy(int steps) {
    if (isReadOnly())
        return;
    // A step beyond the int range stops at its end instead of wrapping around.
    const qint64 target = qint64(Value()) + qint64(steps) * Increment();
    SetValue(int(std::clamp<qint64>(target, std::numeric_limits<int>::min(),
                                    std::numeric_limits<int>::max())));
    if (style()->styleHint(QStyle::SH_SpinBox_SelectOnStep, nullptr, this))
        selectAll();
}

QAbstractSpinBox::StepEnabled TOvaloSpinEditBase::stepEnabled() const {
    if (isReadOnly())
        return StepNone;
    if (FMinValue == FMaxValue)
        return StepUpEnabled | StepDownEnabled;
    const int value = Value();
    StepEnabled enabled = StepNone;
    if (value < FMaxValue)
        enabled |= StepUpEnabled;
    if (value > FMinValue)
        enabled |= StepDownEnabled;
    return enabled;
}

QValidator::State TOvaloSpinEditBase::validate(QString& input, int&) const {
    // Signs and digits may be typed in any order and any amount, out of range included; what
    // does not make an integer simply reads as MinValue.
    const QStringView digits = number(input);
    const bool typeable = std::all_of(digits.begin(), digits.end(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || c == u'+' || c == u'-';
    });
    if (!typeable)
        return QValidator::Invalid;
    return parseInteger(digits) ? QValidator::Acceptable : QValidator::Intermediate;
}

void TOvaloSpinEditBase::fixup(QString& input) const {
    // A field left holding no integer shows the value it reads as, rather than QSpinBox's
    // previous value.
    if (!parseInteger(number(input)))
        input = prefix() + textFromValue(FMinValue) + suffix();
}

int TOvaloSpinEditBase::valueFromText(const QString& text) const {
    return parseInteger(number(text)).value_or(FMinValue);
}

QString TOvaloSpinEditBase::textFromValue(int value) const {
    // Plain ASCII digits without group separators, whatever the locale: the text is also what
    // Value reads back.
    return QString::number(value);
}

void TOvaloSpinEditBase::focusOutEvent(QFocusEvent* event) {
    if (FMinValue != FMaxValue) {
        const int value = Value();
        if (value < FMinValue || value > FMaxValue)
            SetValue(value);
    }
    QSpinBox::focusOutEvent(event);
    NoticeText();
}

void TOvaloSpinEditBase::keyPressEvent(QKeyEvent* event) {
    QSpinBox::keyPressEvent(event);
    NoticeText();
}

void TOvaloSpinEditBase::showEvent(QShowEvent* event) {
    QSpinBox::showEvent(event);
    NoticeText();
}

void TOvaloSpinEditBase::NoticeText() {
    const QString current = text();
    if (current == FLastText)
        return;
    FLastText = current;
    Change();
}

QSize TOvaloSpinEditBase::sizeHint() const {
    return fieldHint(lineEdit()->sizeHint().height());
}

QSize TOvaloSpinEditBase::minimumSizeHint() const {
    return fieldHint(lineEdit()->minimumSizeHint().height());
}

QSize TOvaloSpinEditBase::fieldHint(int editHeight) const {
    ensurePolished();
    const QFontMetrics metrics(fontMetrics());
    int width = 0;
    for (const int bound : {FMinValue, FMaxValue})
        width = std::max(
            width, metrics.horizontalAdvance(prefix() + textFromValue(bound) + suffix() + u' '));
    width += 2; // room for the blinking cursor
    QStyleOptionSpinBox option;
    initStyleOption(&option);
    return style()->sizeFromContents(QStyle::CT_SpinBox, &option, QSize(width, editHeight), this);
}

QStringView TOvaloSpinEditBase::number(const QString& text) const {
    QStringView digits(text);
    if (!prefix().isEmpty() && digits.startsWith(prefix()))
        digits = digits.mid(prefix().size());
    if (!suffix().isEmpty() && digits.endsWith(suffix()))
        digits.chop(suffix().size());
    return digits;
}
