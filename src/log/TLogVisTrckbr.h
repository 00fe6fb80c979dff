#pragma once

#include "TLogVerbLvl.h"

#include <QFrame>
#include <QPointer>

class QLabel;
class QSlider;
class TLogGrid;

// A slider that sets which levels a log grid shows, with a label naming the lowest level shown.
// Slider positions are the level ordinals: lvVerbose (1) to lvErrors (6), and lvDebug (0) only
// while ShowDebugMsg is set. Moving the slider refilters and repopulates the grid at once.
//
// A composite control: a form's settings keep the panel's level under the panel's name, never
// its inner slider, so two panels on one form keep a level each.
class TLogVisTrckbr : public QFrame {
    Q_OBJECT
    // The level as its ordinal, for the settings store, which sits below the log view and so
    // knows the panel only through Qt's meta-object. Writing moves the slider, clamped to it.
    Q_PROPERTY(int VerbosityAsInt READ VerbosityAsInt WRITE SetVerbosityAsInt)

public:
    static constexpr int SliderWidth = 150;

    explicit TLogVisTrckbr(QWidget* parent = nullptr);

    TLogGrid* Log() const { return FLog; }
    // Attaches the grid (not owned) and moves the slider to the grid's filter.
    void SetLog(TLogGrid* Value);

    bool ShowDebugMsg() const { return FShowDebugMsg; }
    // Lets the slider reach lvDebug, or not; a slider at lvDebug moves up to lvVerbose.
    void SetShowDebugMsg(bool Value);

    TLogVerbLvl Verbosity() const;
    void SetVerbosity(TLogVerbLvl Value);
    int VerbosityAsInt() const { return int(Verbosity()); }
    void SetVerbosityAsInt(int Value);

    QSlider* TrackBar() const { return FTrackBar; }

    // Applies the slider's level to the grid, names it in the label, tells OnVerbChanged and
    // repopulates the grid. Without a grid only an error box appears.
    void TrackBarChange();

    QLabel* const VerboLabel;

signals:
    void OnVerbChanged(TLogVisTrckbr* Sender);

private:
    QSlider* const FTrackBar;
    QPointer<TLogGrid> FLog;
    bool FShowDebugMsg = false;
};
