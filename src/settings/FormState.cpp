/*
 * Saves and restores a form through a TIniFileVcl whose section is the form's name, turning INI
 * file errors into logged warnings. Also keeps windows inside the desktop or centres them on a
 * parent. Only EIniFileException is caught. Other exceptions from the store, such as the one for
 * an unnamed control, reach the caller.
 */
#include "FormState.h"

#include "Assert.h"
#include "DesktopGeometryProvider.h"
#include "EIniFileException.h"
#include "MessageBoxPresenter.h"
#include "TAppData.h"
#include "TForm.h"
#include "TIniFileVcl.h"

#include <QGuiApplication>

namespace {

// The file is named from the application, as the INI object would have named it: the object may
// not exist, when its folder could not be made.
void ReportIniFailure(const QString& What, const EIniFileException& Error) {
    // Without the application object nothing is logged at all.
    if (!AppData)
        return;
    // The detailed message is logged only when it does not already name the file, since the
    // warning below names it.
    if (!Error.message().contains(TAppData::IniFile()))
        AppData->LogVerb(Error.message());
    AppData->LogWarn(What + TAppData::IniFile());
}

} // namespace

void SaveFormState(TForm* Form, TFormLoading Loading) {
    // Only the main form is skipped while initialising; other forms are still saved.
    if (TAppData::Initializing && Form == TForm::ApplicationMainForm()) {
        if (TAppData::RunningHome())
            MessageBoxPresenter::current().showMessageBox(
                QGuiApplication::applicationDisplayName(),
                QStringLiteral("Closing application while still initializing!"),
                MessageBoxPresenter::mbOk | MessageBoxPresenter::mbIconWarning);
        return;
    }
    Assert(AppData != nullptr, QStringLiteral("!!!"));
    try {
        // Can already throw EIniFileException here, when the file's folder cannot be created.
        TIniFileVcl ini(Form->Name());
        ini.SaveForm(Form, Loading);
    } catch (const EIniFileException& e) {
        ReportIniFailure(QStringLiteral("Cannot save INI file: "), e);
    }
}

void LoadFormState(TForm* Form, TFormLoading Loading) {
    // Set before loading, so that a form with no stored font takes the main form's font.
    if (const TForm* mainForm = TForm::ApplicationMainForm())
        Form->SetFont(mainForm->Font());
    try {
        TIniFileVcl ini(Form->Name());
        ini.LoadForm(Form, Loading);
        // Skipped when loading threw, so the form then keeps its current geometry.
        KeepOnDesktop(Form);
    } catch (const EIniFileException& e) {
        ReportIniFailure(QStringLiteral("Cannot load INI file: "), e);
    }
}

void KeepOnDesktop(QWidget* Control) {
    const QRect desktop = DesktopGeometryProvider::current().virtualDesktop();
    FitInArea(Control, desktop.width(), desktop.height());
}

void FitInArea(QWidget* Control, int AreaWidth, int AreaHeight) {
    QRect r = Control->geometry();
    // Shrunk first, then moved: moving by half a size that is still too large would end
    // off-screen on the other side.
    if (r.height() > AreaHeight)
        r.setHeight(AreaHeight);
    if (r.width() > AreaWidth)
        r.setWidth(AreaWidth);
    if (r.top() < 0)
        r.moveTop(0);
    // Example: in a 1920 by 1080 area, a window 600 high with top 1075 moves to top 780.
    if (r.top() > AreaHeight - 10)
        r.moveTop(AreaHeight - r.height() / 2);
    if (r.left() < 0)
        r.moveLeft(0);
    // Likewise, a window 800 wide at left 2000 moves to left 1520, in an area 1920 wide.
    if (r.left() > AreaWidth - 10)
        r.moveLeft(AreaWidth - r.width() / 2);
    // setGeometry is called only when something changed.
    if (r != Control->geometry())
        Control->setGeometry(r);
}

void CenterInParent(QWidget* Control, const QWidget* Parent) {
    QRect r = Control->geometry();
    // Example: a parent 400 wide and a control 600 wide give x = -100; with the parent at x 50,
    // the control goes to x 150.
    int x = (Parent->width() - r.width()) / 2;
    if (x < 0)
        x = Parent->geometry().x() - x;
    r.moveLeft(x);
    int y = (Parent->height() - r.height()) / 2;
    if (y < 0)
        y = Parent->geometry().y() - y;
    r.moveTop(y);
    Control->setGeometry(r);
}
