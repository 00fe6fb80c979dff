#include "TfrmMain.h"

#include "BackupCommand.h"
#include "BackupProgress.h"
#include "BackupPruning.h"
#include "BackupSchedule.h"
#include "EIniFileException.h"
#include "Folders.h"
#include "FormState.h"
#include "MessageBoxPresenter.h"
#include "MessageBoxes.h"
#include "PathText.h"
#include "ProgressLimiter.h"
#include "SavedBackupSettings.h"
#include "ShellActions.h"
#include "TAppData.h"
#include "TIniFileOvalo.h"
#include "TInternetLabel.h"
#include "TOvaloPathEdit.h"
#include "TOvaloSpinEdit.h"
#include "ThunderbirdProfiles.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleHints>
#include <QStyleOptionSpinBox>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace {

constexpr int ControlMargin = 3;
constexpr int PathEditHeight = 41;
constexpr int MinimumWidth = 190;
constexpr int MinimumHeight = 100;
constexpr int ButtonWidth = 157;
constexpr int ButtonHeight = 41;
constexpr int ButtonMargin = 9;
constexpr int Label1Left = 18;
constexpr int SpinLeft = 88;
constexpr int SpinTop = 24;
constexpr int SpinWidth = 51;
constexpr int SpinHeight = 22;
// The button's count changes no more often than this.
constexpr qint64 ProgressIntervalMs = 100;

const QString AutoBackupHint =
    QStringLiteral("Checks every hour whether a backup is due, and when Thunderbird closes\n"
                   "the profile; a due backup waits while Thunderbird is open.");

// Wide enough for the largest backup number in the window's font, never narrower than designed.
int SpinWidthFor(const QWidget* spin) {
    QStyleOptionSpinBox option;
    option.initFrom(spin);
    option.buttonSymbols = QAbstractSpinBox::UpDownArrows;
    option.frame = true;
    const QFontMetrics metrics(spin->font());
    const QSize text(metrics.horizontalAdvance(QString::number(BackupCommand::MaxBackupNumber)) +
                         metrics.averageCharWidth(),
                     metrics.height());
    return qMax(SpinWidth,
                spin->style()->sizeFromContents(QStyle::CT_SpinBox, &option, text, spin).width());
}

} // namespace

TfrmMain::TfrmMain(QWidget* parent) : TForm(parent) {
    SetName(QStringLiteral("frmMain"));
    FClock.start();
    SetCaption(QStringLiteral("Pelliwick"));
    SetPosition(poDesigned);
    setMinimumSize(MinimumWidth, MinimumHeight);
    setGeometry(DesignLeft, DesignTop, DesignWidth, DesignHeight);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(ControlMargin, ControlMargin, ControlMargin, ControlMargin);
    layout->setSpacing(2 * ControlMargin);

    lblInfo = new QLabel(QStringLiteral("Remember to close Thunderbird (now!)"), this);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    lblInfo->setAlignment(Qt::AlignCenter);
    lblInfo->setAutoFillBackground(true);
    QPalette infoPalette = lblInfo->palette();
    infoPalette.setColor(QPalette::Window, QColor(255, 128, 128));
    lblInfo->setPalette(infoPalette);
    // Its room is kept while it is hidden, so that showing it moves nothing under the pointer.
    QSizePolicy infoPolicy = lblInfo->sizePolicy();
    infoPolicy.setRetainSizeWhenHidden(true);
    lblInfo->setSizePolicy(infoPolicy);
    lblInfo->hide();
    layout->addWidget(lblInfo);

    CreatePathEdits();
    layout->addWidget(PathIn);
    layout->addWidget(PathOut);
    CreateRightPanel();
    layout->addWidget(pnlRight);
    CreateBackupsPanel();
    layout->addWidget(pnlBackups, 1);
    CreateHomeLink();
    layout->addWidget(pnlBottom);
    MakeRoomForTheControls();
}

void TfrmMain::MakeRoomForTheControls() {
    // The designed height predates the controls added since; a window shorter than its controls
    // need would draw them over each other.
    const int needed = layout()->totalMinimumSize().height();
    if (height() < needed)
        resize(width(), needed);
}

void TfrmMain::CreatePathEdits() {
    PathIn = new TOvaloPathEdit(QStringLiteral("Input folder:"), this);
    PathIn->setObjectName(QStringLiteral("PathIn"));
    PathIn->setInputType(itFolder);
    PathIn->setShowCreateBtn(false);
    PathIn->setPath(DefaultThunderbirdProfile(QDir::homePath()));

    PathOut = new TOvaloPathEdit(QStringLiteral("Backup to:"), this);
    PathOut->setObjectName(QStringLiteral("PathOut"));
    PathOut->setInputType(itFolder);
    PathOut->setPath(QDir::homePath() + QStringLiteral("/Backups/Mozilla/"));

    PathIn->setPlaceholderText(QStringLiteral("Thunderbird profile folder"));
    PathOut->setPlaceholderText(QStringLiteral("Folder that holds the backups"));
    connect(PathOut, &TOvaloPathEdit::OnPathChanged, this, &TfrmMain::ShowRootHint);
    ShowRootHint();

    for (TOvaloPathEdit* edit : {PathIn, PathOut}) {
        edit->setMinimumHeight(PathEditHeight);
        edit->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
}

void TfrmMain::CreateRightPanel() {
    pnlRight = new QWidget(this);
    pnlRight->setObjectName(QStringLiteral("pnlRight"));

    Label1 = new QLabel(QStringLiteral("Backup ID"), pnlRight);
    Label1->setObjectName(QStringLiteral("Label1"));
    // The number box starts where it was designed unless the caption needs more room.
    Label1->setMinimumWidth(SpinLeft - Label1Left);

    spnCurNo = new TOvaloSpinEdit(pnlRight);
    spnCurNo->setObjectName(QStringLiteral("spnCurNo"));
    spnCurNo->SetMinValue(0);
    spnCurNo->SetMaxValue(BackupCommand::MaxBackupNumber);
    spnCurNo->SetValue(0);
    spnCurNo->setToolTip(
        QStringLiteral("Current backup number.\nIt is automatically incremented."));
    spnCurNo->setFixedSize(SpinWidthFor(spnCurNo), qMax(SpinHeight, spnCurNo->sizeHint().height()));

    lblKeepLast = new QLabel(QStringLiteral("Keep the last"), pnlRight);
    lblKeepLast->setObjectName(QStringLiteral("lblKeepLast"));
    spnKeepLast = new TOvaloSpinEdit(pnlRight);
    spnKeepLast->setObjectName(QStringLiteral("spnKeepLast"));
    spnKeepLast->SetMinValue(0);
    spnKeepLast->SetMaxValue(BackupCommand::MaxBackupNumber);
    spnKeepLast->SetValue(0);
    spnKeepLast->setToolTip(
        QStringLiteral("After each good backup, delete the oldest complete backups beyond this\n"
                       "many. 0 keeps them all. Incomplete and unfinished backups are never\n"
                       "deleted."));
    spnKeepLast->setFixedSize(spnCurNo->size());
    lblKeepLast->setBuddy(spnKeepLast);

    btnStart = new QPushButton(QStringLiteral("Start backup"), pnlRight);
    btnStart->setObjectName(QStringLiteral("btnStart"));
    btnStart->installEventFilter(this);
    btnStart->setMinimumSize(ButtonWidth, ButtonHeight);
    btnStart->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    connect(btnStart, &QPushButton::clicked, this, &TfrmMain::btnStartClick);

    // The bar takes the room beside the number while a backup runs; that room is kept when it is
    // hidden, so nothing moves.
    prgBackup = new QProgressBar(pnlRight);
    prgBackup->setObjectName(QStringLiteral("prgBackup"));
    prgBackup->setRange(0, 100);
    QSizePolicy barPolicy = prgBackup->sizePolicy();
    barPolicy.setRetainSizeWhenHidden(true);
    prgBackup->setSizePolicy(barPolicy);
    prgBackup->hide();

    auto* number = new QHBoxLayout;
    number->setSpacing(0);
    number->addWidget(Label1);
    number->addWidget(spnCurNo);
    number->addSpacing(ButtonMargin);
    number->addWidget(lblKeepLast);
    number->addSpacing(ControlMargin);
    number->addWidget(spnKeepLast);
    number->addSpacing(ButtonMargin);
    number->addWidget(prgBackup, 1);
    chkFullCopy =
        new QCheckBox(QStringLiteral("Full copy (share no file with older backups)"), pnlRight);
    chkFullCopy->setObjectName(QStringLiteral("chkFullCopy"));
    chkFullCopy->setToolTip(
        QStringLiteral("Unchecked, files unchanged since the previous backup are shared with it\n"
                       "(hard-linked, or cloned where the disk can) and take no new space."));

    btnLog = new QPushButton(QStringLiteral("Log"), pnlRight);
    btnLog->setObjectName(QStringLiteral("btnLog"));
    btnLog->setToolTip(QStringLiteral("Show the log of this session's backups."));
    connect(btnLog, &QPushButton::clicked, this, [] { AppData->PopUpLogWindow(); });
    auto* options = new QHBoxLayout;
    options->addWidget(chkFullCopy, 1);
    options->addWidget(btnLog);
    chkAutoStartUp = new QCheckBox(QStringLiteral("Start Pelliwick when I log in"), pnlRight);
    chkAutoStartUp->setObjectName(QStringLiteral("chkAutoStartUp"));
    chkAutoStartUp->setToolTip(
        QStringLiteral("Pelliwick keeps an entry for itself in the desktop's autostart folder."));
    connect(chkAutoStartUp, &QCheckBox::clicked, this, &TfrmMain::SetAutoStartUp);

    auto* left = new QVBoxLayout;
    left->setContentsMargins(0, SpinTop - ButtonMargin, 0, 0);
    left->addLayout(number);
    left->addLayout(options);
    CreateAutoBackupRow();
    auto* automatic = new QHBoxLayout;
    automatic->setSpacing(ControlMargin);
    automatic->addWidget(chkAutoBackup);
    automatic->addWidget(spnAutoDays);
    automatic->addWidget(lblAutoDays);
    automatic->addStretch(1);
    left->addLayout(automatic);
    left->addWidget(lblSchedule);
    left->addWidget(chkAutoStartUp);
    left->addStretch(1);

    auto* panel = new QHBoxLayout(pnlRight);
    panel->setContentsMargins(Label1Left - ControlMargin, ButtonMargin - ControlMargin, 0,
                              ButtonMargin - ControlMargin);
    panel->setSpacing(ButtonMargin);
    panel->addLayout(left, 1);
    panel->addWidget(btnStart);
}

void TfrmMain::CreateBackupsPanel() {
    pnlBackups = new BackupsPanel(this);
    btnRestore = pnlBackups->btnRestore;
    // A few rows at least, so that the newest backups show in a window of the designed size.
    pnlBackups->lstBackups->setMinimumHeight(7 * fontMetrics().height());
    // The root is set once the saved state is loaded (LateInitialize), and follows its edit.
    connect(pnlBackups, &BackupsPanel::RestoreRequested, this, &TfrmMain::btnRestoreClick);
    connect(pnlBackups, &BackupsPanel::WorkStarted, this, [this] { ShowPanelWorking(true); });
    connect(pnlBackups, &BackupsPanel::WorkEnded, this, [this] { ShowPanelWorking(false); });
    // Each new reading of the root may hold a new last backup.
    connect(pnlBackups, &BackupsPanel::Refreshed, this, &TfrmMain::ShowSchedule);
    connect(PathOut, &TOvaloPathEdit::OnPathChanged, this,
            [this] { pnlBackups->setRoot(PathOut->Path()); });
}

void TfrmMain::ShowPanelWorking(bool Working) {
    SetInputsEnabled(!Working);
    btnStart->setEnabled(!Working);
}

void TfrmMain::CreateHomeLink() {
    inetHome = new TInternetLabel(this);
    inetHome->setObjectName(QStringLiteral("inetHome"));
    inetHome->setText(QStringLiteral("Do you want more tools like this?"));
    inetHome->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont linkFont(QStringLiteral("Segoe UI"));
    linkFont.setPointSize(9);
    inetHome->setFont(linkFont);
    inetHome->SetLinkHint(false);
    inetHome->SetNotVisitedColor(Qt::blue);
    inetHome->SetVisitedColor(QColor(128, 0, 128));
    inetHome->SetOverColor(Qt::red);
    inetHome->SetLink(AppData ? AppData->ProductHome : TAppData::MakerHomePage());

    // The status of a running backup takes the link's place, which is of no use meanwhile; the
    // row keeps its height either way.
    lblProgress = new QLabel(this);
    lblProgress->setObjectName(QStringLiteral("lblProgress"));
    pnlBottom = new QStackedWidget(this);
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    pnlBottom->addWidget(inetHome);
    pnlBottom->addWidget(lblProgress);
    CreateEndingRow();
    pnlBottom->addWidget(pnlEnding);
    pnlBottom->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void TfrmMain::CreateEndingRow() {
    pnlEnding = new QWidget(this);
    pnlEnding->setObjectName(QStringLiteral("pnlEnding"));
    lblEnding = new QLabel(pnlEnding);
    lblEnding->setObjectName(QStringLiteral("lblEnding"));
    // A long ending is cut at the window's edge, never widening it; its tool tip holds it all.
    lblEnding->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    btnOpenBackup = new QPushButton(QStringLiteral("Open folder"), pnlEnding);
    btnOpenBackup->setObjectName(QStringLiteral("btnOpenBackup"));
    connect(btnOpenBackup, &QPushButton::clicked, this, [this] { ExploreFolder(FEndingFolder); });
    auto* row = new QHBoxLayout(pnlEnding);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(lblEnding, 1);
    row->addWidget(btnOpenBackup);
}

void TfrmMain::CreateAutoBackupRow() {
    chkAutoBackup = new QCheckBox(QStringLiteral("Back up automatically, every"), pnlRight);
    chkAutoBackup->setObjectName(QStringLiteral("chkAutoBackup"));
    chkAutoBackup->setToolTip(AutoBackupHint);
    connect(chkAutoBackup, &QCheckBox::clicked, this, &TfrmMain::SetAutoBackup);
    spnAutoDays = new TOvaloSpinEdit(pnlRight);
    spnAutoDays->setObjectName(QStringLiteral("spnAutoDays"));
    spnAutoDays->SetMinValue(1);
    spnAutoDays->SetMaxValue(365);
    spnAutoDays->SetValue(1);
    spnAutoDays->setFixedSize(spnCurNo->size());
    connect(spnAutoDays, &TOvaloSpinEdit::OnChange, this, &TfrmMain::AutoBackupSettingsChanged);
    lblAutoDays = new QLabel(QStringLiteral("days"), pnlRight);
    lblAutoDays->setObjectName(QStringLiteral("lblAutoDays"));
    lblSchedule = new QLabel(pnlRight);
    lblSchedule->setObjectName(QStringLiteral("lblSchedule"));
    lblSchedule->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    FAutoBackupSettled.setSingleShot(true);
    FAutoBackupSettled.setInterval(1000);
    connect(&FAutoBackupSettled, &QTimer::timeout, this, &TfrmMain::ApplyAutoBackupSettings);
    connect(PathIn, &TOvaloPathEdit::OnPathChanged, this, &TfrmMain::AutoBackupSettingsChanged);
    // "Due now" and "waiting for Thunderbird" change with time and with Thunderbird.
    FScheduleClock.setInterval(60 * 1000);
    connect(&FScheduleClock, &QTimer::timeout, this, &TfrmMain::ShowSchedule);
}

AutomaticBackupUnits::Systemctl TfrmMain::Systemctl() const {
    return AutomaticBackupUnits::RealSystemctl();
}

void TfrmMain::ShowAutoBackupState() {
    const AutomaticBackupUnits units(Systemctl());
    QString whyNot;
    FAutoBackupAvailable = units.available(&whyNot);
    chkAutoBackup->setEnabled(FAutoBackupAvailable);
    chkAutoBackup->setToolTip(FAutoBackupAvailable ? AutoBackupHint : whyNot);
    // What systemd has enabled is the truth; the box's saved state is only a copy.
    chkAutoBackup->setChecked(FAutoBackupAvailable && units.enabled());
}

void TfrmMain::SetAutoBackup(bool On) {
    // The unattended backup reads the interval and the folders from the saved settings.
    SaveFormIni(flFull);
    const AutomaticBackupUnits units(Systemctl());
    QString problem;
    if (On) {
        SavedBackupSettings saved;
        problem = SavedBackupSettings::Read(saved)
                      ? units.enable(saved)
                      : QStringLiteral("The settings could not be saved: ") +
                            SavedBackupSettings::FileName();
    } else {
        problem = units.disable();
    }
    ReportAutoBackupProblem(problem);
    if (problem.isEmpty())
        AppData->LogInfo(On ? QStringLiteral("Automatic backups are on: every %1.")
                                  .arg(CountText(spnAutoDays->Value(), QStringLiteral("day"),
                                                 QStringLiteral("days")))
                            : QStringLiteral("Automatic backups are off."));
    ShowSchedule();
}

void TfrmMain::ReportAutoBackupProblem(const QString& Problem) {
    if (Problem.isEmpty())
        return;
    // The box shows what systemd has enabled after the failure, not what was asked for.
    chkAutoBackup->setChecked(AutomaticBackupUnits(Systemctl()).enabled());
    AppData->LogError(Problem);
    MsgError(Problem);
}

void TfrmMain::AutoBackupSettingsChanged() {
    if (FStateLoaded)
        FAutoBackupSettled.start();
}

void TfrmMain::ApplyAutoBackupSettings() {
    if (FBackingUp) {
        FAutoBackupSettled.start();
        return;
    }
    SaveFormIni(flFull);
    if (chkAutoBackup->isChecked()) {
        SavedBackupSettings saved;
        if (SavedBackupSettings::Read(saved))
            ReportAutoBackupProblem(AutomaticBackupUnits(Systemctl()).enable(saved));
    }
    ShowSchedule();
}

void TfrmMain::ShowSchedule() {
    const QString root = PathOut->Path();
    if (root.isEmpty()) {
        lblSchedule->clear();
        return;
    }
    // From the list's last reading: a backup disk must not be read (and woken) every minute.
    const BackupSchedule schedule(pnlBackups->Backups(), spnAutoDays->Value(),
                                  QDateTime::currentDateTime());
    QString line = schedule.lastBackupLine();
    if (chkAutoBackup->isChecked()) {
        line += QStringLiteral(". ") + schedule.nextDueLine();
        if (schedule.due())
            if (const QString waiting = BackupSchedule::WaitingReason(PathIn->Path(), root);
                !waiting.isEmpty())
                line += QStringLiteral(", ") + waiting;
    }
    lblSchedule->setText(line);
    lblSchedule->setToolTip(line);
}

void TfrmMain::SetAutoStartUp(bool On) {
    if (!TAppData::RunSelfAtWinStartUp(On)) {
        // The box and the setting keep showing what the desktop will do.
        chkAutoStartUp->setChecked(!On);
        const QString problem = On ? QStringLiteral("Cannot write the autostart entry.")
                                   : QStringLiteral("Cannot remove the autostart entry.");
        AppData->LogError(problem);
        MsgError(problem);
        return;
    }
    AppData->AutoStartUp = On;
    AppData->SaveGlobalSettings();
}

void TfrmMain::LogBackupStart() {
    // Each backup's lines stand apart from the one before.
    if (AppData->RamLog->Lines().Count() > 0)
        AppData->LogEmptyRow();
    AppData->LogBold(QStringLiteral("Backup of %1 to %2Thunderbird%3")
                         .arg(PathIn->Path(), WithTrailingDelimiter(PathOut->Path()))
                         .arg(spnCurNo->Value()));
}

void TfrmMain::KeepLastBackups(int Made) {
    const int keepLast = spnKeepLast->Value();
    if (keepLast < 1)
        return;
    const QString root = WithTrailingDelimiter(PathOut->Path());
    BackupPruning::Plan plan;
    QString why;
    RunInWorker([&] { why = BackupPruning::PlanFor(root, keepLast, plan, Made); });
    if (!why.isEmpty()) {
        AppData->LogError(QStringLiteral("Cannot keep the last backups: ") + why);
        return;
    }
    if (plan.toDelete.isEmpty())
        return;
    BackupDeletion::Options options;
    options.cancel = &cancelFlag();
    options.onProgress = [this, limiter = ProgressLimiter(ProgressIntervalMs)](
                             const BackupDeletion::Progress& soFar) mutable {
        if (!limiter.due())
            return;
        QMetaObject::invokeMethod(
            this,
            [this, text = BackupDeletion::ProgressText(soFar)] { lblProgress->setText(text); },
            Qt::QueuedConnection);
    };
    BackupDeletion::Result result;
    RunInWorker([&] { result = BackupPruning::Run(root, plan, options); });
    BackupsPanel::LogDeletion(result);
}

void TfrmMain::btnStartClick() {
    if (IsClickMeantForTheOtherMeaning() || IsSecondClickOfDouble())
        return;
    if (FBackingUp) {
        requestCancel();
        return;
    }
    if (pnlBackups->Busy())
        return;
    // From the number to the next one saved, no unattended backup may take a number too.
    const BackupNumberLock numberLock(false);
    if (!numberLock.held()) {
        MsgError(QStringLiteral("An unattended backup is running just now.\r\nStart this one "
                                "when it has finished."));
        return;
    }
    AdoptNumberSavedElsewhere();
    LogBackupStart();
    FBackingUp = true;
    clearCancel();
    ShowBackupRunning(true);
    // An error escaping the backup still leaves the window usable.
    const auto restore = qScopeGuard([this] {
        ShowBackupRunning(false);
        FBackingUp = false;
        pnlBackups->refresh();
        if (FCloseWhenDone)
            QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    });
    // The number has moved on: keep it at once, so that a session that ends without closing the
    // window does not offer the used number again.
    const int made = spnCurNo->Value();
    const BackupCommand::Outcome outcome = BackupCommand(*this).run();
    if (outcome == BackupCommand::Outcome::Ok || outcome == BackupCommand::Outcome::FilesFailed)
        SaveFormIni(flFull);
    // Never after a backup that failed: a broken backup disk must not eat the history.
    if (outcome == BackupCommand::Outcome::Ok)
        KeepLastBackups(made);
}

void TfrmMain::btnRestoreClick(int Number) {
    if (FBackingUp || FRestoreDialog || pnlBackups->Busy())
        return;
    FRestoreDialog = new RestoreDialog(PathOut->Path(), PathIn->Path(), this);
    FRestoreDialog->setAttribute(Qt::WA_DeleteOnClose);
    if (Number >= 0)
        FRestoreDialog->SelectBackup(Number);
    FRestoreDialog->open();
}

bool TfrmMain::IsClickMeantForTheOtherMeaning() {
    const qint64 pressed = std::exchange(FLastPressAt, -1);
    const qint64 at = pressed >= 0 ? pressed : FClock.elapsed();
    return FMeaningChangedAt >= 0 && at < FMeaningChangedAt + MeaningChangeGuardMs;
}

bool TfrmMain::IsSecondClickOfDouble() {
    // A double click on "Start backup" means one backup, whether the first one is still running
    // (the second click would cancel it) or already over.
    const qint64 press = std::exchange(FLastPress, -1);
    if (press >= 0 && FStartPress >= 0 &&
        press - FStartPress < QGuiApplication::styleHints()->mouseDoubleClickInterval())
        return true;
    if (!FBackingUp)
        FStartPress = press;
    return false;
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == btnStart &&
        (event->type() == QEvent::MouseButtonPress ||
         event->type() == QEvent::MouseButtonDblClick || event->type() == QEvent::KeyPress)) {
        FLastPress = qint64(static_cast<QInputEvent*>(event)->timestamp());
        FLastPressAt = FClock.elapsed();
    }
    return TForm::eventFilter(watched, event);
}

void TfrmMain::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        TForm::keyPressEvent(event);
        return;
    }
    // A text edit has its own use for Enter (applying the path), and the list of backups its own
    // (opening the backup); both pass it on: it does not start a backup.
    QWidget* focused = focusWidget();
    if (auto* button = qobject_cast<QAbstractButton*>(focused)) {
        if (button->isEnabled())
            button->click();
    } else if (!qobject_cast<QLineEdit*>(focused) && !qobject_cast<QAbstractItemView*>(focused) &&
               btnStart->isEnabled()) {
        btnStart->click();
    }
    event->accept();
}

void TfrmMain::ShowBackupRunning(bool Running) {
    FMeaningChangedAt = FClock.elapsed();
    SetInputsEnabled(!Running);
    btnStart->setText(Running ? QStringLiteral("Cancel") : QStringLiteral("Start backup"));
    prgBackup->setValue(0);
    lblProgress->clear();
    prgBackup->setVisible(Running);
    if (Running) {
        FEndingFolder.clear();
        lblEnding->clear();
        pnlBottom->setCurrentWidget(lblProgress);
    } else {
        pnlBottom->setCurrentWidget(lblEnding->text().isEmpty() ? static_cast<QWidget*>(inetHome)
                                                                : pnlEnding);
    }
    if (!Running) {
        // The backup root may exist only now.
        PathOut->UpdateEditColor();
        ShowRootHint();
    }
}

void TfrmMain::ShowRootHint() {
    const QString root = PathOut->Path();
    PathOut->setToolTip(!root.isEmpty() && !FolderExists(root)
                            ? QStringLiteral("This folder does not exist yet: \"Start backup\" "
                                             "will create it.")
                            : QString());
}

void TfrmMain::SetInputsEnabled(bool Enabled) {
    for (QWidget* input :
         std::initializer_list<QWidget*>{PathIn, PathOut, spnCurNo, spnKeepLast, chkFullCopy})
        input->setEnabled(Enabled);
    // A switch that cannot work stays off whatever runs.
    chkAutoBackup->setEnabled(Enabled && FAutoBackupAvailable);
    pnlBackups->setActionsEnabled(Enabled);
}

void TfrmMain::StopAndQuit() {
    FQuitWhenClosed = true;
    if (FRestoreDialog && FRestoreDialog->Running()) {
        CloseAfterRestore();
        return;
    }
    if (FBackingUp) {
        CloseWhenBackupEnds();
        return;
    }
    if (pnlBackups->Busy()) {
        CloseAfterPanelWork();
        return;
    }
    close();
}

void TfrmMain::CloseAfterPanelWork() {
    // A verify stopped half-way changes nothing; a deletion stopped half-way is finished by the
    // next one.
    connect(pnlBackups, &BackupsPanel::WorkEnded, this, &QWidget::close,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    pnlBackups->cancelWork();
}

void TfrmMain::CloseWhenBackupEnds() {
    FCloseWhenDone = true;
    // This copy is going: a new start must not hand over to it meanwhile.
    AppData->StopListeningForOtherInstances();
    requestCancel();
}

void TfrmMain::AskToStopAndClose() {
    if (FAskingToStop || FCloseWhenDone)
        return;
    FAskingToStop = true;
    MessageBoxPresenter::current().askLater(
        QGuiApplication::applicationDisplayName(),
        QStringLiteral("A backup is running. Stop it and close Pelliwick?"),
        MessageBoxPresenter::mbYesNo | MessageBoxPresenter::mbIconQuestion,
        [window = QPointer<TfrmMain>(this)](int answer) {
            if (!window)
                return;
            window->FAskingToStop = false;
            if (answer != MessageBoxPresenter::idYes)
                return;
            if (!window->FBackingUp) {
                window->close();
                return;
            }
            window->CloseWhenBackupEnds();
        });
}

void TfrmMain::CloseAfterRestore() {
    // A restore stopped half-way changes nothing; the window goes once the dialog has gone.
    connect(FRestoreDialog, &QObject::destroyed, this, &QWidget::close,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    FRestoreDialog->StopAndClose();
}

void TfrmMain::FormClose(QCloseEvent* event) {
    if (FRestoreDialog && FRestoreDialog->Running()) {
        event->ignore();
        CloseAfterRestore();
        return;
    }
    if (pnlBackups->Busy()) {
        event->ignore();
        CloseAfterPanelWork();
        return;
    }
    if (FBackingUp) {
        // The copy is stopped first; the window closes once the backup has ended.
        event->ignore();
        AskToStopAndClose();
        return;
    }
    // A close that had to wait for a backup, or a logout, may end the program before the window
    // is destroyed: the state is kept now.
    if (FCloseWhenDone || FQuitWhenClosed)
        SaveFormIni(flFull);
    if (FQuitWhenClosed)
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                                  Qt::QueuedConnection);
}

void TfrmMain::FormDestroy() {
    SaveFormIni(flFull);
}

void TfrmMain::LateInitialize() {
    LoadFormIni(flFull);
    // The application's global settings hold the truth; the box's own saved state is only a copy.
    chkAutoStartUp->setChecked(AppData->AutoStartUp);
    ShowAutoBackupState();
    MakeRoomForTheControls();
    FStateLoaded = true;
    pnlBackups->setRoot(PathOut->Path());
    pnlBackups->refresh();
    FScheduleClock.start();
}

void TfrmMain::AdoptNumberSavedElsewhere() {
    SavedBackupSettings saved;
    if (!SavedBackupSettings::Read(saved))
        return;
    // Only a number that someone else stored counts: one the user typed here stays.
    if (saved.number != FKnownSavedNumber && saved.number > spnCurNo->Value()) {
        AppData->LogInfo(QStringLiteral("An unattended backup moved the backup number on to ") +
                         QString::number(saved.number) + u'.');
        spnCurNo->SetValue(saved.number);
    }
    FKnownSavedNumber = saved.number;
}

void TfrmMain::SaveFormIni(TFormLoading Loading) {
    if (TAppData::Initializing && TForm::ApplicationMainForm() == this) {
        if (TAppData::RunningHome())
            MsgError(QStringLiteral("Closing application while still initializing!"));
        return;
    }
    // Saving design values over a state that was never loaded would lose the user's folders.
    if (!FStateLoaded)
        return;
    // An unattended backup holding the lock may have stored its next number already (it goes on
    // to delete old backups under the lock): that number is taken, never written back over.
    // One that has not stored it yet does so after this save.
    const BackupNumberLock numberLock(false);
    AdoptNumberSavedElsewhere();
    TIniFileOvalo ini(Name());
    try {
        ini.SaveForm(this, Loading);
        FKnownSavedNumber = spnCurNo->Value();
    } catch (const EIniFileException&) {
        const QString message = QStringLiteral("Cannot save INI file: ") + ini.FileName();
        AppData->LogError(message);
        // At exit the log window is gone already: the console is the only place left.
        qWarning("%s", qUtf8Printable(message));
    }
}

void TfrmMain::LoadFormIni(TFormLoading Loading) {
    TIniFileOvalo ini(Name());
    try {
        ini.LoadForm(this, Loading);
        KeepOnDesktop(this);
        // The number just loaded is the one the settings hold.
        FKnownSavedNumber = spnCurNo->Value();
    } catch (const EIniFileException&) {
        AppData->LogError(QStringLiteral("Cannot load INI file: ") + ini.FileName());
    }
}

QString TfrmMain::inputFolder() const {
    return PathIn->Path();
}

QString TfrmMain::backupRoot() const {
    return PathOut->Path();
}

bool TfrmMain::fullCopy() const {
    return chkFullCopy->isChecked();
}

int TfrmMain::backupNumber() const {
    return spnCurNo->Value();
}

void TfrmMain::setBackupNumber(int number) {
    spnCurNo->SetValue(number);
}

void TfrmMain::setCaption(const QString& caption) {
    SetCaption(caption);
}

void TfrmMain::showReminder() {
    lblInfo->show();
}

void TfrmMain::reportNotCopied(const QString& path, const QString& reason) {
    AppData->LogError(QStringLiteral("Not copied: ") + path + QStringLiteral(" - ") + reason);
}

void TfrmMain::showProgress(const TreeCopyResult& soFar, qint64 elapsedMs) {
    prgBackup->setValue(BackupProgressPercent(soFar));
    lblProgress->setText(BackupProgressText(soFar, elapsedMs));
}

void TfrmMain::reportNotKept(const QString& path, const QString& what) {
    AppData->LogWarn(QStringLiteral("Copied without all its metadata: ") + path +
                     QStringLiteral(" - ") + what);
}

bool TfrmMain::backUpWhileThunderbirdRuns() {
    return MsgYesNo(
        QStringLiteral("Thunderbird is using this profile. Mail that changes during the "
                       "copy can be saved half-written. Close Thunderbird first, then "
                       "click Yes to back up, or No to stop."),
        MessageBoxPresenter::mbIconWarning);
}

bool TfrmMain::backUpNonProfile(const QString& why) {
    return MsgYesNo(why + QStringLiteral("\r\n\r\nBack it up all the same?"),
                    MessageBoxPresenter::mbIconWarning);
}

void TfrmMain::showError(const QString& text) {
    MsgError(text);
}

void TfrmMain::reportInfo(const QString& text) {
    AppData->LogInfo(text);
}

void TfrmMain::showEnding(const QString& text, const QString& folder) {
    AppData->LogInfo(text);
    lblEnding->setText(text);
    lblEnding->setToolTip(text);
    FEndingFolder = folder;
}

void TfrmMain::RunInWorker(const std::function<void()>& Work) {
    // A profile holds mail files of gigabytes: the work runs in a worker, and this thread keeps
    // the window alive meanwhile. The inputs are disabled, so nothing else can start.
    std::exception_ptr error;
    QFutureWatcher<void> watcher;
    QEventLoop loop;
    connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(QtConcurrent::run([&] {
        try {
            Work();
        } catch (...) {
            error = std::current_exception();
        }
    }));
    if (!watcher.isFinished())
        loop.exec();
    // The loop also ends when the application quits; the work is never abandoned half-way.
    watcher.waitForFinished();
    // Every report reaches the view before the result does.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    if (error)
        std::rethrow_exception(error);
}

TreeCopyResult TfrmMain::copyTree(StagedBackup& backup, const QString& from,
                                  const TreeCopyOptions& options) {
    TreeCopyResult result;
    RunInWorker([&, worker = WorkerOptions(options)] { result = backup.fill(from, worker); });
    return result;
}

TreeSize TfrmMain::measureTree(const QString& folder) {
    TreeSize size;
    RunInWorker([&] { size = MeasureTree(folder); });
    return size;
}

std::function<void(const QString&, const QString&)>
TfrmMain::Queued(const std::function<void(const QString&, const QString&)>& report) {
    if (!report)
        return {};
    return [this, report](const QString& path, const QString& text) {
        QMetaObject::invokeMethod(
            this, [report, path, text] { report(path, text); }, Qt::QueuedConnection);
    };
}

std::function<void(const QString&)>
TfrmMain::Queued(const std::function<void(const QString&)>& report) {
    if (!report)
        return {};
    return [this, report](const QString& text) {
        QMetaObject::invokeMethod(
            this, [report, text] { report(text); }, Qt::QueuedConnection);
    };
}

TreeCopyOptions TfrmMain::WorkerOptions(const TreeCopyOptions& options) {
    TreeCopyOptions worker = options;
    worker.onNote = Queued(options.onNote);
    worker.onFailure = Queued(options.onFailure);
    worker.onWarning = Queued(options.onWarning);
    if (options.onProgress)
        worker.onProgress =
            [this, progress = options.onProgress,
             limiter = ProgressLimiter(ProgressIntervalMs)](const TreeCopyResult& soFar) mutable {
                if (!limiter.due())
                    return;
                QMetaObject::invokeMethod(
                    this, [progress, soFar] { progress(soFar); }, Qt::QueuedConnection);
            };
    return worker;
}
