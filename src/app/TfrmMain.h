#pragma once

#include "BackupView.h"
#include "TForm.h"
#include "TFormLoading.h"

class QLabel;
class QPushButton;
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

    explicit TfrmMain(QWidget* parent = nullptr);

    QLabel* lblInfo;
    TOvaloPathEdit* PathIn;
    TOvaloPathEdit* PathOut;
    QWidget* pnlRight;
    QLabel* Label1;
    TOvaloSpinEdit* spnCurNo;
    QPushButton* btnStart;
    TInternetLabel* inetHome;

    void btnStartClick();

protected:
    void FormClose(QCloseEvent* event) override;
    void FormDestroy() override;
    void LateInitialize() override;

private:
    void CreatePathEdits();
    void CreateRightPanel();
    void CreateHomeLink();
    void SetInputsEnabled(bool Enabled);

    void SaveFormIni(TFormLoading Loading);
    void LoadFormIni(TFormLoading Loading);

    // BackupView
    QString inputFolder() const override;
    QString backupRoot() const override;
    int backupNumber() const override;
    void setBackupNumber(int number) override;
    void setCaption(const QString& caption) override;
    void showReminder() override;
    void reportNotCopied(const QString& path, const QString& reason) override;
    void reportNotKept(const QString& path, const QString& what) override;
    void reportInfo(const QString& text) override;
    void showError(const QString& text) override;
    void showProgress(qint64 filesCopied, qint64 bytesCopied) override;
    TreeCopyResult copyTree(StagedBackup& backup, const QString& from,
                            const TreeCopyOptions& options) override;
    // The options for a copy in a worker thread: what it reports is handed to this window's
    // thread, progress at most every ProgressIntervalMs.
    TreeCopyOptions WorkerOptions(const TreeCopyOptions& options);
    // A report from the worker, handed on to this window's thread.
    std::function<void(const QString&, const QString&)>
    Queued(const std::function<void(const QString&, const QString&)>& report);

    bool FBackingUp = false;
    // Set once the stored state has been loaded; only then is there something to save.
    bool FStateLoaded = false;
};
