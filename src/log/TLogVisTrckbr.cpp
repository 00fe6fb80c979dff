/*
 * Builds a label and a slider whose positions are level ordinals. Each slider change is pushed
 * into the attached TLogGrid as its filter, and the grid is then repopulated. SetLog, SetVerbosity
 * and SetShowDebugMsg all act by moving the slider, so they reach the grid through the same
 * valueChanged path.
 */
#include "TLogVisTrckbr.h"

#include "CompositeControl.h"
#include "MessageBoxes.h"
#include "TLogGrid.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>

namespace {

QString VerbosityCaption(TLogVerbLvl Level) {
    return QStringLiteral("Log verbosity: ") + Verbosity2String(Level);
}

} // namespace

TLogVisTrckbr::TLogVisTrckbr(QWidget* parent)
    : QFrame(parent), VerboLabel(new QLabel(this)), FTrackBar(new QSlider(Qt::Horizontal, this)) {
    MarkCompositeControl(this);
    setFrameShape(QFrame::NoFrame);
    resize(260, 27);

    VerboLabel->setObjectName(QStringLiteral("VerboLabel"));
    VerboLabel->setAlignment(Qt::AlignCenter);
    VerboLabel->setToolTip(QStringLiteral("Log verbosity\nHide all messages below this level."));
    VerboLabel->setText(VerbosityCaption(lvInfos));

    FTrackBar->setObjectName(QStringLiteral("VerbosityTrackbar"));
    FTrackBar->setRange(lvVerbose, lvErrors);
    FTrackBar->setValue(lvInfos);
    FTrackBar->setToolTip(QStringLiteral("Hide all messages below this level"));
    FTrackBar->setFixedWidth(SliderWidth);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(VerboLabel, 1);
    layout->addWidget(FTrackBar);

    // Connected last: setting the slider up must not reach a grid that is not there yet.
    connect(FTrackBar, &QSlider::valueChanged, this, &TLogVisTrckbr::TrackBarChange);
}

// SetVerbosity moves the slider. That fires TrackBarChange and repopulates the grid only when the
// value actually changes.
void TLogVisTrckbr::SetLog(TLogGrid* Value) {
    FLog = Value;
    if (Value != nullptr)
        SetVerbosity(Value->Verbosity());
}

void TLogVisTrckbr::SetShowDebugMsg(bool Value) {
    FShowDebugMsg = Value;
    // Raising the minimum clamps a slider sitting at lvDebug up to lvVerbose, and that change
    // refilters the grid.
    FTrackBar->setMinimum(Value ? lvDebug : lvVerbose);
}

TLogVerbLvl TLogVisTrckbr::Verbosity() const {
    return TLogVerbLvl(FTrackBar->value());
}

void TLogVisTrckbr::SetVerbosity(TLogVerbLvl Value) {
    FTrackBar->setValue(Value);
}

void TLogVisTrckbr::SetVerbosityAsInt(int Value) {
    // QSlider clamps out-of-range values, so 9 becomes lvErrors and -1 becomes the current
    // minimum.
    FTrackBar->setValue(Value);
}

// The grid's filter is set before OnVerbChanged is emitted and before Populate runs, so listeners
// see the new level before the grid refills.
void TLogVisTrckbr::TrackBarChange() {
    if (FLog == nullptr) {
        MsgError(QStringLiteral("No log assigned!"));
        return;
    }
    const TLogVerbLvl level = Verbosity();
    FLog->SetVerbosity(level);
    VerboLabel->setText(VerbosityCaption(level));
    emit OnVerbChanged(this);
    FLog->Populate();
}
