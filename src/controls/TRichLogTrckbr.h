#pragma once

#include "TLogVerb.h"
#include "TRichLog.h"

#include <QFrame>
#include <QPointer>

class QEvent;
class QLabel;
class QSlider;

// A label and a slider that set the verbosity of a rich-text log: the slider's positions are the
// level ordinals, and moving it sets the log's verbosity, names the level in the label and tells
// OnVerbChanged. Only rows added afterwards are filtered by the new level. The settings store
// keeps the panel as one control (the slider's position under the panel's name).
class TRichLogTrckbr : public QFrame {
    Q_OBJECT

public:
    explicit TRichLogTrckbr(QWidget* parent = nullptr);

    TRichLog* Log() const { return FLog; }
    // Attaches the log (not owned) and gives it the slider's level: the slider decides, the log
    // follows. nullptr detaches.
    void SetLog(TRichLog* Value);

    // The slider's position as a level.
    TLogVerb Verbosity() const;
    void SetVerbosity(TLogVerb Value);

    QSlider* TrackBar() const { return FTrackBar; }

    // Applies the slider's position to the log and the label, then tells OnVerbChanged; ignored
    // while the panel is being set up. Raises EAssertionFailed("No log assigned!") without a log.
    void TrackBarChange();

    QLabel* const VerboLabel;

signals:
    void OnVerbChanged(TRichLogTrckbr* Sender);

protected:
    bool event(QEvent* e) override;

private:
    // Sets the slider up and puts it at lvInfos; the first call also lays the panel out. Runs
    // when the panel is constructed and again when it is polished, just before it is first
    // shown: the slider is back at lvInfos then, and an attached log follows it.
    void CreateWnd();

    QPointer<TRichLog> FLog;
    QSlider* const FTrackBar;
    // Whether the one-time set-up has been done.
    bool Initialized = false;
    // The panel is being constructed: slider changes are its own, and there is no log yet.
    bool FCreating = true;
};
