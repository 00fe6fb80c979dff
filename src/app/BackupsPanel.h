#pragma once

#include "BackupDeletion.h"
#include "BackupList.h"

#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QFutureWatcher>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// The backups in the backup root, newest first: number, when made, state, size and what deleting
// it would free, with the space left on the backup disk; and what can be done to the selected
// one: restore it, verify it, show it in the file manager, delete it. Reading the root, verifying
// and deleting run in workers, so that the window never freezes on a big backup disk; one verify
// or deletion runs at a time, with its progress and a Cancel button in the panel.
class BackupsPanel : public QWidget {
    Q_OBJECT

public:
    enum Column { ColNumber, ColMade, ColState, ColSize, ColOnlyHere, ColumnCount };

    explicit BackupsPanel(QWidget* parent = nullptr);
    ~BackupsPanel() override;

    QTreeWidget* lstBackups;
    QLabel* lblSpace;
    QPushButton* btnRestore;
    QPushButton* btnVerify;
    QPushButton* btnShow;
    QPushButton* btnDelete;
    QProgressBar* prgWork;
    QLabel* lblWork;
    QPushButton* btnCancelWork;

    // Lists Root from now on, once its edit has been still for a moment.
    void setRoot(const QString& Root);
    QString root() const { return FRoot; }
    // Reads the root again at once (after a backup, say).
    void refresh();

    // The backups as the list last read them (by ascending number).
    const QList<BackupList::Entry>& Backups() const { return FBackups; }
    // The selected backup's number, or -1.
    int SelectedBackup() const;
    void SelectBackup(int Number);

    // Actions that change the backups are off while the window backs up.
    void setActionsEnabled(bool Enabled);
    // A verify or a deletion runs.
    bool Busy() const { return FWork.isRunning(); }
    // Stops the running verify or deletion between two files; WorkEnded follows.
    void cancelWork();

    void btnVerifyClick();
    void btnDeleteClick();
    void btnShowClick();

    // What a deletion or a pruning run did, and what it could not, into the log.
    static void LogDeletion(const BackupDeletion::Result& Result);

signals:
    // The list shows the root as it is now.
    void Refreshed();
    void RestoreRequested(int Number);
    void WorkStarted();
    void WorkEnded();

private:
    struct Listing {
        QString root;
        QList<BackupList::Entry> backups;
        QString why;
        qint64 free = -1;
    };

    void CreateControls();
    void SizeColumnsForTheirTexts();
    void CreateActions();
    void StartReading();
    void ReadingFinished();
    void Fill(const Listing& Read);
    void WatchRoot();
    QTreeWidgetItem* ItemOf(const BackupList::Entry& Backup) const;
    QString SpaceText(const Listing& Read) const;
    void UpdateActions();
    const BackupList::Entry* SelectedEntry() const;
    QTreeWidgetItem* ItemFor(int Number, bool Unfinished) const;
    // Backup: a copy, since the list may be read again while a question is open.
    bool UserConfirmsDeletion(const BackupList::Entry& Backup);
    // Runs Work in a worker; Done then runs in this thread with the text it returned.
    void StartWork(const QString& Title, std::function<void()> Work, std::function<void()> Done);
    void WorkFinished();
    void ShowWorkProgress(int Percent, const QString& Text);

    QString FRoot;
    QTimer FRootSettled;
    // Backups made or deleted elsewhere (by the unattended backup, say) show without a click.
    QFileSystemWatcher FRootWatcher;
    QFutureWatcher<Listing> FReading;
    bool FReadAgain = false;
    QList<BackupList::Entry> FBackups;
    bool FActionsEnabled = true;

    QFutureWatcher<void> FWork;
    std::atomic<bool> FCancel{false};
    std::function<void()> FWorkDone;
    QElapsedTimer FWorkClock;
};
