#pragma once

#include "TForm.h"

#include <QPointer>
#include <QRect>
#include <QSize>

class QCheckBox;
class QCloseEvent;
class QFrame;
class QLayout;
class QPushButton;
class QShowEvent;
class TLogGrid;
class TLogVisTrckbr;

// The application's log window: the application log in a grid, with switches for the time
// column and for popping up on errors, the verbosity slider and a button that empties the log.
// There is one, made by CreateFormAppData; closing it only hides it, and it never keeps the
// application running on its own. It comes up without taking the focus, and beside the main window
// rather than over it: where it has no position of its own yet (none saved, never shown), or where
// its position would cover the main window, it is placed beside it each time it is shown.
class TfrmRamLog : public TForm {
    Q_OBJECT

public:
    static constexpr int DesignLeft = 549;
    static constexpr int DesignTop = 450;
    static constexpr int DesignWidth = 714;
    static constexpr int DesignHeight = 513;

    explicit TfrmRamLog(QWidget* parent = nullptr);
    ~TfrmRamLog() override;

    // Creates the hidden log window through the application object, restores its position and
    // attaches it to the application's log. EAssertionFailed when it exists already.
    static void CreateFormAppData();

    QFrame* Container = nullptr;
    TLogGrid* Log = nullptr;
    QFrame* pnlBottom = nullptr;
    QCheckBox* chkShowTime = nullptr;
    QCheckBox* chkLogOnError = nullptr;
    TLogVisTrckbr* trkLogVerb = nullptr;
    QPushButton* btnClear = nullptr;

    // Where a window whose frame has Size goes beside the frame Anchor inside Area: to the right
    // of Anchor, else to the left, else below, else above, on the first side where it fits whole.
    // Where it fits nowhere, inside Area (and cut to its size) where it covers the least of Anchor:
    // towards a corner of Area where that covers less, else at the height of Anchor's top and to
    // its right.
    static QRect PlacementBeside(const QRect& Anchor, const QSize& Size, const QRect& Area);

    void btnClearClick();
    void chkLogOnErrorClick();
    void chkShowTimeClick();

protected:
    void FormCreate() override;
    void FormClose(QCloseEvent* event) override;
    void FormDestroy() override;
    void showEvent(QShowEvent* event) override;

private:
    // Moves the window beside the main window when it has no position of its own yet, or when
    // that covers more of the main window than a place beside it would.
    void PlaceBesideMainForm();

    QLayout* CreateGrid();
    QWidget* CreateBottomPanel();
    void CreateBottomControls();

    // The window has a position of its own: restored from the settings, or shown before.
    bool FHasOwnPosition = false;
};

// The log window while it exists; null before CreateFormAppData and after it is destroyed.
extern QPointer<TfrmRamLog> frmRamLog;
