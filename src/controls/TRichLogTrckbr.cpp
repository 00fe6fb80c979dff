/*
 * Lets the user pick a log verbosity with a horizontal slider beside a caption naming the level,
 * and passes each pick on to the assigned TRichLog. CreateWnd builds the layout once, from the
 * constructor, and reruns its slider setup when the frame is polished. Each slider move, once
 * FCreating is cleared, sets the log's verbosity, rewrites the caption and fires OnVerbChanged.
 */
#include "TRichLogTrckbr.h"

#include "Assert.h"
#include "CompositeControl.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>

namespace {

QString VerbosityCaption(TLogVerb Level) {
    return QStringLiteral("Log verbosity: ") + LogVerb2String(Level);
}

} // namespace

TRichLogTrckbr::TRichLogTrckbr(QWidget* parent)
    : QFrame(parent), VerboLabel(new QLabel(this)), FTrackBar(new QSlider(Qt::Horizontal, this)) {
    MarkCompositeControl(this);
    CreateWnd();
}

// The log takes the slider's current level at once, so the two agree before the user moves
// anything.
void TRichLogTrckbr::SetLog(TRichLog* Value) {
    FLog = Value;
    if (Value != nullptr)
        Value->SetVerbosity(Verbosity());
}

TLogVerb TRichLogTrckbr::Verbosity() const {
    return TLogVerb(FTrackBar->value());
}

void TRichLogTrckbr::SetVerbosity(TLogVerb Value) {
    FTrackBar->setValue(int(Value));
}

void TRichLogTrckbr::TrackBarChange() {
    if (FCreating)
        return;
    // A slider move with no log assigned fails this check, so SetLog must come before the user can
    // move the slider.
    Assert(FLog != nullptr, QStringLiteral("No log assigned!"));
    const TLogVerb level = Verbosity();
    FLog->SetVerbosity(level);
    VerboLabel->setText(VerbosityCaption(level));
    emit OnVerbChanged(this);
}

bool TRichLogTrckbr::event(QEvent* e) {
    const bool handled = QFrame::event(e);
    // This runs after the base handler, so a polish repeats the slider setup, which puts the
    // slider back to lvInfos.
    if (e->type() == QEvent::Polish)
        CreateWnd();
    return handled;
}

void TRichLogTrckbr::CreateWnd() {
    if (!Initialized) {
        resize(260, 27);
        setFrameShape(QFrame::NoFrame);
        VerboLabel->setObjectName(QStringLiteral("VerboLabel"));
        VerboLabel->setAlignment(Qt::AlignCenter);
        // A Qt tool tip breaks lines at LF; a CR would show as a second, empty line.
        VerboLabel->setToolTip(
            QStringLiteral("Log verbosity\nHide all messages below this level."));
        VerboLabel->setText(VerbosityCaption(TLogVerb::lvInfos));
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(VerboLabel, 1);
        layout->addWidget(FTrackBar);
        Initialized = true;
    }
    // The slider's positions are the level ordinals from lvVerbose to lvErrors, so Verbosity can
    // cast its value straight back.
    FTrackBar->setRange(int(TLogVerb::lvVerbose), int(TLogVerb::lvErrors));
    FTrackBar->setToolTip(QStringLiteral("Hide all messages below this level"));
    FTrackBar->setObjectName(QStringLiteral("VerbosityTrackbar"));
    // UniqueConnection keeps the rerun on polish from connecting TrackBarChange a second time.
    connect(FTrackBar, &QSlider::valueChanged, this, &TRichLogTrckbr::TrackBarChange,
            Qt::UniqueConnection);
    FTrackBar->setValue(int(TLogVerb::lvInfos));
    FCreating = false;
}
