#include "TAppData.h"

#include "Assert.h"
#include "BuildSettings.h"
#include "DocumentsOrHomeFolder.h"
#include "Exception.h"
#include "Folders.h"
#include "MessageBoxes.h"
#include "PathText.h"
#include "Prompts.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QToolTip>
#include <QWidget>

TAppData* AppData = nullptr;

namespace {

// Control characters and the nine that no file name may hold on any system the program runs on.
bool AppNameCharsValid(const QString& name) {
    static const QString refused = QStringLiteral("\"*/:<>?\\|");
    for (const QChar c : name)
        if (c.unicode() < 32 || refused.contains(c))
            return false;
    return true;
}

// Create refuses fewer characters than the folder functions: those no text field should hold.
bool CreateNameCharsValid(const QString& name) {
    static const QString refused = QStringLiteral("\"<>|*?");
    for (const QChar c : name)
        if (c.unicode() < 32 || refused.contains(c))
            return false;
    return true;
}

// The tooltip colour of the library's programs, as $00BBGGRR value $C0C090.
void ApplyPlatformHintSettings() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    QPalette palette = QToolTip::palette();
    palette.setColor(QPalette::ToolTipBase, QColor(144, 192, 192));
    QToolTip::setPalette(palette);
}

QString ExecutablePath() {
    return QCoreApplication::applicationFilePath();
}

} // namespace

TAppData::TAppData(const QString& aAppName, const QString& WindowClassName, bool aSignalInitEnd) {
    SignalInitEnd = aSignalInitEnd;
    Initializing = true;
    if (AppDataCreated)
        throw Exception(QStringLiteral("Error! AppData aready constructed!"));
    AppDataCreated = true;
    try {
        Initialize(aAppName, WindowClassName);
    } catch (...) {
        // No destructor runs for a half-built object; the next attempt must not be refused.
        AppDataCreated = false;
        throw;
    }
    AppData = this;
}

void TAppData::Initialize(const QString& aAppName, const QString& WindowClassName) {
    FSingleInstClassName = WindowClassName.isEmpty() ? aAppName : WindowClassName;

    Assert(CreateNameCharsValid(aAppName),
           QStringLiteral("Invalid characters in AppName") + aAppName);
    Assert(!aAppName.isEmpty(), QStringLiteral("AppName is empty!"));
    AppName = aAppName;
    // The display name follows the application name. Set explicitly, Qt would add it to every
    // window and box title ("Pelliwick - Error — Pelliwick"); our titles already carry it.
    QCoreApplication::setApplicationName(aAppName);

    ForceDirectories(AppDataFolder());
    FRunningFirstTime = !QFileInfo::exists(IniFile());

    Assert(!RamLog, QStringLiteral("Log already created!"));
    RamLog = std::make_unique<TRamLog>(FShowOnError);
    LogInfo(u' ' + AppName + GetVersionInfoV());

    ApplyPlatformHintSettings();
    // Qt has no process-wide hide pause for tool tips: a filter hands it to each widget.
    if (auto* application = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        FHintFilter = std::make_unique<HintDurationFilter>();
        FHintFilter->SetDuration(FHideHint);
        application->installEventFilter(FHintFilter.get());
    }
    if (QFileInfo::exists(GlobalSettingsFile()))
        LoadGlobalSettings();
    else
        ApplyFirstRunSettings();

    CompanyName = QStringLiteral("Ostrevan");
    CompanyHome = ProductHome = ProductOrder = ProductSupport = ProductWelcome = ProductUninstal =
        MakerHomePage();
}

TAppData::~TAppData() {
    // Taking the windows down and saving takes a while; another copy must not hand over to this
    // one meanwhile.
    StopListeningForOtherInstances();
    const qsizetype linesBeforeExit = RamLog->Count();
    DestroyForms();
    try {
        SaveGlobalSettings();
    } catch (const std::exception& e) {
        // Nothing may escape a destructor.
        LogWarn(QStringLiteral("Cannot save the global settings: ") + QString::fromUtf8(e.what()));
    }
    // The log and its window die with this object: what went wrong while closing goes to the
    // console, the only place left where someone can read it.
    PrintProblemsSince(linesBeforeExit);
    if (AppData == this)
        AppData = nullptr;
    RamLog.reset();
    // The process may build a new application object once this one is gone (tests do).
    AppDataCreated = false;
}

void TAppData::PrintProblemsSince(qsizetype FirstLine) const {
    const TLogLines& lines = RamLog->Lines();
    for (qsizetype i = FirstLine; i < lines.Count(); ++i)
        if (lines.Item(i).Level >= lvWarnings)
            qWarning("%s", qUtf8Printable(lines.Item(i).Msg));
}

void TAppData::AssertAppNameUsable() {
    Assert(!AppName.isEmpty(), QStringLiteral("AppName is empty!"));
    Assert(AppNameCharsValid(AppName), QStringLiteral("Invalid chars in AppName: ") + AppName);
}

QString TAppData::AppDataFolder(bool ForceDir) {
    AssertAppNameUsable();
    const QString roaming = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString folder = WithTrailingDelimiter(WithTrailingDelimiter(roaming) + AppName);
    if (ForceDir)
        ForceDirectories(folder);
    return folder;
}

QString TAppData::IniFile() {
    return AppDataFolder() + AppName + QStringLiteral(".ini");
}

QString TAppData::AppDataFolderAllUsers() {
    AssertAppNameUsable();
    const QStringList common =
        QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    // The first entry is the user's own folder; the shared ones follow it.
    const QString shared = common.size() > 1 ? common[1] : QStringLiteral("/usr/local/share");
    const QString folder = WithTrailingDelimiter(WithTrailingDelimiter(shared) + AppName);
    if (!FolderExists(folder) && ForceDirectories(folder) < 0)
        LogError(QStringLiteral("Cannot create the folder shared by all users: ") + folder);
    return folder;
}

QString TAppData::CurFolder() {
    return ExtractFolder(ExecutablePath(), true);
}

QString TAppData::SysDir() {
    return CurFolder() + QStringLiteral("system/");
}

bool TAppData::CheckSysDir() {
    if (FolderExists(SysDir()))
        return true;
    MsgError(QStringLiteral(
        "The program was not properly installed! The \"System\" folder is missing."));
    return false;
}

QString TAppData::AppShortName() {
    return FileNameWithoutExt(ExecutablePath());
}

bool TAppData::RunningHome() {
    // The developer's marker: a CMake file named after the program beside the program.
    const QFileInfo exe(ExecutablePath());
    return QFileInfo::exists(exe.path() + u'/' + exe.completeBaseName() + QStringLiteral(".cmake"));
}

bool TAppData::BetaTesterMode() {
    const QString marker = QStringLiteral("betatester");
    return QFileInfo::exists(SysDir() + marker) || QFileInfo::exists(CurFolder() + marker);
}

QString TAppData::GlobalSettingsFile() {
    return AppDataFolder() + QStringLiteral("AppSettings.Ini");
}

QString TAppData::MakerHomePage() {
    return QStringLiteral(PELLIWICK_HOME_PAGE);
}

void TAppData::SetHideHint(int Value) {
    FHideHint = Value;
    if (FHintFilter)
        FHintFilter->SetDuration(Value);
}

QString TAppData::LastUsedFolder() const {
    if (!FLastFolder.isEmpty())
        return FLastFolder;
    // Many desktops have no Documents folder; a dialog that starts in a missing folder shows
    // the program's working folder instead.
    return DocumentsOrHomeFolder();
}

void TAppData::SetFont(const QFont& Value) {
    const bool replacing = FFont.has_value();
    FFont = Value;
    if (!replacing || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible())
            window->setFont(Value);
}

void TAppData::SetShowLogOnError(bool Value) {
    FShowOnError = Value;
    if (RamLog)
        RamLog->SetShowOnError(Value);
}

void TAppData::RaiseIfStillInitializing() {
    if (Initializing)
        throw Exception(QStringLiteral(
            "Application not properly initialized.\r\n\r\nPLEASE REPORT the steps necessary to "
            "reproduce this bug and restart the application."));
}

bool TAppData::PromptForFileName(QString& FileName, bool SaveDialog, const QString& Filter,
                                 const QString& DefaultExt, const QString& Title,
                                 const QString& InitialDir) {
    const QString startIn = InitialDir.isEmpty() ? AppDataFolder() : InitialDir;
    if (!PromptForFile(FileName, SaveDialog, Filter, DefaultExt, Title, startIn))
        return false;
    FLastFolder = ExtractFolder(FileName, true);
    return true;
}

bool TAppData::PromptToSaveFile(QString& FileName, const QString& Filter, const QString& DefaultExt,
                                const QString& Title) {
    return PromptForFileName(FileName, true, Filter, DefaultExt, Title,
                             PromptStartFolder(FileName));
}

bool TAppData::PromptToLoadFile(QString& FileName, const QString& Filter, const QString& Title) {
    return PromptForFileName(FileName, false, Filter, QString(), Title,
                             PromptStartFolder(FileName));
}
