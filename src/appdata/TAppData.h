#pragma once

#include "HintDurationFilter.h"
#include "SingleInstanceServer.h"
#include "TForm.h"
#include "TFormLoading.h"
#include "THintType.h"
#include "TRamLog.h"
#include "TWMCopyData.h"

#include <QFont>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The one process-wide application object: it names the application, decides where its files
// live, owns the RAM log and forwards the logging facade to it, and knows whether the application
// is still initialising. The program creates exactly one and frees it after all windows.
class TAppData {
public:
    // Class-level state, usable before any instance exists once AppName is set.
    static inline QString AppName;
    static inline bool AppDataCreated = false;
    static inline bool Initializing = false;
    static inline bool SignalInitEnd = false;

    // Names the application, creates its data folder and its RAM log, and writes the first log
    // line. A second live instance raises.
    explicit TAppData(const QString& aAppName, const QString& WindowClassName = QString(),
                      bool aSignalInitEnd = true);
    TAppData(const TAppData&) = delete;
    TAppData& operator=(const TAppData&) = delete;
    // Destroys the forms it created (newest first, each saving its state), then saves the global
    // settings and frees the log.
    ~TAppData();

    // Forms. Each is created, given the application's font and opacity, restored from the INI
    // file and sent MSG_LateInitialize once. The application object keeps them and destroys them
    // before itself; a form closed with Qt::WA_DeleteOnClose may go earlier.
    template <class TFormClass>
    TFormClass* CreateMainForm(bool MainFormOnTaskbar, bool Show, TFormLoading Loading) {
        BeginMainForm();
        auto* form = new TFormClass();
        SetUpMainForm(form, MainFormOnTaskbar, Show, Loading);
        return form;
    }
    template <class TFormClass>
    TFormClass* CreateForm(bool Show, TFormLoading Loading, QWidget* ParentWnd = nullptr) {
        BeginForm();
        auto* form = new TFormClass();
        SetUpForm(form, Show, Loading, ParentWnd);
        return form;
    }
    template <class TFormClass>
    TFormClass* CreateFormHidden(TFormLoading Loading, QWidget* ParentWnd = nullptr) {
        return CreateForm<TFormClass>(false, Loading, ParentWnd);
    }
    // Shows the form modally and returns once it is closed; the form stays alive.
    template <class TFormClass>
    TFormClass* CreateFormModal(TFormLoading Loading, QWidget* ParentWnd = nullptr) {
        TFormClass* form = CreateForm<TFormClass>(false, Loading, ParentWnd);
        ShowModal(form);
        return form;
    }
    // The main form's caption: the name, the version and, when given, " - " and Caption.
    void MainFormCaption(const QString& Caption);
    // Gives a form the application's font, snap distance and opacity.
    void ApplyFormSettings(TForm* Form);
    // Destroys the created forms, newest first; each gets its destroy event first.
    void DestroyForms();

    // Global settings, kept in GlobalSettingsFile().
    void LoadGlobalSettings();
    void SaveGlobalSettings();

    // Folders and files.
    static QString AppDataFolder(bool ForceDir = false);
    static QString IniFile();
    QString AppDataFolderAllUsers();
    static QString CurFolder();
    static QString SysDir();
    static bool CheckSysDir();
    static QString AppShortName();
    static bool RunningHome();
    static bool BetaTesterMode();
    static QString GlobalSettingsFile();

    // Desktop integration. Run at logon is the user's XDG autostart entry named after the file
    // without its extension; false on any failure, never raises.
    static bool RunFileAtWinStartUp(const QString& FilePath, bool Active);
    static bool RunSelfAtWinStartUp(bool Active);
    // Both start a detached process, then end the application through its event loop whether or
    // not the start succeeded; the result says whether it did.
    static bool Restart();
    static bool SelfDelete();
    // Turns the application's top-level windows into tool windows, which have no taskbar entry.
    static void HideFromTaskbar();
    // The highest priority the system allows this process without real-time scheduling, which
    // could starve the desktop. False when the priority could not be raised.
    static bool SetMaxPriority();

    // Version numbers of the version compiled in, or of VersionText ("major.minor.release.build",
    // missing parts 0); an empty or malformed text counts as no version record.
    static QString CompiledVersion();
    static quint16 GetVersionInfoMajor(const QString& VersionText = CompiledVersion());
    static quint16 GetVersionInfoMinor(const QString& VersionText = CompiledVersion());
    static QString GetVersionInfo(bool ShowBuildNo, const QString& VersionText = CompiledVersion());
    static QString GetVersionInfoV(const QString& VersionText = CompiledVersion());
    // The version text as compiled in; empty without one.
    static QString GetVersionInfo();

    // Values under the maker's key and the uninstall entry, in the registry stand-in.
    static bool WriteAppDataFolder();
    static QString ReadAppDataFolder(const QString& UninstalledApp);
    static bool WriteInstalationFolder();
    static QString ReadInstalationFolder(const QString& UninstalledApp);
    static void RegisterUninstaller();

    // Properties.
    const QString& SingleInstClassName() const { return FSingleInstClassName; }
    int HideHint() const { return FHideHint; }
    void SetHideHint(int Value);
    QString LastUsedFolder() const;
    void SetLastUsedFolder(const QString& Value) { FLastFolder = Value; }
    bool RunningFirstTime() const { return FRunningFirstTime; }
    const QFont& Font() const { return FFont ? *FFont : FNoFont; }
    bool FontAssigned() const { return FFont.has_value(); }
    void SetFont(const QFont& Value);
    bool ShowLogOnError() const { return FShowOnError; }
    void SetShowLogOnError(bool Value);

    static void RaiseIfStillInitializing();

    // Single instance. Copies meet on a local socket that only this user can reach, named after
    // SingleInstClassName() and the user's id. The static forms take the class name, for a
    // program that decides before it creates its application object.

    // The socket name for SingleInstClassName(); see SingleInstanceServer::ServerNameFor.
    void SetSingleInstanceName(QString& ServerName) const;
    // True when a running copy accepts a connection on the socket.
    bool InstanceRunning() const;
    static bool InstanceRunning(const QString& ClassName);
    // Hands CommandLine to the running copy and returns its answer once it has handled it:
    // TWMCopyData::Accepted for a non-empty text. 0 at once when no copy runs, and 0 after
    // SingleInstanceServer::Timeout when the copy does not answer; 0 also from a copy that is
    // ending, which no longer shows its window. A copy listening in this thread (this process,
    // in practice) handles the message before the call returns.
    quint32 ResurectInstance(const QString& CommandLine) const;
    static quint32 ResurectInstance(const QString& ClassName, const QString& CommandLine);
    // Makes this copy the running one: other copies' messages go through ExtractData, and an
    // accepted command line on to OnResurected. False when another copy already runs, or the
    // socket cannot be created.
    bool ListenForOtherInstances(std::function<void(const QString& CommandLine)> OnResurected = {});
    // Lets another copy take over: called once this copy has decided to end, so that a copy
    // started meanwhile starts on its own rather than hand over to a window that is going. The
    // application's event loop ending and this object's destruction do it anyway.
    void StopListeningForOtherInstances();
    // The receiving side: false, s empty and nothing else done for a foreign tag; otherwise s is
    // the text, Msg.Result becomes TWMCopyData::Accepted when the text is not empty, and the
    // main window is restored. True when a non-empty text was accepted.
    bool ExtractData(TWMCopyData& Msg, QString& s);
    // Brings the main form back: visible, no longer minimised, raised and activated.
    void Restore();

    // File prompts that start in the application data folder and remember the chosen folder.
    bool PromptForFileName(QString& FileName, bool SaveDialog, const QString& Filter,
                           const QString& DefaultExt, const QString& Title,
                           const QString& InitialDir);
    bool PromptToSaveFile(QString& FileName, const QString& Filter, const QString& DefaultExt,
                          const QString& Title);
    bool PromptToLoadFile(QString& FileName, const QString& Filter, const QString& Title);

    // Logging facade over the RAM log.
    void LogVerb(const QString& Msg) { RamLog->AddVerb(Msg); }
    void LogHint(const QString& Msg) { RamLog->AddHint(Msg); }
    void LogInfo(const QString& Msg) { RamLog->AddInfo(Msg); }
    void LogImpo(const QString& Msg) { RamLog->AddImpo(Msg); }
    void LogWarn(const QString& Msg) { RamLog->AddWarn(Msg); }
    void LogError(const QString& Msg) { RamLog->AddError(Msg); }
    void LogMsg(const QString& Msg) { RamLog->AddMsg(Msg); }
    void LogBold(const QString& Msg) { RamLog->AddBold(Msg); }
    void LogEmptyRow() { RamLog->AddEmptyRow(); }
    void LogClear() { RamLog->Clear(); }
    void PopUpLogWindow() { RamLog->PopUpWindow(); }

    // The application's log, owned.
    std::unique_ptr<TRamLog> RamLog;

    QString CompanyName;
    QString CompanyHome;
    QString ProductHome;
    QString ProductOrder;
    QString ProductSupport;
    QString ProductWelcome;
    QString ProductUninstal;
    QString UserPath;
    bool AutoStartUp = false;
    bool StartMinim = false;
    bool Minimize2Tray = false;
    THintType HintType = htOff;
    int Opacity = 255;

    // The maker's home page, a build setting.
    static QString MakerHomePage();

protected:
    // The tag of the messages between copies: the same in every process and every run.
    static const quint64 CopyDataID;

private:
    void Initialize(const QString& aAppName, const QString& WindowClassName);
    void ApplyFirstRunSettings();
    void BeginMainForm() const;
    void BeginForm() const;
    void SetUpMainForm(TForm* Form, bool MainFormOnTaskbar, bool Show, TFormLoading Loading);
    void SetUpForm(TForm* Form, bool Show, TFormLoading Loading, QWidget* ParentWnd);
    static void ShowModal(TForm* Form);
    std::vector<QPointer<TForm>> FForms;
    static void AssertAppNameUsable();
    // Writes the warnings and errors logged from line FirstLine on to the console.
    void PrintProblemsSince(qsizetype FirstLine) const;

    bool FShowOnError = false;
    std::optional<QFont> FFont;
    QFont FNoFont;
    QString FLastFolder;
    QString FSingleInstClassName;
    bool FRunningFirstTime = false;
    int FHideHint = 2500;
    std::unique_ptr<HintDurationFilter> FHintFilter;
    std::unique_ptr<SingleInstanceServer> FInstanceServer;
};

// The application object, while one exists (not owned: the program entry owns it).
extern TAppData* AppData;
