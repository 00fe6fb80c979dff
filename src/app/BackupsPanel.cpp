/*
 * Lists the backups under a root folder in a sortable tree and runs verify and delete jobs on a
 * worker thread. A root change, or a change the folder watcher sees, restarts a settle timer;
 * refresh then reads the list on a thread pool, and ReadingFinished fills the tree only when the
 * root is unchanged and no new read was asked for, reading again otherwise. StartWork runs a job
 * through QtConcurrent with FCancel as the shared stop flag, the job posting its progress back as
 * queued calls; WorkFinished runs the stored completion and reads the list again. Each row keeps
 * its backup's number and unfinished flag in item roles, which selection, lookup and sorting all
 * use.
 */
#include "BackupsPanel.h"

#include "ApplicationLog.h"

#include "BackupDeletion.h"
#include "BackupProgress.h"
#include "BackupStateText.h"
#include "BackupVerifier.h"
#include "Drives.h"
#include "MessageBoxPresenter.h"
#include "MessageBoxes.h"
#include "PathText.h"
#include "ProgressLimiter.h"
#include "ShellActions.h"
#include "StagedBackup.h"
#include "TAppData.h"

#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace {

// A root edit settles when it has been still this long; every keystroke would read the disk.
constexpr int RootSettleMs = 300;
constexpr qint64 ProgressIntervalMs = 100;
// Sort values live at SortRole in each column; the number and the unfinished flag are kept only on
// the number column.
constexpr int SortRole = Qt::UserRole;
constexpr int NumberRole = Qt::UserRole + 1;
constexpr int UnfinishedRole = Qt::UserRole + 2;

const QString CrLf = QStringLiteral("\r\n");

// Sorts by the value behind a cell (a number, a time, a size), not by its text.
class BackupItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;

    // Differing valid sort values decide; otherwise, and in columns without a sort value such as
    // State, rows order by (number, unfinished), so 4 comes before 5 and 5 before 5.partial.
    bool operator<(const QTreeWidgetItem& other) const override {
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        const QVariant mine = data(column, SortRole);
        const QVariant theirs = other.data(column, SortRole);
        if (mine.isValid() && theirs.isValid() && mine != theirs)
            return QVariant::compare(mine, theirs) == QPartialOrdering::Less;
        // By number, a folder before its .partial: the number column's order, and that of
        // equal cells in the others.
        return std::pair(data(BackupsPanel::ColNumber, NumberRole).toInt(),
                         data(BackupsPanel::ColNumber, UnfinishedRole).toBool()) <
               std::pair(other.data(BackupsPanel::ColNumber, NumberRole).toInt(),
                         other.data(BackupsPanel::ColNumber, UnfinishedRole).toBool());
    }
};

QString FolderName(const BackupList::Entry& Backup) {
    return StagedBackup::FolderName(Backup.number) +
           (Backup.state == BackupList::State::Unfinished ? QStringLiteral(".partial") : QString());
}

// A negative bytesOnlyHere means the amount is unknown; zero with a nonzero size means that every
// file is shared.
QString FreedText(const BackupList::Entry& Backup) {
    const QLocale locale;
    if (Backup.bytesOnlyHere < 0)
        return QStringLiteral("How much space this frees cannot be told.");
    if (Backup.bytesOnlyHere == 0 && Backup.bytes > 0)
        return QStringLiteral("This frees next to no space: its files are shared with other "
                              "backups.");
    return QStringLiteral("This frees %1 on the backup disk.")
        .arg(DataSizeText(Backup.bytesOnlyHere, locale));
}

// At most this many of a backup's problems in its tool tip; the record keeps them all.
constexpr qsizetype ProblemsShown = 15;

// A blank line and the title come first; with 20 problems, the first 15 are listed, then "... and
// 5 more".
void AppendProblems(QStringList& Lines, const QString& Title,
                    const QList<BackupRecord::Problem>& Problems, int Number) {
    if (Problems.isEmpty())
        return;
    Lines << QString() << Title;
    for (qsizetype i = 0; i < qMin(Problems.size(), ProblemsShown); ++i)
        Lines << QStringLiteral("  ") + Problems.at(i).path + QStringLiteral(" - ") +
                     Problems.at(i).reason;
    if (Problems.size() > ProblemsShown)
        Lines << QStringLiteral("  ... and %1 more (all of them in %2)")
                     .arg(Problems.size() - ProblemsShown)
                     .arg(QString::fromLatin1(BackupRecord::FileName(Number)));
}

// What the backup's record tells beyond its state: when and from where it was made, and what
// did not make it in, so that the files a backup lost can be looked up long after it ran.
QString DetailsOf(const BackupList::Entry& Backup) {
    QStringList lines{BackupStateText(Backup, QLocale())};
    const BackupRecord& record = Backup.record;
    if (Backup.state == BackupList::State::UnreadableRecord)
        lines << Backup.why;
    if (record.started.isValid())
        lines << QStringLiteral("Made %1 to %2 from %3")
                     .arg(BackupTimeText(record.started), BackupTimeText(record.ended),
                          record.profile);
    if (record.sharedWith >= 0)
        lines << QStringLiteral("Shares the files unchanged since Thunderbird%1")
                     .arg(record.sharedWith);
    AppendProblems(lines, QStringLiteral("Not copied:"), record.notCopied, Backup.number);
    AppendProblems(lines, QStringLiteral("Copied without all its metadata:"), record.warnings,
                   Backup.number);
    return lines.join(u'\n');
}

} // namespace

BackupsPanel::BackupsPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pnlBackups"));
    CreateControls();
    CreateActions();
    FRootSettled.setSingleShot(true);
    FRootSettled.setInterval(RootSettleMs);
    connect(&FRootSettled, &QTimer::timeout, this, &BackupsPanel::refresh);
    // The watcher only restarts the settle timer, so a burst of directory changes costs a single
    // read.
    connect(&FRootWatcher, &QFileSystemWatcher::directoryChanged, this,
            [this] { FRootSettled.start(); });
    connect(&FReading, &QFutureWatcher<Listing>::finished, this, &BackupsPanel::ReadingFinished);
    connect(&FWork, &QFutureWatcher<void>::finished, this, &BackupsPanel::WorkFinished);
    UpdateActions();
}

BackupsPanel::~BackupsPanel() {
    // The workers report into this panel: they end first. A deletion cut short finishes at the
    // next one; a verify cut short changes nothing.
    FCancel = true;
    FWork.waitForFinished();
    FReading.waitForFinished();
}

void BackupsPanel::CreateControls() {
    lstBackups = new QTreeWidget(this);
    lstBackups->setObjectName(QStringLiteral("lstBackups"));
    lstBackups->setRootIsDecorated(false);
    lstBackups->setUniformRowHeights(true);
    lstBackups->setAllColumnsShowFocus(true);
    lstBackups->setHeaderLabels({QStringLiteral("Backup"), QStringLiteral("Made"),
                                 QStringLiteral("State"), QStringLiteral("Size"),
                                 QStringLiteral("Only here")});
    lstBackups->headerItem()->setToolTip(
        ColOnlyHere, QStringLiteral("The space deleting the backup would free: what no other "
                                    "backup shares."));
    for (int column : {ColSize, ColOnlyHere})
        lstBackups->headerItem()->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
    lstBackups->header()->setStretchLastSection(false);
    lstBackups->header()->setSectionResizeMode(ColState, QHeaderView::Stretch);
    SizeColumnsForTheirTexts();
    lstBackups->setSortingEnabled(true);
    // Newest first by default: descending by number.
    lstBackups->sortByColumn(ColNumber, Qt::DescendingOrder);
    connect(lstBackups, &QTreeWidget::itemSelectionChanged, this, &BackupsPanel::UpdateActions);
    connect(lstBackups, &QTreeWidget::itemActivated, this, &BackupsPanel::btnShowClick);
    // The Delete key reaches the same handler as the button, so the same enabled check applies; it
    // fires only while the list has focus.
    auto* deleteKey = new QShortcut(QKeySequence::Delete, lstBackups);
    deleteKey->setContext(Qt::WidgetShortcut);
    connect(deleteKey, &QShortcut::activated, this, &BackupsPanel::btnDeleteClick);

    lblSpace = new QLabel(this);
    lblSpace->setObjectName(QStringLiteral("lblSpace"));
    lblSpace->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    prgWork = new QProgressBar(this);
    prgWork->setObjectName(QStringLiteral("prgWork"));
    prgWork->setRange(0, 100);
    prgWork->setMaximumWidth(20 * fontMetrics().averageCharWidth());
    lblWork = new QLabel(this);
    lblWork->setObjectName(QStringLiteral("lblWork"));
    lblWork->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    btnCancelWork = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancelWork->setObjectName(QStringLiteral("btnCancelWork"));
    connect(btnCancelWork, &QPushButton::clicked, this, &BackupsPanel::cancelWork);
    // Keeping their size while hidden stops the row from shifting when the progress bar and Cancel
    // button appear.
    for (QWidget* part : std::initializer_list<QWidget*>{prgWork, btnCancelWork}) {
        QSizePolicy policy = part->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        part->setSizePolicy(policy);
        part->hide();
    }
}

void BackupsPanel::SizeColumnsForTheirTexts() {
    // The widest text each column usually holds, in the list's font; saved widths come later.
    const QFontMetrics metrics(lstBackups->font());
    const int padding = 3 * metrics.averageCharWidth();
    const auto fit = [&](int Column, const QString& Widest) {
        lstBackups->header()->resizeSection(
            Column, qMax(metrics.horizontalAdvance(Widest),
                         metrics.horizontalAdvance(lstBackups->headerItem()->text(Column))) +
                        padding);
    };
    // Each column takes the wider of its sample text and its header, plus three average characters
    // of padding.
    fit(ColNumber, QStringLiteral("9999.partial"));
    fit(ColMade, QStringLiteral("2026-12-17 20:14"));
    fit(ColSize, QStringLiteral("999.9 MB"));
    fit(ColOnlyHere, QStringLiteral("999.9 MB"));
}

void BackupsPanel::CreateActions() {
    btnRestore = new QPushButton(QStringLiteral("Restore..."), this);
    btnRestore->setObjectName(QStringLiteral("btnRestore"));
    btnRestore->setToolTip(
        QStringLiteral("Make one of the backups a Thunderbird profile again: as a new profile,\n"
                       "or in place of the input folder's profile."));
    connect(btnRestore, &QPushButton::clicked, this,
            [this] { emit RestoreRequested(SelectedBackup()); });
    btnVerify = new QPushButton(QStringLiteral("Verify"), this);
    btnVerify->setObjectName(QStringLiteral("btnVerify"));
    btnVerify->setToolTip(QStringLiteral("Read the backup again and check every file against "
                                         "its checksums."));
    connect(btnVerify, &QPushButton::clicked, this, &BackupsPanel::btnVerifyClick);
    btnShow = new QPushButton(QStringLiteral("Show in file manager"), this);
    btnShow->setObjectName(QStringLiteral("btnShow"));
    connect(btnShow, &QPushButton::clicked, this, &BackupsPanel::btnShowClick);
    btnDelete = new QPushButton(QStringLiteral("Delete..."), this);
    btnDelete->setObjectName(QStringLiteral("btnDelete"));
    connect(btnDelete, &QPushButton::clicked, this, &BackupsPanel::btnDeleteClick);

    // The actions with the progress of a running one, then what it is doing or did.
    auto* actions = new QHBoxLayout;
    for (QPushButton* button : {btnRestore, btnVerify, btnShow, btnDelete})
        actions->addWidget(button);
    actions->addStretch(1);
    actions->addWidget(prgWork);
    actions->addWidget(btnCancelWork);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(lstBackups, 1);
    layout->addWidget(lblSpace);
    layout->addLayout(actions);
    layout->addWidget(lblWork);
}

void BackupsPanel::setRoot(const QString& Root) {
    // An empty root stays empty instead of becoming a lone delimiter, and the trailing delimiter
    // makes a root given with or without one compare equal, so setting it again does nothing.
    const QString root = Root.isEmpty() ? QString() : WithTrailingDelimiter(Root);
    if (root == FRoot)
        return;
    FRoot = root;
    FRootSettled.start();
}

void BackupsPanel::refresh() {
    // An explicit refresh supersedes a pending settle.
    FRootSettled.stop();
    if (FReading.isRunning()) {
        // Only one read runs at a time; a request made during one is remembered, and
        // ReadingFinished starts it.
        FReadAgain = true;
        return;
    }
    StartReading();
}

void BackupsPanel::StartReading() {
    FReadAgain = false;
    // The lambda captures a copy of FRoot, so the worker does not touch the member while the GUI
    // thread changes it.
    FReading.setFuture(QtConcurrent::run([root = FRoot] {
        Listing read;
        read.root = root;
        if (root.isEmpty())
            return read;
        // A root not made yet holds no backups; the disk it is to go on has its free space.
        if (QDir(root).exists())
            read.why = BackupList::Read(root, read.backups);
        // Free space is read even for a root that does not exist yet.
        read.free = FreeSpaceFor(root);
        return read;
    }));
}

void BackupsPanel::ReadingFinished() {
    const Listing read = FReading.result();
    // The root changed while it was read, or a backup ended: what was read is out of date.
    if (FReadAgain || read.root != FRoot) {
        StartReading();
        return;
    }
    Fill(read);
    WatchRoot();
    emit Refreshed();
}

void BackupsPanel::Fill(const Listing& Read) {
    const int selected = SelectedBackup();
    FBackups = Read.backups;
    // Sorting is off while rows are added so that no insert resorts; the selection is then
    // restored by number.
    lstBackups->setSortingEnabled(false);
    lstBackups->clear();
    for (const BackupList::Entry& backup : std::as_const(FBackups))
        lstBackups->addTopLevelItem(ItemOf(backup));
    lstBackups->setSortingEnabled(true);
    lblSpace->setText(SpaceText(Read));
    lblSpace->setToolTip(lblSpace->text());
    SelectBackup(selected);
    UpdateActions();
}

void BackupsPanel::WatchRoot() {
    const QStringList watched = FRootWatcher.directories();
    // At most the current root is watched, and the old path is swapped out when the root changes.
    if (watched == QStringList{FRoot})
        return;
    if (!watched.isEmpty())
        FRootWatcher.removePaths(watched);
    // A root that does not exist yet is watched once a backup has made it and the list is read.
    if (!FRoot.isEmpty() && QDir(FRoot).exists())
        FRootWatcher.addPath(FRoot);
}

QTreeWidgetItem* BackupsPanel::ItemOf(const BackupList::Entry& Backup) const {
    const QLocale locale;
    const bool unfinished = Backup.state == BackupList::State::Unfinished;
    auto* item = new BackupItem;
    item->setText(ColNumber, QString::number(Backup.number) +
                                 (unfinished ? QStringLiteral(".partial") : QString()));
    item->setData(ColNumber, NumberRole, Backup.number);
    item->setData(ColNumber, UnfinishedRole, unfinished);
    item->setText(ColMade, BackupTimeText(Backup.record.started));
    item->setData(ColMade, SortRole, Backup.record.started.toMSecsSinceEpoch());
    item->setText(ColState, BackupStateText(Backup, locale));
    item->setToolTip(ColState, DetailsOf(Backup));
    item->setText(ColSize, DataSizeText(Backup.bytes, locale));
    item->setData(ColSize, SortRole, Backup.bytes);
    // An unknown size shows as "?" and keeps its negative sort value, so it sorts before any known
    // size.
    item->setText(ColOnlyHere, Backup.bytesOnlyHere < 0
                                   ? QStringLiteral("?")
                                   : DataSizeText(Backup.bytesOnlyHere, locale));
    item->setData(ColOnlyHere, SortRole, Backup.bytesOnlyHere);
    for (int column : {ColNumber, ColSize, ColOnlyHere})
        item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

QString BackupsPanel::SpaceText(const Listing& Read) const {
    if (Read.root.isEmpty())
        return QStringLiteral("No backup folder chosen.");
    const QLocale locale;
    const QString free =
        Read.free < 0
            ? QString()
            : QStringLiteral("%1 free on the backup disk.").arg(DataSizeText(Read.free, locale));
    // An unreadable folder reports only why; otherwise the count and total size come first,
    // followed by the free space, which is left empty when unknown.
    if (!Read.why.isEmpty())
        return QStringLiteral("Cannot read the backup folder: ") + Read.why;
    if (Read.backups.isEmpty())
        return (QDir(Read.root).exists() ? QStringLiteral("No backups yet. ")
                                         : QStringLiteral("No backups yet: the folder does not "
                                                          "exist. ")) +
               free;
    qint64 bytes = 0;
    for (const BackupList::Entry& backup : Read.backups)
        bytes += backup.bytes;
    return QStringLiteral("%1, %2; %3")
        .arg(CountText(Read.backups.size(), QStringLiteral("backup"), QStringLiteral("backups"),
                       locale),
             DataSizeText(bytes, locale), free);
}

int BackupsPanel::SelectedBackup() const {
    const QList<QTreeWidgetItem*> selected = lstBackups->selectedItems();
    return selected.isEmpty() ? -1 : selected.first()->data(ColNumber, NumberRole).toInt();
}

// One number may belong both to a finished folder and to its .partial; the finished one is
// preferred.
void BackupsPanel::SelectBackup(int Number) {
    QTreeWidgetItem* item = ItemFor(Number, false);
    if (!item)
        item = ItemFor(Number, true);
    if (item)
        lstBackups->setCurrentItem(item);
}

// The pointer points into FBackups and stays valid only until the next Fill replaces the list.
const BackupList::Entry* BackupsPanel::SelectedEntry() const {
    const QList<QTreeWidgetItem*> selected = lstBackups->selectedItems();
    if (selected.isEmpty())
        return nullptr;
    const int number = selected.first()->data(ColNumber, NumberRole).toInt();
    const bool unfinished = selected.first()->data(ColNumber, UnfinishedRole).toBool();
    for (const BackupList::Entry& backup : FBackups)
        if (backup.number == number &&
            (backup.state == BackupList::State::Unfinished) == unfinished)
            return &backup;
    return nullptr;
}

void BackupsPanel::setActionsEnabled(bool Enabled) {
    FActionsEnabled = Enabled;
    UpdateActions();
}

void BackupsPanel::UpdateActions() {
    const BackupList::Entry* selected = SelectedEntry();
    // idle needs both the owner's permission and Busy() to be false; Show needs only a selection.
    const bool idle = FActionsEnabled && !Busy();
    btnRestore->setEnabled(idle);
    btnVerify->setEnabled(idle && selected && selected->state != BackupList::State::Unfinished);
    btnShow->setEnabled(selected != nullptr);
    btnDelete->setEnabled(idle && selected);
}

void BackupsPanel::btnShowClick() {
    const BackupList::Entry* selected = SelectedEntry();
    if (!selected)
        return;
    ExploreFolder(selected->folder);
}

void BackupsPanel::btnVerifyClick() {
    const BackupList::Entry* selected = SelectedEntry();
    // The enabled check stops a click arriving while a job runs or the owner has disabled actions.
    if (!selected || !btnVerify->isEnabled())
        return;
    // The verifier and result are shared by the worker and the completion, so they live until the
    // later of the two lambdas is gone.
    auto verifier = std::make_shared<BackupVerifier>(FRoot, selected->number);
    auto result = std::make_shared<BackupVerifier::Result>();
    const QString name = FolderName(*selected);
    StartWork(
        QStringLiteral("Verifying ") + name,
        [this, verifier, result, limiter = ProgressLimiter(ProgressIntervalMs)]() mutable {
            BackupVerifier::Options options;
            options.cancel = &FCancel;
            // onProgress runs on the worker thread, so the display is updated through a queued
            // call on the panel.
            options.onProgress = [this, &limiter](const TreeCopyResult& soFar) {
                if (limiter.due())
                    QMetaObject::invokeMethod(
                        this,
                        [this, soFar] {
                            ShowWorkProgress(BackupProgressPercent(soFar),
                                             BackupProgressText(soFar, FWorkClock.elapsed()));
                        },
                        Qt::QueuedConnection);
            };
            *result = verifier->run(options);
        },
        [this, verifier, result] {
            const QString summary = verifier->summary(*result);
            const bool damaged = result->outcome == BackupVerifier::Outcome::Damaged ||
                                 result->outcome == BackupVerifier::Outcome::CannotCheck;
            (damaged ? ApplicationLog::Error : ApplicationLog::Info)(summary);
            lblWork->setText(summary);
            lblWork->setToolTip(summary);
            if (damaged)
                MsgError(summary);
        });
}

void BackupsPanel::btnDeleteClick() {
    const BackupList::Entry* selected = SelectedEntry();
    if (!selected || !btnDelete->isEnabled())
        return;
    // The questions wait for the user while the list may be read again (a backup made by the
    // timer meanwhile): they are asked about copies, and the row is found again afterwards.
    const BackupList::Entry backup = *selected;
    // The enabled check is repeated because a job may have started while the boxes were open.
    if (!UserConfirmsDeletion(backup) || !btnDelete->isEnabled())
        return;
    const int number = backup.number;
    const bool unfinished = backup.state == BackupList::State::Unfinished;
    QTreeWidgetItem* row = ItemFor(number, unfinished);
    // Gone meanwhile: nothing is left to delete.
    if (!row)
        return;
    // The deletion renames the folder aside first: the backup is gone from the list at once.
    delete row;
    auto deletion = std::make_shared<BackupDeletion>(FRoot);
    auto result = std::make_shared<BackupDeletion::Result>();
    StartWork(
        QStringLiteral("Deleting ") + FolderName(backup),
        [this, deletion, result, number, unfinished,
         limiter = ProgressLimiter(ProgressIntervalMs)]() mutable {
            BackupDeletion::Options options;
            options.cancel = &FCancel;
            options.onProgress = [this, &limiter](const BackupDeletion::Progress& soFar) {
                if (!limiter.due())
                    return;
                // 250 of 1000 files gives 25; a count of zero files gives 0 instead of dividing by
                // zero.
                const int percent =
                    soFar.files > 0 ? int(soFar.filesRemoved * 100 / soFar.files) : 0;
                QMetaObject::invokeMethod(
                    this,
                    [this, percent, text = BackupDeletion::ProgressText(soFar)] {
                        ShowWorkProgress(percent, text);
                    },
                    Qt::QueuedConnection);
            };
            *result = deletion->deleteBackup(number, unfinished, options);
        },
        [this, result] {
            LogDeletion(*result);
            // The last line is the backup asked for; those before it finish earlier deletions.
            lblWork->setText(result->error.isEmpty()
                                 ? (result->done.isEmpty() ? QString() : result->done.constLast())
                                 : result->error);
            lblWork->setToolTip(lblWork->text());
            // A cancel was asked for (also by a close, which must not wait on a box).
            if (!result->error.isEmpty() && result->outcome != BackupDeletion::Outcome::Cancelled)
                MsgError(result->error);
        });
}

QTreeWidgetItem* BackupsPanel::ItemFor(int Number, bool Unfinished) const {
    for (int row = 0; row < lstBackups->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = lstBackups->topLevelItem(row);
        if (item->data(ColNumber, NumberRole).toInt() == Number &&
            item->data(ColNumber, UnfinishedRole).toBool() == Unfinished)
            return item;
    }
    return nullptr;
}

bool BackupsPanel::UserConfirmsDeletion(const BackupList::Entry& Backup) {
    const QString name = FolderName(Backup);
    const QString made = Backup.record.started.isValid()
                             ? QStringLiteral(", made ") + BackupTimeText(Backup.record.started)
                             : QString();
    const QString what = Backup.state == BackupList::State::Unfinished
                             ? QStringLiteral("the unfinished backup ")
                             : QStringLiteral("the backup ");
    if (!MsgYesNo(QStringLiteral("Delete %1%2%3?").arg(what, name, made) + CrLf + CrLf +
                      FreedText(Backup),
                  MessageBoxPresenter::mbIconQuestion))
        return false;
    const auto complete = [](const BackupList::Entry& Entry) {
        return Entry.state == BackupList::State::Complete;
    };
    // Whether it is the newest is told by the list as it is once the first answer came.
    const BackupList::Entry* before = nullptr;
    // A complete backup with a higher number means this one is not the newest, and the first
    // answer suffices; otherwise before ends as the last lower-numbered complete entry met in
    // FBackups.
    for (const BackupList::Entry& backup : std::as_const(FBackups)) {
        if (!complete(backup) || backup.number == Backup.number)
            continue;
        if (backup.number > Backup.number)
            return true;
        before = &backup;
    }
    // A backup that is not complete is never the newest complete one, so the first answer
    // suffices.
    if (!complete(Backup))
        return true;
    // The newest good backup is the one a restore needs most: a slip must not cost it.
    const QString after =
        before ? QStringLiteral("The newest complete backup left would be %1%2.")
                     .arg(StagedBackup::FolderName(before->number),
                          before->record.started.isValid()
                              ? QStringLiteral(", made ") + BackupTimeText(before->record.started)
                              : QString())
               : QStringLiteral("No complete backup would be left.");
    return MsgYesNo(QStringLiteral("%1 is your newest complete backup. %2").arg(name, after) +
                        CrLf + CrLf + QStringLiteral("Delete it all the same?"),
                    MessageBoxPresenter::mbIconWarning);
}

void BackupsPanel::LogDeletion(const BackupDeletion::Result& Result) {
    // Finished deletions are logged first, then problems as warnings, then the error.
    for (const QString& line : Result.done)
        ApplicationLog::Info(line);
    for (const QString& problem : Result.problems)
        ApplicationLog::Warn(problem);
    if (!Result.error.isEmpty())
        ApplicationLog::Error(Result.error);
}

void BackupsPanel::StartWork(const QString& Title, std::function<void()> Work,
                             std::function<void()> Done) {
    // The flag is reset before the job starts, so a cancel from an earlier job does not stop this
    // one.
    FCancel = false;
    FWorkDone = std::move(Done);
    FWorkClock.start();
    ApplicationLog::Info(Title);
    ShowWorkProgress(0, Title + QStringLiteral("..."));
    prgWork->show();
    btnCancelWork->show();
    FWork.setFuture(QtConcurrent::run(std::move(Work)));
    UpdateActions();
    emit WorkStarted();
}

void BackupsPanel::ShowWorkProgress(int Percent, const QString& Text) {
    prgWork->setValue(Percent);
    lblWork->setText(Text);
    lblWork->setToolTip(Text);
}

void BackupsPanel::WorkFinished() {
    prgWork->hide();
    btnCancelWork->hide();
    // What the worker reported comes before its end.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    if (FWorkDone)
        std::exchange(FWorkDone, {})();
    UpdateActions();
    // The button pressed was disabled meanwhile, which sent the focus elsewhere in the window.
    if (window()->isActiveWindow())
        lstBackups->setFocus();
    // The list is read again, so it shows what the job changed.
    refresh();
    emit WorkEnded();
}

void BackupsPanel::cancelWork() {
    // Only sets the flag; the worker sees it through options.cancel, and WorkFinished runs as
    // usual when it stops.
    FCancel = true;
}
