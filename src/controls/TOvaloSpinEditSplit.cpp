#include "TOvaloSpinEditSplit.h"

#include "CompositeControl.h"
#include "SystemInfo.h"
#include "TOvaloSpinEdit.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

namespace {

// The gaps are the parts' margins added up: 3 pixels on either side of each part, except that
// the front caption sits flush left and keeps 6 pixels to its right; 2 pixels close the strip
// after the end caption.
constexpr int FrontToSpin = 6 + 3;
constexpr int SpinToEnd = 3 + 3;
constexpr int AfterEnd = 2;

} // namespace

TOvaloSpinEditSplit::TOvaloSpinEditSplit(QWidget* parent)
    : QWidget(parent), FLabelFront(new QLabel(QStringLiteral("Front label"), this)),
      FSpin(new TOvaloSpinEdit(this)), FLabelEnd(new QLabel(QStringLiteral("%"), this)),
      FLayout(new QHBoxLayout(this)) {
    MarkCompositeControl(this);
    setFixedHeight(22);

    FLabelFront->setObjectName(QStringLiteral("LabelFront"));
    FLabelFront->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    FSpin->setObjectName(QStringLiteral("Spin"));
    FSpin->setFixedWidth(50);
    FSpin->SetMinValue(0);
    FSpin->SetMaxValue(10);
    FLabelEnd->setObjectName(QStringLiteral("LabelEnd"));
    FLabelEnd->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    FLayout->setContentsMargins(0, 0, AfterEnd, 0);
    FLayout->setSpacing(0);
    FLayout->addWidget(FLabelFront);
    FLayout->addSpacing(FrontToSpin);
    FLayout->addWidget(FSpin);
    FLayout->addSpacing(SpinToEnd);
    FLayout->addWidget(FLabelEnd);
    ArrangeControls();
}

QString TOvaloSpinEditSplit::Caption1() const {
    return FLabelFront->text();
}

void TOvaloSpinEditSplit::SetCaption1(const QString& NewValue) {
    FLabelFront->setText(NewValue);
    ArrangeControls();
}

QString TOvaloSpinEditSplit::Caption2() const {
    return FLabelEnd->text();
}

void TOvaloSpinEditSplit::SetCaption2(const QString& NewValue) {
    FLabelEnd->setText(NewValue);
    ArrangeControls();
}

int TOvaloSpinEditSplit::Value() const {
    return FSpin->Value();
}

void TOvaloSpinEditSplit::SetValue(int NewValue) {
    FSpin->SetValue(NewValue);
}

bool TOvaloSpinEditSplit::event(QEvent* event) {
    // Polishing is the first moment the style in force is known, just before the strip is
    // first shown.
    if (event->type() == QEvent::Polish) {
        // A custom style may paint the parent in ways the strip cannot show through.
        if (CustomStyleActive())
            setAutoFillBackground(true);
        ArrangeControls();
    }
    return QWidget::event(event);
}

void TOvaloSpinEditSplit::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange ||
        (event->type() == QEvent::ParentChange && parentWidget()))
        ArrangeControls();
}

void TOvaloSpinEditSplit::ArrangeControls() {
    FLayout->invalidate();
    const int width = FLayout->sizeHint().width();
    if (minimumWidth() == width && maximumWidth() == width)
        return;
    setFixedWidth(width);
}
