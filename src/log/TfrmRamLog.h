#pragma once

#include "TForm.h"

#include <QPointer>

class QCheckBox;
class QCloseEvent;
class QFrame;
class QLayout;
class QPushButton;
class TLogGrid;
class TLogVisTrckbr;

// The application's log window: the application log in a grid, with switches for the time
// column and for popping up on errors, the verbosity slider and a button that empties the log.
// There is one, made by CreateFormAppData; closing it only hides it, and it never keeps the
// application running on its own.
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

    void btnClearClick();
    void chkLogOnErrorClick();
    void chkShowTimeClick();

protected:
    void FormCreate() override;
    void FormClose(QCloseEvent* event) override;
    void FormDestroy() override;

private:
    QLayout* CreateGrid();
    QWidget* CreateBottomPanel();
    void CreateBottomControls();
};

// The log window while it exists; null before CreateFormAppData and after it is destroyed.
extern QPointer<TfrmRamLog> frmRamLog;
