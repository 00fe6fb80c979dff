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
// application running on its own. It comes up without taking the focus, and unless the settings
// hold its position, it first shows beside the main window rather than over it.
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
    // Where it fits nowhere, on the side that leaves the most of it clear of Anchor, moved into
    // Area (and cut to Area's size).
    static QRect FirstPlacement(const QRect& Anchor, const QSize& Size, const QRect& Area);

    void btnClearClick();
    void chkLogOnErrorClick();
    void chkShowTimeClick();

protected:
    void FormCreate() override;
    void FormClose(QCloseEvent* event) override;
    void FormDestroy() override;
    void showEvent(QShowEvent* event) override;

private:
    void PlaceBesideMainForm();

    QLayout* CreateGrid();
    QWidget* CreateBottomPanel();
    void CreateBottomControls();

    bool FPlaceOnFirstShow = false;
};

// The log window while it exists; null before CreateFormAppData and after it is destroyed.
extern QPointer<TfrmRamLog> frmRamLog;
