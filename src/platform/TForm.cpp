/*
 * Maps window-level properties onto QWidget: the border style becomes window flags, the state
 * becomes Qt window states, and the bounds become the geometry. Create and destroy events each
 * fire once through guard flags, on the paths given in the header. The application's main form
 * sits in a guarded pointer that is local to this file.
 */
#include "TForm.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLayout>
#include <QMenuBar>

#include <exception>

namespace {
// A QPointer, so ApplicationMainForm gives nullptr once that form is deleted.
QPointer<TForm> mainForm;
}

TForm::TForm(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags | Qt::Window) {}

TForm::~TForm() {
    // An error escaping a destructor would end the program; a window that is going away can
    // only report it.
    try {
        DoDestroy();
    } catch (const std::exception& e) {
        qWarning("Error while closing window %s: %s", qUtf8Printable(Name()), e.what());
    }
}

void TForm::SetBorderStyle(TFormBorderStyle Value) {
    FBorderStyle = Value;
    // The previous window type and both frame hints are removed first; otherwise the new style's
    // bits would mix with the old ones.
    Qt::WindowFlags flags = windowFlags() & ~(Qt::WindowType_Mask | Qt::FramelessWindowHint |
                                              Qt::MSWindowsFixedSizeDialogHint);
    switch (Value) {
    case bsNone:
        flags |= Qt::Window | Qt::FramelessWindowHint;
        break;
    case bsSingle:
        flags |= Qt::Window | Qt::MSWindowsFixedSizeDialogHint;
        break;
    case bsSizeable:
        flags |= Qt::Window;
        break;
    case bsDialog:
        flags |= Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint;
        break;
    case bsToolWindow:
        flags |= Qt::Tool | Qt::MSWindowsFixedSizeDialogHint;
        break;
    case bsSizeToolWin:
        flags |= Qt::Tool;
        break;
    }
    // Changing the flags hides a visible window.
    const bool wasVisible = isVisible();
    setWindowFlags(flags);
    if (wasVisible)
        show();
}

TWindowState TForm::WindowState() const {
    const Qt::WindowStates state = windowState();
    // Minimised is tested first, so a window that is both minimised and maximised reads as
    // wsMinimized.
    if (state & Qt::WindowMinimized)
        return wsMinimized;
    if (state & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return wsMaximized;
    return wsNormal;
}

void TForm::SetWindowState(TWindowState Value) {
    // Other state bits, such as being active, are kept; wsNormal simply leaves all three cleared.
    Qt::WindowStates state =
        windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen);
    if (Value == wsMinimized)
        state |= Qt::WindowMinimized;
    else if (Value == wsMaximized)
        state |= Qt::WindowMaximized;
    setWindowState(state);
}

void TForm::SetTop(int Value) {
    // moveTop keeps the size, while the width and height setters below keep the top-left corner.
    QRect r = geometry();
    r.moveTop(Value);
    setGeometry(r);
}

void TForm::SetLeft(int Value) {
    QRect r = geometry();
    r.moveLeft(Value);
    setGeometry(r);
}

void TForm::SetWidth(int Value) {
    QRect r = geometry();
    r.setWidth(Value);
    setGeometry(r);
}

void TForm::SetHeight(int Value) {
    QRect r = geometry();
    r.setHeight(Value);
    setGeometry(r);
}

void TForm::SetMenu(QMenuBar* Value) {
    if (FMenu == Value)
        return;
    // The old bar is deleted; it is null here when it was already destroyed.
    delete FMenu.data();
    FMenu = Value;
    if (!Value)
        return;
    Value->setParent(this);
    // Without a layout the bar is only given the form as its parent.
    if (layout())
        layout()->setMenuBar(Value);
}

void TForm::DoCreate() {
    if (FCreated)
        return;
    FCreated = true;
    FormCreate();
    emit OnCreate(this);
}

void TForm::DoDestroy() {
    if (FDestroyed)
        return;
    FDestroyed = true;
    FormDestroy();
    emit OnDestroy(this);
}

void TForm::PostLateInitialize() {
    QCoreApplication::postEvent(this, new QEvent(MSG_LateInitialize));
}

bool TForm::event(QEvent* event) {
    if (event->type() == MSG_LateInitialize) {
        LateInitialize();
        return true;
    }
    return QWidget::event(event);
}

void TForm::closeEvent(QCloseEvent* event) {
    FormClose(event);
    // An ignored close keeps the form open, so OnClose is not fired.
    if (!event->isAccepted())
        return;
    emit OnClose(this);
    // Qt deletes the form right after an accepted close: deliver destroy while children live.
    if (testAttribute(Qt::WA_DeleteOnClose))
        DoDestroy();
}

TForm* TForm::ApplicationMainForm() {
    return mainForm.data();
}

void TForm::SetApplicationMainForm(TForm* Form) {
    mainForm = Form;
}
