#pragma once

#include <QEvent>
#include <QFont>
#include <QMenuBar>
#include <QPointer>
#include <QString>
#include <QWidget>

class QCloseEvent;

// Posted once to a form after it has been created and its state restored, so that work which
// needs a fully built window runs from the event loop. Lies in Qt's user event range.
constexpr QEvent::Type MSG_LateInitialize = QEvent::Type(0x9267);

// How a form wants to be placed when shown. Only poDesigned leaves the stored bounds alone; the
// others are kept for forms that mean to be placed by the program or the window manager.
enum TPosition {
    poDesigned,
    poDefault,
    poDefaultPosOnly,
    poDefaultSizeOnly,
    poScreenCenter,
    poDesktopCenter,
    poMainFormCenter,
    poOwnerFormCenter
};

enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };

// Ordinals are stored in INI files: keep the order.
enum TWindowState { wsNormal, wsMinimized, wsMaximized };

// A top-level window with the few properties the settings store and the application object rely
// on. Bounds are those of the client area, as QWidget::geometry() and normalGeometry() give them,
// so that a maximised form's normal bounds and its current ones are measured alike.
//
// Events: DoCreate() delivers the create event once the form is fully built (the creator calls
// it; a constructor cannot reach the derived class), DoDestroy() delivers the destroy event while
// the children still exist. The owner calls DoDestroy() before deleting the form; a form closed
// with Qt::WA_DeleteOnClose gets it from its close event; the destructor delivers it as a last
// resort, when only TForm's part and the OnDestroy signal can still run.
class TForm : public QWidget {
    Q_OBJECT

public:
    // A form is always a window, even when it has a parent.
    explicit TForm(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    ~TForm() override;

    QString Name() const { return objectName(); }
    void SetName(const QString& Value) { setObjectName(Value); }
    QString Caption() const { return windowTitle(); }
    void SetCaption(const QString& Value) { setWindowTitle(Value); }

    TPosition Position() const { return FPosition; }
    void SetPosition(TPosition Value) { FPosition = Value; }

    // Sets the window type and frame hints that match the style; a visible form stays visible.
    TFormBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TFormBorderStyle Value);

    // Fullscreen counts as maximised. Setting a state on a hidden form takes effect when shown.
    TWindowState WindowState() const;
    void SetWindowState(TWindowState Value);

    int Top() const { return geometry().y(); }
    void SetTop(int Value);
    int Left() const { return geometry().x(); }
    void SetLeft(int Value);
    int Width() const { return geometry().width(); }
    void SetWidth(int Value);
    int Height() const { return geometry().height(); }
    void SetHeight(int Value);

    QFont Font() const { return font(); }
    void SetFont(const QFont& Value) { setFont(Value); }

    // The main menu, owned by the form once set; nullptr when the form has none.
    QMenuBar* Menu() const { return FMenu; }
    void SetMenu(QMenuBar* Value);

    // Delivers the create event: FormCreate(), then OnCreate. Only the first call counts.
    void DoCreate();
    // Delivers the destroy event: FormDestroy(), then OnDestroy. Only the first call counts.
    void DoDestroy();
    // Posts MSG_LateInitialize to the form.
    void PostLateInitialize();

    // The application's main form: the application object names it when it creates it. Qt has no
    // such notion, and the settings store needs it. nullptr when none is set or it is gone.
    static TForm* ApplicationMainForm();
    static void SetApplicationMainForm(TForm* Form);

signals:
    void OnCreate(TForm* Sender);
    void OnClose(TForm* Sender);
    void OnDestroy(TForm* Sender);

protected:
    virtual void FormCreate() {}
    // Runs for every close event before OnClose; ignoring the event keeps the form open.
    virtual void FormClose(QCloseEvent*) {}
    virtual void FormDestroy() {}
    virtual void LateInitialize() {}

    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    TPosition FPosition = poDesigned;
    TFormBorderStyle FBorderStyle = bsSizeable;
    QPointer<QMenuBar> FMenu;
    bool FCreated = false;
    bool FDestroyed = false;
};
