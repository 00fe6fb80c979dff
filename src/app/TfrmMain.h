#pragma once

#include "AutomaticBackupUnits.h"
#include "BackupView.h"
#include "BackupsPanel.h"
#include "RestoreDialog.h"
#include "TForm.h"
#include "TFormLoading.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QWidget;
class TInternetLabel;
class TOvaloPathEdit;
class TOvaloSpinEdit;

// The program's window: the profile folder, the backup root, the backup number and the button
// that starts a backup. It restores its placement, folders and number once the event loop runs
// (on MSG_LateInitialize) and saves them when it is destroyed.
class TfrmMain : public TForm, private BackupView {
    Q_OBJECT

public:
    static constexpr int DesignLeft = 450;
    static constexpr int DesignTop = 311;
    static constexpr int DesignWidth = 678;
    static constexpr int DesignHeight = 201;
    // A click this soon after "Start backup" turned into "Cancel" or back was aimed at the old
    // meaning, and does nothing.
    static constexpr qint64 MeaningChangeGuardMs = 500;

    explicit TfrmMain(QWidget* parent = nullptr);

    QLabel* lblInfo;
    TOvaloPathEdit* PathIn;
    TOvaloPathEdit* PathOut;
    QWidget* pnlRight;
    QLabel* Label1;
    TOvaloSpinEdit* spnCurNo;
    // Keep the last N complete backups after each good one; 0 keeps all.
    QLabel* lblKeepLast;
    TOvaloSpinEdit* spnKeepLast;
    QCheckBox* chkFullCopy;
    // "Back up automatically, every N days": the systemd units of unattended backups.
    QCheckBox* chkAutoBackup;
    TOvaloSpinEdit* spnAutoDays;
    QLabel* lblAutoDays;
    // The last good backup, and when the next unattended one is due or what it waits for.
    QLabel* lblSchedule;
    // Shows and switches the autostart entry that the application keeps (AutoStartUp).
    QCheckBox* chkAutoStartUp;
    QPushButton* btnStart;
    // The backups in the backup root, and what can be done to them.
    BackupsPanel* pnlBackups;
    // The panel's Restore... button.
    QPushButton* btnRestore;
    QPushButton* btnLog;
    QProgressBar* prgBackup;
    TInternetLabel* inetHome;
    // The bottom row: inetHome; lblProgress while a backup runs; pnlEnding after it.
    QStackedWidget* pnlBottom;
    QLabel* lblProgress;
    QWidget* pnlEnding;
    QLabel* lblEnding;
    QPushButton* btnOpenBackup;

    // Starts a backup; while one runs, the button reads "Cancel" and a click stops it. The second
    // click of a double click is ignored either way.
    void btnStartClick();
    // Opens the dialog that restores a backup of the backup root as a Thunderbird profile, with
    // the backup Number chosen in it when it can be restored.
    void btnRestoreClick(int Number = -1);
    // The restore dialog while it is open, or nullptr.
    RestoreDialog* RestoreDialogOpen() const { return FRestoreDialog; }
    // For a logout or a termination signal: cancels a running backup, then closes the window
    // (saving its state) and ends the program.
    void StopAndQuit();

protected:
    // How the switch "Back up automatically" runs systemctl.
    virtual AutomaticBackupUnits::Systemctl Systemctl() const;
    // The options for the copy in its worker thread: what it reports is handed to this window's
    // thread, progress at most every ProgressIntervalMs.
    virtual TreeCopyOptions WorkerOptions(const TreeCopyOptions& options);
    // The copy runs in a worker while this window stays alive.
    TreeCopyResult copyTree(StagedBackup& backup, const QString& from,
                            const TreeCopyOptions& options) override;
    // So does the count before it.
    TreeSize measureTree(const QString& folder) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Enter and keypad Enter press the focused button, and "Start backup" when the focus is on
    // no button and no text edit.
    void keyPressEvent(QKeyEvent* event) override;
    void FormClose(QCloseEvent* event) override;
    void FormDestroy() override;
    void LateInitialize() override;

private:
    void CreatePathEdits();
    void CreateRightPanel();
    void CreateHomeLink();
    void CreateEndingRow();
    void CreateBackupsPanel();
    void SetAutoStartUp(bool On);
    void CreateAutoBackupRow();
    // Shows whether the units are on, or why they cannot be, once the state is loaded.
    void ShowAutoBackupState();
    void SetAutoBackup(bool On);
    // Shows and logs a failure to switch the units, and what systemd has enabled since.
    void ReportAutoBackupProblem(const QString& Problem);
    // The units name the profile and the interval comes from the settings: both are kept up to
    // date once the edits have settled.
    void AutoBackupSettingsChanged();
    void ApplyAutoBackupSettings();
    void ShowSchedule();
    // A verify or a deletion in the panel holds the backup controls until it ends.
    void ShowPanelWorking(bool Working);
    void CloseAfterPanelWork();
    void MakeRoomForTheControls();
    void LogBackupStart();
    // Deletes the complete backups beyond the last spnKeepLast, never Made, in the worker.
    void KeepLastBackups(int Made);
    void SetInputsEnabled(bool Enabled);
    void ShowBackupRunning(bool Running);
    bool IsSecondClickOfDouble();
    // Whether the click being handled was pressed before "Start backup" turned into "Cancel" or
    // back, or just after: it was meant for what the button did before.
    bool IsClickMeantForTheOtherMeaning();
    // Asks whether to stop the backup and close, without holding up the backup meanwhile: a
    // backup that ends while the question is open is completed, and the answer then only says
    // whether to close.
    void AskToStopAndClose();
    void CloseWhenBackupEnds();
    void CloseAfterRestore();
    // Runs Work in a worker thread and returns once it is over, keeping the window alive
    // meanwhile; an exception it raises is raised here.
    void RunInWorker(const std::function<void()>& Work);
    void ShowRootHint();

    // Takes a backup number that an unattended backup stored since this window last read or
    // wrote it, when it is higher than the one shown.
    void AdoptNumberSavedElsewhere();
    void SaveFormIni(TFormLoading Loading);
    void LoadFormIni(TFormLoading Loading);

    // BackupView
    QString inputFolder() const override;
    QString backupRoot() const override;
    int backupNumber() const override;
    bool fullCopy() const override;
    void setBackupNumber(int number) override;
    void setCaption(const QString& caption) override;
    void showReminder() override;
    void reportNotCopied(const QString& path, const QString& reason) override;
    void reportNotKept(const QString& path, const QString& what) override;
    void reportInfo(const QString& text) override;
    void showEnding(const QString& text, const QString& folder) override;
    void showProgress(const TreeCopyResult& soFar, qint64 elapsedMs) override;
    void showError(const QString& text) override;
    bool backUpWhileThunderbirdRuns() override;
    bool backUpNonProfile(const QString& why) override;
    // A report from the worker, handed on to this window's thread.
    std::function<void(const QString&, const QString&)>
    Queued(const std::function<void(const QString&, const QString&)>& report);
    std::function<void(const QString&)> Queued(const std::function<void(const QString&)>& report);

    bool FBackingUp = false;
    QPointer<RestoreDialog> FRestoreDialog;
    // Set when a close was confirmed (or asked for by a signal) during a backup.
    bool FCloseWhenDone = false;
    bool FQuitWhenClosed = false;
    // Time stamps of input events: the press behind the click being handled, and the one that
    // started the last backup; -1 when none.
    qint64 FLastPress = -1;
    qint64 FStartPress = -1;
    // The window's own clock, in ms: when the button was last pressed (-1: not since its last
    // click) and when it last changed its meaning (-1: never).
    QElapsedTimer FClock;
    qint64 FLastPressAt = -1;
    qint64 FMeaningChangedAt = -1;
    bool FAskingToStop = false;
    // The folder the last backup's ending names, which btnOpenBackup opens.
    QString FEndingFolder;
    // The number in the settings file as this window last read or wrote it; -1 when none.
    int FKnownSavedNumber = -1;
    QTimer FAutoBackupSettled;
    // Whether a systemd user instance runs, as asked once at the start.
    bool FAutoBackupAvailable = false;
    QTimer FScheduleClock;
    // Set once the stored state has been loaded; only then is there something to save.
    bool FStateLoaded = false;
};
