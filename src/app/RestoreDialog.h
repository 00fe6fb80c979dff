#pragma once

#include "BackupList.h"
#include "RestoreCommand.h"
#include "RestoreView.h"

#include <QDialog>
#include <QFutureWatcher>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTreeWidget;

// Restores a backup of the backup root as a Thunderbird profile: the user picks the backup from
// the list (number, date, state, size), and either a name for a new profile (the safe way, and
// the default) or the current profile, which is then replaced after a question that says what
// becomes of it. The restore runs in a worker with progress and Cancel; at its end a message says
// how to open the restored profile, and the dialog closes. A refusal or a cancel changes nothing
// and leaves the dialog open for another try.
class RestoreDialog : public QDialog, private RestoreView {
    Q_OBJECT

public:
    // Root: the backup root; CurrentProfile: the profile folder the window backs up (empty: none).
    RestoreDialog(const QString& Root, const QString& CurrentProfile, QWidget* parent = nullptr);
    ~RestoreDialog() override;

    QTreeWidget* lstBackups;
    QRadioButton* rdoNewProfile;
    QLineEdit* edtProfileName;
    QLabel* lblNewProfile;
    QRadioButton* rdoReplace;
    QLabel* lblReplace;
    QLabel* lblWarning;
    QProgressBar* prgRestore;
    QLabel* lblStatus;
    QPushButton* btnRestore;
    QPushButton* btnClose;

    // Selects the backup Number in the list, if it is there and can be restored.
    void SelectBackup(int Number);
    // The number of the selected backup, or -1.
    int SelectedBackup() const;
    // The profile name suggested for Number: "Thunderbird<N> <date it was made>", made unique
    // among the Thunderbird folder's profiles.
    QString SuggestedName(int Number) const;

    // Starts the restore the dialog is set to, after the questions it needs.
    void btnRestoreClick();
    // Closes the dialog, or cancels a running restore.
    void btnCloseClick();
    bool Running() const { return FRunning; }
    // Cancels a running restore and closes the dialog once it has ended; closes it at once
    // otherwise.
    void StopAndClose();

    // Where the version of the installed Thunderbird comes from (RestoreCommand's default unless
    // set).
    void setInstalledVersion(std::function<QString()> Version) {
        FInstalledVersion = std::move(Version);
    }

signals:
    // A restore has ended, whatever its outcome.
    void RestoreEnded(RestoreCommand::Outcome Outcome);

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void CreateControls();
    void FillBackupList();
    void BackupSelected();
    void UpdateControls();
    // The selected backup's entry, or nullptr.
    const BackupList::Entry* SelectedEntry() const;
    // Asks what a restore of Backup needs asked first; false when the user said no.
    bool UserConfirms(const BackupList::Entry& Backup, bool& AllTheSame);
    void StartRestore(const RestoreCommand::Request& Request, bool AllTheSame);
    void RestoreFinished();

    // RestoreView, in the dialog's thread.
    void setCaption(const QString& caption) override;
    void reportInfo(const QString& text) override;
    void reportWarning(const QString& text) override;
    void reportNotCopied(const QString& path, const QString& reason) override;
    void reportNotKept(const QString& path, const QString& what) override;
    bool restoreAllTheSame(const QString& why) override;
    void showError(const QString& text) override;
    void showProgress(const TreeCopyResult& soFar, qint64 elapsedMs) override;

    QString FRoot;
    QString FCurrentProfile;
    // The Thunderbird folder a new profile goes into; empty when none was found.
    QString FThunderbirdFolder;
    QList<BackupList::Entry> FBackups;
    // The name was typed by the user: choosing another backup leaves it.
    bool FNameTyped = false;
    std::function<QString()> FInstalledVersion;

    bool FRunning = false;
    bool FCloseWhenDone = false;
    std::unique_ptr<RestoreView> FWorkerView;
    QFutureWatcher<RestoreCommand::Outcome> FWatcher;
    // What the running restore reported.
    QStringList FInfos;
    QStringList FWarnings;
    QString FError;
};
