// The application object's start-up part: forms and global settings.
#include "TAppData.h"

#include "Assert.h"
#include "ERangeError.h"
#include "FormState.h"
#include "SystemInfo.h"
#include "TIniFileBatch.h"
#include "TIniFileEx.h"

#include <QEventLoop>

namespace {

// Section name shared by LoadGlobalSettings and SaveGlobalSettings, so both read and write the
// same group of keys.
const QString GlobalSection = QStringLiteral("Global App Settings");

// Stored opacity range; ApplyFormSettings maps it onto 0.0 to 1.0 for Qt.
constexpr int MinOpacity = 0;
constexpr int MaxOpacity = 255;

} // namespace

// These first-run values differ from the defaults LoadGlobalSettings falls back to for a missing
// key, for example a hide delay of 4000 here against 2500 there.
void TAppData::ApplyFirstRunSettings() {
    AutoStartUp = true;
    StartMinim = false;
    Minimize2Tray = true;
    HintType = htTooltips;
    SetHideHint(4000);
    Opacity = 250;
    // A failed file must bring the log up from the very first backup on, as it does once a
    // settings file exists.
    SetShowLogOnError(true);
    UserPath = AppDataFolder();
}

// The ini object lives in its own scope, so it is released before the autostart entry is written
// or removed to match AutoStartUp on every load.
void TAppData::LoadGlobalSettings() {
    {
        const TIniFileEx ini(GlobalSection, GlobalSettingsFile());
        AutoStartUp = ini.Read(QStringLiteral("AutoStartUp"), false);
        StartMinim = ini.Read(QStringLiteral("StartMinim"), false);
        Minimize2Tray = ini.Read(QStringLiteral("Minimize2Tray"), false);
        SetHideHint(ini.Read(QStringLiteral("HideHint"), 2500));
        const int opacity = ini.Read(QStringLiteral("Opacity"), 250);
        // An edited file must not make every window creation fail from now on.
        Opacity = qBound(MinOpacity, opacity, MaxOpacity);
        if (Opacity != opacity)
            LogWarn(QStringLiteral("The opacity %1 in %2 is out of range; %3 is used.")
                        .arg(opacity)
                        .arg(GlobalSettingsFile())
                        .arg(Opacity));
        SetShowLogOnError(ini.Read(QStringLiteral("ShowOnError"), true));
        // Masking keeps only the low byte, so the value is never negative; for example 0x103
        // becomes 3, and anything above htStatBar falls back to htOff.
        const int hintType = ini.Read(QStringLiteral("HintType"), int(htOff)) & 0xFF;
        HintType = hintType <= htStatBar ? THintType(hintType) : htOff;
    }
    RunSelfAtWinStartUp(AutoStartUp);
}

// Writes the same keys LoadGlobalSettings reads, taking FHideHint and FShowOnError directly from
// their fields.
void TAppData::SaveGlobalSettings() {
    TIniFileEx ini(GlobalSection, GlobalSettingsFile());
    // One atomic save for all settings, and none when they are as the file holds them.
    TIniFileBatch batch(ini);
    ini.Write(QStringLiteral("AutoStartUp"), AutoStartUp);
    ini.Write(QStringLiteral("StartMinim"), StartMinim);
    ini.Write(QStringLiteral("Minimize2Tray"), Minimize2Tray);
    ini.Write(QStringLiteral("HideHint"), FHideHint);
    ini.Write(QStringLiteral("Opacity"), Opacity);
    ini.Write(QStringLiteral("ShowOnError"), FShowOnError);
    ini.Write(QStringLiteral("HintType"), int(HintType));
    batch.Commit();
}

// Does nothing until a main form exists; for example, "Initializing..." gives the caption AppName,
// the version text, then " - Initializing...".
void TAppData::MainFormCaption(const QString& Caption) {
    TForm* mainForm = TForm::ApplicationMainForm();
    if (!mainForm)
        return;
    QString caption = AppName + u' ' + GetVersionInfoV();
    if (!Caption.isEmpty())
        caption += QStringLiteral(" - ") + Caption;
    mainForm->SetCaption(caption);
}

// The main form's font becomes the application font and every later form takes that font, so the
// main form must be registered before any other form is set up.
void TAppData::ApplyFormSettings(TForm* Form) {
    if (Form == TForm::ApplicationMainForm())
        SetFont(Form->Font());
    else
        Form->SetFont(Font());
    // Window managers snap on their own; the distance is kept for forms that do it themselves.
    Form->setProperty("SnapBuffer", IsWindows8Up() ? 4 : 10);
    // LoadGlobalSettings already clamps, so this only throws for a value assigned out of range
    // elsewhere.
    if (Opacity < MinOpacity || Opacity > MaxOpacity)
        throw ERangeError(QStringLiteral("Opacity out of range: %1").arg(Opacity));
    // For example, 250 gives about 0.98, and 255 gives exactly 1.0.
    Form->setWindowOpacity(Opacity < MaxOpacity ? Opacity / double(MaxOpacity) : 1.0);
}

void TAppData::BeginMainForm() const {
    Assert(!TForm::ApplicationMainForm(), QStringLiteral("MainForm already exists!"));
    Assert(!FFont.has_value(), QStringLiteral("AppData.Font already assigned!"));
}

void TAppData::BeginForm() const {
    Assert(
        TForm::ApplicationMainForm() != nullptr,
        QStringLiteral("Probably you forgot to create the main form with AppData.CreateMainForm!"));
}

// The form is made the main form before DoCreate and ApplyFormSettings, so the font check in
// ApplyFormSettings sees it as the main form.
void TAppData::SetUpMainForm(TForm* Form, bool MainFormOnTaskbar, bool Show, TFormLoading Loading) {
    // Every top-level window has its own taskbar entry here.
    Q_UNUSED(MainFormOnTaskbar);
    FForms.emplace_back(Form);
    TForm::SetApplicationMainForm(Form);
    Form->DoCreate();
    MainFormCaption(QStringLiteral("Initializing..."));
    ApplyFormSettings(Form);
    // The uninstaller is registered only on a first run whose state is being loaded.
    if (Loading != flNone) {
        LoadFormState(Form, Loading);
        if (FRunningFirstTime)
            RegisterUninstaller();
    }
    KeepOnDesktop(Form);
    if (StartMinim)
        Form->showMinimized();
    else if (Show)
        Form->show();
    Form->PostLateInitialize();
    // Initializing is cleared here only when SignalInitEnd asks for it; otherwise it stays set.
    if (SignalInitEnd)
        Initializing = false;
    MainFormCaption(QString());
}

void TAppData::SetUpForm(TForm* Form, bool Show, TFormLoading Loading, QWidget* ParentWnd) {
    FForms.emplace_back(Form);
    Form->DoCreate();
    ApplyFormSettings(Form);
    // LoadFormState is called even for flNone. A parent then only centres the form; with loading,
    // the parent embeds the form as a child widget.
    LoadFormState(Form, Loading);
    if (ParentWnd) {
        if (Loading == flNone)
            CenterInParent(Form, ParentWnd);
        else
            Form->setParent(ParentWnd, Qt::Widget);
    }
    if (Show)
        Form->show();
    Form->PostLateInitialize();
}

// The local loop returns when the form closes or is destroyed, whichever comes first, so a form
// deleted without OnClose cannot leave the caller blocked.
void TAppData::ShowModal(TForm* Form) {
    Form->setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    QObject::connect(Form, &TForm::OnClose, &loop, &QEventLoop::quit);
    QObject::connect(Form, &QObject::destroyed, &loop, &QEventLoop::quit);
    Form->show();
    loop.exec();
}

// Forms are destroyed in reverse order of creation, so the main form goes last; the QPointer skips
// forms already deleted elsewhere.
void TAppData::DestroyForms() {
    while (!FForms.empty()) {
        QPointer<TForm> form = FForms.back();
        FForms.pop_back();
        if (!form)
            continue;
        // A window that cannot save its state must not keep the others from saving theirs.
        try {
            form->DoDestroy();
        } catch (const std::exception& e) {
            LogWarn(QStringLiteral("Error while closing window %1: %2")
                        .arg(form->Name(), QString::fromUtf8(e.what())));
        }
        delete form.data();
    }
}
