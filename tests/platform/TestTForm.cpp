/*
 * Tests TForm, a top-level window with lifecycle hooks. RecordingForm overrides FormCreate,
 * FormClose, FormDestroy and LateInitialize to log each call into a shared list, and notes whether
 * its child check box still exists at destroy time. With that log the tests check that DoCreate
 * and DoDestroy deliver once, that the destructor and delete-on-close still deliver destroy while
 * children are alive, and that an ignored close keeps the form open. Other tests map window states
 * and border styles onto Qt flags, and cover single-edge bounds setters, menu ownership and
 * forgetting the application main form.
 */
#include "TForm.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Records its events, and what it could still reach when each came.
class RecordingForm : public TForm {
public:
    // Creates the child that the destroy hook looks for. The log is held by reference, so it must
    // outlive the form.
    explicit RecordingForm(QStringList& log) : FLog(log) {
        (new QCheckBox(this))->setObjectName(u"chkChild"_s);
    }
    // When true, FormClose ignores the close event.
    bool KeepOpen = false;

protected:
    void FormCreate() override { FLog.append(u"create"_s); }
    void FormClose(QCloseEvent* event) override {
        FLog.append(u"close"_s);
        if (KeepOpen)
            event->ignore();
    }
    void FormDestroy() override {
        FLog.append(findChild<QCheckBox*>(u"chkChild"_s) ? u"destroy with child"_s
                                                         : u"destroy without child"_s);
    }
    void LateInitialize() override { FLog.append(u"late"_s); }

private:
    QStringList& FLog;
};

} // namespace

class TestTForm : public QObject {
    Q_OBJECT

private slots:
    void alwaysAWindow();
    void windowState_data();
    void windowState();
    void boundsChangeOneAtATime();
    void borderStyleSetsTheWindowType_data();
    void borderStyleSetsTheWindowType();
    void createAndDestroyComeOnce();
    void destructorDeliversDestroyAsLastResort();
    void deleteOnCloseDeliversDestroyWithChildren();
    void ignoredCloseKeepsTheForm();
    void lateInitializeIsPosted();
    void menuIsOwned();
    void mainFormIsForgottenWhenGone();
};

void TestTForm::alwaysAWindow() {
    TForm owner;
    // Even with an owner, the form stays its own window rather than becoming a child widget.
    TForm form(&owner);
    QVERIFY(form.isWindow());
    form.SetName(u"frmX"_s);
    form.SetCaption(u"Title"_s);
    QCOMPARE(form.objectName(), u"frmX"_s);
    QCOMPARE(form.windowTitle(), u"Title"_s);
    // A fresh form starts with poDesigned and bsSizeable.
    QCOMPARE(form.Position(), poDesigned);
    QCOMPARE(form.BorderStyle(), bsSizeable);
}

void TestTForm::windowState_data() {
    QTest::addColumn<Qt::WindowStates>("qtState");
    QTest::addColumn<TWindowState>("state");
    QTest::newRow("normal") << Qt::WindowStates(Qt::WindowNoState) << wsNormal;
    QTest::newRow("minimised") << Qt::WindowStates(Qt::WindowMinimized) << wsMinimized;
    QTest::newRow("maximised") << Qt::WindowStates(Qt::WindowMaximized) << wsMaximized;
    QTest::newRow("full screen counts as maximised")
        << Qt::WindowStates(Qt::WindowFullScreen) << wsMaximized;
}

void TestTForm::windowState() {
    QFETCH(Qt::WindowStates, qtState);
    QFETCH(TWindowState, state);
    TForm form;
    form.setWindowState(qtState);
    QCOMPARE(form.WindowState(), state);
    // Full screen reads as wsMaximized, but wsMaximized writes back as plain maximised, so the
    // reverse check is skipped for that row.
    if (qtState == Qt::WindowFullScreen)
        return;
    TForm other;
    other.SetWindowState(state);
    QCOMPARE(other.windowState(), qtState);
}

void TestTForm::boundsChangeOneAtATime() {
    TForm form;
    form.setGeometry(10, 20, 300, 200);
    // Each setter moves one edge or size and keeps the rest. A negative top is kept as given.
    form.SetTop(-5);
    QCOMPARE(form.geometry(), QRect(10, -5, 300, 200));
    form.SetLeft(40);
    QCOMPARE(form.geometry(), QRect(40, -5, 300, 200));
    form.SetWidth(320);
    QCOMPARE(form.geometry(), QRect(40, -5, 320, 200));
    form.SetHeight(210);
    QCOMPARE(form.geometry(), QRect(40, -5, 320, 210));
    QCOMPARE(QRect(form.Left(), form.Top(), form.Width(), form.Height()), form.geometry());
}

void TestTForm::borderStyleSetsTheWindowType_data() {
    QTest::addColumn<TFormBorderStyle>("style");
    QTest::addColumn<Qt::WindowType>("type");
    QTest::addColumn<bool>("frameless");
    QTest::newRow("none") << bsNone << Qt::Window << true;
    QTest::newRow("single") << bsSingle << Qt::Window << false;
    QTest::newRow("sizeable") << bsSizeable << Qt::Window << false;
    QTest::newRow("dialog") << bsDialog << Qt::Dialog << false;
    QTest::newRow("tool window") << bsToolWindow << Qt::Tool << false;
    QTest::newRow("sizeable tool window") << bsSizeToolWin << Qt::Tool << false;
}

void TestTForm::borderStyleSetsTheWindowType() {
    QFETCH(TFormBorderStyle, style);
    QFETCH(Qt::WindowType, type);
    QFETCH(bool, frameless);
    TForm form;
    // The form is shown with bsNone first, so the style change happens on a visible window and
    // must leave it visible.
    form.SetBorderStyle(bsNone);
    form.show();
    form.SetBorderStyle(style);
    QCOMPARE(form.BorderStyle(), style);
    QCOMPARE(form.windowType(), type);
    QCOMPARE(form.windowFlags().testFlag(Qt::FramelessWindowHint), frameless);
    QVERIFY(form.isVisible());
}

void TestTForm::createAndDestroyComeOnce() {
    QStringList log;
    auto form = std::make_unique<RecordingForm>(log);
    int created = 0;
    int destroyed = 0;
    connect(form.get(), &TForm::OnCreate, this, [&] { ++created; });
    connect(form.get(), &TForm::OnDestroy, this, [&] { ++destroyed; });
    // Repeated DoCreate and DoDestroy calls deliver once each, and the reset afterwards adds no
    // second destroy.
    form->DoCreate();
    form->DoCreate();
    form->DoDestroy();
    form->DoDestroy();
    form.reset();
    // "destroy with child" shows that the child was still present when the destroy hook ran.
    QCOMPARE(log, QStringList({u"create"_s, u"destroy with child"_s}));
    QCOMPARE(created, 1);
    QCOMPARE(destroyed, 1);
}

void TestTForm::destructorDeliversDestroyAsLastResort() {
    int destroyed = 0;
    bool childThere = false;
    auto form = std::make_unique<TForm>();
    (new QCheckBox(form.get()))->setObjectName(u"chkChild"_s);
    // Without DoDestroy, the destructor delivers OnDestroy itself, before the child check box is
    // gone. The signal passes the form as its argument.
    connect(form.get(), &TForm::OnDestroy, this, [&](TForm* sender) {
        ++destroyed;
        childThere = sender->findChild<QCheckBox*>(u"chkChild"_s) != nullptr;
    });
    form.reset();
    QCOMPARE(destroyed, 1);
    QVERIFY(childThere);
}

void TestTForm::deleteOnCloseDeliversDestroyWithChildren() {
    QStringList log;
    QPointer<RecordingForm> form = new RecordingForm(log);
    form->setAttribute(Qt::WA_DeleteOnClose);
    int closed = 0;
    connect(form.data(), &TForm::OnClose, this, [&] { ++closed; });
    form->show();
    QVERIFY(form->close());
    // WA_DeleteOnClose only posts a deferred delete. Sending the posted DeferredDelete events here
    // runs it, after which the QPointer is null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(form.isNull());
    QCOMPARE(closed, 1);
    QCOMPARE(log, QStringList({u"close"_s, u"destroy with child"_s}));
}

void TestTForm::ignoredCloseKeepsTheForm() {
    QStringList log;
    RecordingForm form(log);
    form.KeepOpen = true;
    int closed = 0;
    connect(&form, &TForm::OnClose, this, [&] { ++closed; });
    form.show();
    // Because FormClose ignores the event, close returns false, OnClose is not emitted and the
    // form stays shown.
    QVERIFY(!form.close());
    QVERIFY(form.isVisible());
    QCOMPARE(closed, 0);
    QCOMPARE(log, QStringList({u"close"_s}));
}

void TestTForm::lateInitializeIsPosted() {
    QStringList log;
    RecordingForm form(log);
    form.PostLateInitialize();
    // PostLateInitialize only posts an event, so nothing is logged until the MSG_LateInitialize
    // event is sent.
    QVERIFY(log.isEmpty());
    QCoreApplication::sendPostedEvents(&form, MSG_LateInitialize);
    QCOMPARE(log, QStringList({u"late"_s}));
}

void TestTForm::menuIsOwned() {
    TForm form;
    // SetMenu puts the bar into the form's layout as its menu bar, so a layout must exist first.
    new QVBoxLayout(&form);
    QPointer<QMenuBar> first = new QMenuBar;
    form.SetMenu(first);
    QCOMPARE(first->parent(), &form);
    QCOMPARE(form.layout()->menuBar(), first.data());
    // Replacing the menu deletes the old bar, which the QPointer then reports as null.
    form.SetMenu(new QMenuBar);
    QVERIFY(first.isNull());
    form.SetMenu(nullptr);
    QCOMPARE(form.Menu(), nullptr);
}

void TestTForm::mainFormIsForgottenWhenGone() {
    auto form = std::make_unique<TForm>();
    TForm::SetApplicationMainForm(form.get());
    QCOMPARE(TForm::ApplicationMainForm(), form.get());
    // Destroying the form resets the stored main form to nullptr.
    form.reset();
    QCOMPARE(TForm::ApplicationMainForm(), nullptr);
}

QTEST_MAIN(TestTForm)
#include "TestTForm.moc"
