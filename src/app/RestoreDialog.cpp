/*
 * Lets the user pick a backup from the root folder and restore it either as a new Thunderbird
 * profile or in place of the current profile. The list is filled once at construction, newest
 * first, and each row keeps the index of its entry in FBackups. btnRestoreClick checks the choice
 * and asks for confirmation; StartRestore then runs RestoreCommand on a thread-pool thread. Its
 * reports reach this dialog, as a RestoreView, through a QueuedRestoreView, and RestoreFinished
 * reads the outcome from the watcher. While FRunning is set the controls are locked, and Close,
 * Escape and the window's close button cancel instead of closing.
 */
#include "RestoreDialog.h"

#include "ApplicationLog.h"

#include "BackupProgress.h"
#include "BackupStateText.h"
#include "MessageBoxPresenter.h"
#include "MessageBoxes.h"
#include "PathText.h"
#include "ProfilesIni.h"
#include "QueuedRestoreView.h"
#include "StagedBackup.h"
#include "TAppData.h"
#include "ThunderbirdProfiles.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace {

// ColumnCount ends the loop that sizes every column except State.
enum Column { ColNumber, ColMade, ColState, ColSize, ColumnCount };

// Line break for every message-box text built here; doubled, it separates paragraphs.
const QString CrLf = QStringLiteral("\r\n");

// Whether the backup is known to hold every file of the profile, as it was when it was made.
bool KnownWhole(const BackupList::Entry& Backup) {
    // A backup that fails this is restored only after the user agrees in UserConfirms, and is
    // preselected only when no restorable backup passes it.
    return Backup.state == BackupList::State::Complete && !Backup.record.verifiedDamaged();
}

// Unfinished backups stay in the list but are disabled, so they can be neither selected nor
// restored.
bool Restorable(const BackupList::Entry& Backup) {
    return Backup.state != BackupList::State::Unfinished;
}

} // namespace

// An empty root stays empty, so the list stays empty and the label says no folder was given. An
// empty Thunderbird folder leaves the new-profile choice unavailable.
RestoreDialog::RestoreDialog(const QString& Root, const QString& CurrentProfile, QWidget* parent)
    : QDialog(parent), FRoot(Root.isEmpty() ? QString() : WithTrailingDelimiter(Root)),
      FCurrentProfile(CurrentProfile),
      FThunderbirdFolder(ThunderbirdFolderWithProfilesIni(QDir::homePath())) {
    setObjectName(QStringLiteral("dlgRestore"));
    setWindowTitle(QStringLiteral("Restore a backup"));
    setWindowModality(Qt::WindowModal);
    // The controls must exist before FillBackupList writes rows and status into them.
    // UpdateControls runs last, so the buttons are right even when nothing was preselected.
    CreateControls();
    FillBackupList();
    // The watcher belongs to this dialog, so finished arrives in the dialog's thread once the
    // worker has returned.
    connect(&FWatcher, &QFutureWatcher<RestoreCommand::Outcome>::finished, this,
            &RestoreDialog::RestoreFinished);
    UpdateControls();
}

RestoreDialog::~RestoreDialog() {
    // The worker reports into this dialog: it ends first, and a restore cut short changes nothing.
    if (FWorkerView)
        FWorkerView->requestCancel();
    // This holds the destructor until the worker has returned, so FWorkerView is not destroyed
    // while the worker still uses it.
    FWatcher.waitForFinished();
}

void RestoreDialog::CreateControls() {
    auto* layout = new QVBoxLayout(this);

    auto* lblBackups = new QLabel(
        FRoot.isEmpty() ? QStringLiteral("No backup folder specified!")
                        : QStringLiteral("Backups in %1:").arg(QDir::toNativeSeparators(FRoot)),
        this);
    lblBackups->setWordWrap(true);
    layout->addWidget(lblBackups);

    lstBackups = new QTreeWidget(this);
    lstBackups->setObjectName(QStringLiteral("lstBackups"));
    lstBackups->setRootIsDecorated(false);
    lstBackups->setUniformRowHeights(true);
    lstBackups->setHeaderLabels({QStringLiteral("Backup"), QStringLiteral("Made"),
                                 QStringLiteral("State"), QStringLiteral("Size")});
    lstBackups->headerItem()->setTextAlignment(ColSize, Qt::AlignRight | Qt::AlignVCenter);
    // Only the State column stretches; the other columns are sized to their contents in
    // FillBackupList.
    lstBackups->header()->setStretchLastSection(false);
    lstBackups->header()->setSectionResizeMode(ColState, QHeaderView::Stretch);
    lblBackups->setBuddy(lstBackups);
    connect(lstBackups, &QTreeWidget::itemSelectionChanged, this, &RestoreDialog::BackupSelected);
    // A double-click goes through the same checks and questions as the Restore button.
    connect(lstBackups, &QTreeWidget::itemDoubleClicked, this, &RestoreDialog::btnRestoreClick);
    layout->addWidget(lstBackups, 1);

    auto* choices = new QGridLayout;
    rdoNewProfile = new QRadioButton(QStringLiteral("As a &new profile named:"), this);
    rdoNewProfile->setObjectName(QStringLiteral("rdoNewProfile"));
    edtProfileName = new QLineEdit(this);
    edtProfileName->setObjectName(QStringLiteral("edtProfileName"));
    // Only the user's own edits set FNameTyped, not setText. Once a name is typed, choosing
    // another backup no longer replaces it.
    connect(edtProfileName, &QLineEdit::textEdited, this, [this] { FNameTyped = true; });
    connect(edtProfileName, &QLineEdit::textChanged, this, &RestoreDialog::UpdateControls);
    lblNewProfile = new QLabel(this);
    lblNewProfile->setObjectName(QStringLiteral("lblNewProfile"));
    lblNewProfile->setWordWrap(true);
    lblNewProfile->setText(
        FThunderbirdFolder.isEmpty()
            ? QStringLiteral("No Thunderbird folder with a profiles.ini was found: start "
                             "Thunderbird once, or restore in place of the current profile.")
            : QStringLiteral("It is added to Thunderbird's profiles in %1; the current profile "
                             "stays as it is. Start it with Thunderbird's profile manager.")
                  .arg(QDir::toNativeSeparators(FThunderbirdFolder)));
    rdoReplace = new QRadioButton(QStringLiteral("In place of the &current profile:"), this);
    rdoReplace->setObjectName(QStringLiteral("rdoReplace"));
    lblReplace = new QLabel(FCurrentProfile.isEmpty() ? QStringLiteral("(no input folder chosen)")
                                                      : QDir::toNativeSeparators(FCurrentProfile),
                            this);
    lblReplace->setObjectName(QStringLiteral("lblReplace"));
    lblReplace->setTextInteractionFlags(Qt::TextSelectableByMouse);
    choices->addWidget(rdoNewProfile, 0, 0);
    choices->addWidget(edtProfileName, 0, 1);
    choices->addWidget(lblNewProfile, 1, 1);
    choices->addWidget(rdoReplace, 2, 0);
    choices->addWidget(lblReplace, 2, 1);
    choices->setColumnStretch(1, 1);
    layout->addLayout(choices);

    lblWarning = new QLabel(this);
    lblWarning->setObjectName(QStringLiteral("lblWarning"));
    lblWarning->setWordWrap(true);
    lblWarning->setStyleSheet(QStringLiteral("color: #a00000"));
    lblWarning->hide();
    layout->addWidget(lblWarning);

    prgRestore = new QProgressBar(this);
    prgRestore->setObjectName(QStringLiteral("prgRestore"));
    prgRestore->setRange(0, 100);
    // Keeping its size while hidden stops the layout from shifting when the bar appears for a
    // restore.
    QSizePolicy barPolicy = prgRestore->sizePolicy();
    barPolicy.setRetainSizeWhenHidden(true);
    prgRestore->setSizePolicy(barPolicy);
    prgRestore->hide();
    layout->addWidget(prgRestore);
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setWordWrap(true);
    layout->addWidget(lblStatus);

    auto* buttons = new QDialogButtonBox(this);
    btnRestore = buttons->addButton(QStringLiteral("&Restore"), QDialogButtonBox::AcceptRole);
    btnRestore->setObjectName(QStringLiteral("btnRestore"));
    btnClose = buttons->addButton(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // The buttons act themselves: accept() would close the dialog before the restore starts.
    btnRestore->setAutoDefault(true);
    btnRestore->setDefault(true);
    connect(btnRestore, &QPushButton::clicked, this, &RestoreDialog::btnRestoreClick);
    connect(btnClose, &QPushButton::clicked, this, &RestoreDialog::btnCloseClick);
    layout->addWidget(buttons);

    (FThunderbirdFolder.isEmpty() && !FCurrentProfile.isEmpty() ? rdoReplace : rdoNewProfile)
        ->setChecked(true);
    // In the exclusive pair, checking either button toggles rdoNewProfile, so this one connection
    // covers both choices.
    connect(rdoNewProfile, &QRadioButton::toggled, this, &RestoreDialog::UpdateControls);

    resize(620, 420);
}

// A read failure puts its reason in the status line, and the empty-folder message below then does
// not replace it.
void RestoreDialog::FillBackupList() {
    if (!FRoot.isEmpty())
        if (const QString why = BackupList::Read(FRoot, FBackups); !why.isEmpty())
            lblStatus->setText(QStringLiteral("Cannot read the backup folder: ") + why);
    const QLocale locale;
    const BackupList::Entry* preferred = nullptr;
    // Newest first: the backup wanted is most often the last one.
    for (qsizetype i = FBackups.size() - 1; i >= 0; --i) {
        const BackupList::Entry& backup = FBackups.at(i);
        auto* item = new QTreeWidgetItem(lstBackups);
        item->setText(ColNumber, QString::number(backup.number));
        item->setText(ColMade, BackupTimeText(backup.record.started));
        item->setText(ColState, BackupStateText(backup, locale));
        item->setText(ColSize, DataSizeText(backup.bytes, locale));
        item->setTextAlignment(ColNumber, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(ColSize, Qt::AlignRight | Qt::AlignVCenter);
        // Rows store the entry's index in FBackups, not the backup number, so SelectedEntry
        // reaches the entry directly. FBackups must not change while the rows exist.
        item->setData(ColNumber, Qt::UserRole, int(i));
        if (!Restorable(backup))
            item->setFlags(item->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
        // Example: backups 1 and 2 complete, 3 restorable but not known whole. The loop sees 3
        // first and takes it, then 2 replaces it as known whole, and 1 does not replace 2, so
        // backup 2 is preselected.
        if (Restorable(backup) &&
            (preferred == nullptr || (!KnownWhole(*preferred) && KnownWhole(backup))))
            preferred = &backup;
    }
    if (FBackups.isEmpty() && lblStatus->text().isEmpty())
        lblStatus->setText(QStringLiteral("There are no backups in this folder yet."));
    // State stretches instead of being sized.
    for (int column = ColNumber; column < ColumnCount; ++column)
        if (column != ColState)
            lstBackups->resizeColumnToContents(column);
    // Selecting the row fires itemSelectionChanged, so BackupSelected fills in a suggested profile
    // name.
    if (preferred != nullptr)
        SelectBackup(preferred->number);
}

// Matches the number only on a restorable row; with no match, the selection is left as it is.
void RestoreDialog::SelectBackup(int Number) {
    for (int row = 0; row < lstBackups->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = lstBackups->topLevelItem(row);
        const BackupList::Entry& backup = FBackups.at(item->data(ColNumber, Qt::UserRole).toInt());
        if (backup.number == Number && Restorable(backup)) {
            lstBackups->setCurrentItem(item);
            return;
        }
    }
}

const BackupList::Entry* RestoreDialog::SelectedEntry() const {
    const QList<QTreeWidgetItem*> selected = lstBackups->selectedItems();
    if (selected.isEmpty())
        return nullptr;
    // With the tree's single selection, the first selected item is the chosen one.
    return &FBackups.at(selected.first()->data(ColNumber, Qt::UserRole).toInt());
}

int RestoreDialog::SelectedBackup() const {
    const BackupList::Entry* backup = SelectedEntry();
    // -1 stands for no selection; callers test for >= 0.
    return backup == nullptr ? -1 : backup->number;
}

// Takes the backup's folder name, adds its local start date when known, then appends " (2)", "
// (3)" and so on until no profile in profiles.ini has that name. Example: if the base name and
// "name (2)" are taken, it returns "name (3)". An unreadable profiles.ini yields the base name
// with the date.
QString RestoreDialog::SuggestedName(int Number) const {
    QString name = StagedBackup::FolderName(Number);
    for (const BackupList::Entry& backup : FBackups)
        if (backup.number == Number && backup.record.started.isValid())
            name +=
                u' ' + backup.record.started.toLocalTime().toString(QStringLiteral("yyyy-MM-dd"));
    QFile ini(FThunderbirdFolder + QStringLiteral("/profiles.ini"));
    const ProfilesIni profiles(ini.open(QIODevice::ReadOnly) ? ini.readAll() : QByteArray());
    QString unique = name;
    for (int n = 2; profiles.findByName(unique) != nullptr; ++n)
        unique = name + QStringLiteral(" (%1)").arg(n);
    return unique;
}

void RestoreDialog::BackupSelected() {
    const int number = SelectedBackup();
    // A name the user typed is kept, and with nothing selected the field is left alone.
    if (number >= 0 && !FNameTyped)
        edtProfileName->setText(SuggestedName(number));
    UpdateControls();
}

void RestoreDialog::UpdateControls() {
    const bool idle = !FRunning;
    lstBackups->setEnabled(idle);
    rdoNewProfile->setEnabled(idle && !FThunderbirdFolder.isEmpty());
    edtProfileName->setEnabled(idle && rdoNewProfile->isChecked());
    rdoReplace->setEnabled(idle && !FCurrentProfile.isEmpty());
    // Restore needs an idle dialog, a selected backup and a usable choice: new profile only with a
    // Thunderbird folder found, in place only when that button is checked.
    btnRestore->setEnabled(
        idle && SelectedBackup() >= 0 &&
        (rdoNewProfile->isChecked() ? !FThunderbirdFolder.isEmpty() : rdoReplace->isChecked()));
    btnClose->setText(idle ? QStringLiteral("Close") : QStringLiteral("Cancel"));
    prgRestore->setVisible(FRunning);
}

// Asks up to two questions: first whether to restore a backup that is not known whole, then, for
// an in-place restore, whether to replace the current profile. AllTheSame is set before any
// question. After a yes, it makes the worker's view answer the restore's own question with yes.
bool RestoreDialog::UserConfirms(const BackupList::Entry& Backup, bool& AllTheSame) {
    const QString name = StagedBackup::FolderName(Backup.number);
    AllTheSame = !KnownWhole(Backup);
    if (AllTheSame &&
        !MsgYesNo(QStringLiteral("%1 may not hold the whole profile: %2.%3%3Restore it all the "
                                 "same?")
                      .arg(name, BackupStateText(Backup, QLocale()), CrLf),
                  MessageBoxPresenter::mbIconWarning))
        return false;
    if (rdoNewProfile->isChecked())
        return true;
    // cleanPath drops a trailing separator, so fileName gives the profile folder's name for the
    // renamed-folder hint.
    const QString profile = QDir::cleanPath(FCurrentProfile);
    return MsgYesNo(
        QStringLiteral("Replace the current profile%1%2%1with backup %3 of %4?%1%1The profile as "
                       "it is now is not deleted: it is renamed to \"%5.before-restore-<date and "
                       "time>\" beside it, and the backup takes its place. Thunderbird must be "
                       "closed.")
            .arg(CrLf, QDir::toNativeSeparators(profile), name,
                 BackupTimeText(Backup.record.started), QFileInfo(profile).fileName()),
        MessageBoxPresenter::mbIconQuestion);
}

// Ignored while a restore runs. The profile name is checked before either question is asked.
void RestoreDialog::btnRestoreClick() {
    if (FRunning)
        return;
    const BackupList::Entry* backup = SelectedEntry();
    if (backup == nullptr) {
        MsgError(QStringLiteral("Choose the backup to restore."));
        return;
    }
    RestoreCommand::Request request;
    request.root = FRoot;
    request.number = backup->number;
    if (rdoNewProfile->isChecked()) {
        const QString name = edtProfileName->text();
        if (const QString why = RestoreCommand::NameProblem(name); !why.isEmpty()) {
            MsgError(why);
            edtProfileName->setFocus();
            return;
        }
        request.newProfileName = name;
        request.thunderbirdFolder = FThunderbirdFolder;
    } else {
        request.replaceProfile = FCurrentProfile;
    }
    bool allTheSame = false;
    if (!UserConfirms(*backup, allTheSame))
        return;
    StartRestore(request, allTheSame);
}

// Clears what the previous restore reported, locks the controls and moves focus to the button that
// now reads Cancel.
void RestoreDialog::StartRestore(const RestoreCommand::Request& Request, bool AllTheSame) {
    FInfos.clear();
    FWarnings.clear();
    FError.clear();
    lblWarning->clear();
    lblWarning->hide();
    lblStatus->clear();
    prgRestore->setValue(0);
    FRunning = true;
    UpdateControls();
    btnClose->setFocus();
    // The queued view posts each report back to this dialog's thread, so the report methods below
    // run in the GUI thread.
    RestoreView& target = *this;
    // Each restore gets a fresh view with a clear cancel request. The old one is replaced only
    // after its worker finished, since FRunning blocks a second start.
    FWorkerView = std::make_unique<QueuedRestoreView>(target, this, AllTheSame);
    FWatcher.setFuture(
        QtConcurrent::run([view = FWorkerView.get(), Request, version = FInstalledVersion] {
            RestoreCommand command(*view, Request);
            if (version)
                command.setInstalledVersion(version);
            // An exception becomes an error report and the outcome Refused, so the watcher always
            // gets a result.
            try {
                return command.run();
            } catch (const std::exception& e) {
                view->showError(QString::fromLocal8Bit(e.what()));
            } catch (...) {
                view->showError(QStringLiteral("The restore ended with an unexpected error."));
            }
            return RestoreCommand::Outcome::Refused;
        }));
}

// Unlocks the controls, then shows the summary: on Ok the warnings followed by the notes, on
// Refused the collected errors, on Cancelled nothing. With FCloseWhenDone set, no box is shown. Ok
// or a pending close ends the dialog, Accepted only on Ok. A refused or cancelled restore leaves
// it open for another try.
void RestoreDialog::RestoreFinished() {
    const RestoreCommand::Outcome outcome = FWatcher.result();
    FRunning = false;
    UpdateControls();
    // Each warning is followed by a blank line, so the notes start as a new paragraph.
    const QString warnings =
        FWarnings.isEmpty() ? QString() : FWarnings.join(CrLf + CrLf) + CrLf + CrLf;
    switch (outcome) {
    case RestoreCommand::Outcome::Ok:
        if (!FCloseWhenDone)
            MsgGeneric(warnings + FInfos.join(CrLf + CrLf), windowTitle(), -1);
        break;
    case RestoreCommand::Outcome::Refused:
        if (!FCloseWhenDone && !FError.isEmpty())
            MsgError(FError);
        break;
    case RestoreCommand::Outcome::Cancelled:
        break;
    }
    emit RestoreEnded(outcome);
    if (outcome == RestoreCommand::Outcome::Ok || FCloseWhenDone)
        QDialog::done(outcome == RestoreCommand::Outcome::Ok ? Accepted : Rejected);
}

// While running, the button reads Cancel and only asks the worker to stop; the dialog stays until
// RestoreFinished.
void RestoreDialog::btnCloseClick() {
    if (FRunning) {
        FWorkerView->requestCancel();
        lblStatus->setText(QStringLiteral("Cancelling..."));
        return;
    }
    QDialog::reject();
}

// Cancels and marks the dialog to close once the restore has ended, with its result not shown.
void RestoreDialog::StopAndClose() {
    if (!FRunning) {
        QDialog::reject();
        return;
    }
    FCloseWhenDone = true;
    FWorkerView->requestCancel();
}

void RestoreDialog::reject() {
    // Escape while a restore runs cancels it; the dialog stays until it has ended.
    btnCloseClick();
}

// The window's close button, while a restore runs, cancels it and defers the close.
void RestoreDialog::closeEvent(QCloseEvent* event) {
    if (FRunning) {
        event->ignore();
        StopAndClose();
        return;
    }
    QDialog::closeEvent(event);
}

void RestoreDialog::setCaption(const QString& caption) {
    setWindowTitle(caption);
}

// Each note replaces the status line and is kept for the summary shown on success.
void RestoreDialog::reportInfo(const QString& text) {
    FInfos << text;
    lblStatus->setText(text);
    ApplicationLog::Info(text);
}

// Warnings accumulate in the red label, one per line, and lead the success summary.
void RestoreDialog::reportWarning(const QString& text) {
    FWarnings << text;
    lblWarning->setText(FWarnings.join(u'\n'));
    lblWarning->show();
    ApplicationLog::Warn(text);
}

// Files not copied, and files restored without all their metadata, go only to the log.
void RestoreDialog::reportNotCopied(const QString& path, const QString& reason) {
    ApplicationLog::Error(QStringLiteral("Not copied: ") + path + QStringLiteral(" - ") + reason);
}

void RestoreDialog::reportNotKept(const QString& path, const QString& what) {
    ApplicationLog::Warn(QStringLiteral("Restored without all its metadata: ") + path +
                         QStringLiteral(" - ") + what);
}

// Returning false refuses any restore that asks here, with the reason as its error.
bool RestoreDialog::restoreAllTheSame(const QString& why) {
    // Asked before the restore starts; see QueuedRestoreView.
    showError(why);
    return false;
}

// Errors accumulate, one per line, and are shown together when the restore ends as Refused.
void RestoreDialog::showError(const QString& text) {
    FError = FError.isEmpty() ? text : FError + CrLf + text;
    ApplicationLog::Error(text);
}

// Through the queued view, progress arrives at most once per its interval, 100 ms by default.
void RestoreDialog::showProgress(const TreeCopyResult& soFar, qint64 elapsedMs) {
    prgRestore->setValue(BackupProgressPercent(soFar));
    lblStatus->setText(BackupProgressText(soFar, elapsedMs));
}
