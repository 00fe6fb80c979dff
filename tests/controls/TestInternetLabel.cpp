/*
 * Checks a link label that hands its link to a shell presenter. Each test that clicks creates a
 * RecordingShellPresenter, whose calls() list shows which URLs were passed and whose constructor
 * flag the rows use to make opening succeed or fail. The tests cover the look of a new label,
 * clicking with and without a link, an OnLinkActivating handler that vetoes or allows, how link
 * text becomes a URL, and the colours and underline for the not visited, visited and hovered
 * states. Mouse enter and leave are sent as events through enter and leave, so hover states do not
 * depend on the real pointer.
 */
#include "FixtureFiles.h"
#include "RecordingShellPresenter.h"
#include "TInternetLabel.h"

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class TestInternetLabel : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void looksLikeALink();
    void emptyLinkOnlyClicks();
    void activation_data();
    void activation();
    void linkTarget_data();
    void linkTarget();
    void hover();
    void colourSetters_data();
    void colourSetters();
    void linkHint_data();
    void linkHint();

private:
    // The label's colour is read from the WindowText role of its palette.
    static QColor shown(const QWidget& label) {
        return label.palette().color(QPalette::WindowText);
    }
    static void enter(QWidget& label);
    static void leave(QWidget& label);
};

namespace {
// Colours the rows expect: purple when visited, blue when not visited, red under the mouse.
const QColor purple(128, 0, 128);
const QColor blue(0, 0, 255);
const QColor red(255, 0, 0);
const QString home = QStringLiteral("https://example.org/tools");
} // namespace

void TestInternetLabel::initTestCase() {
    // The platform's own default colours must not coincide with the link colours, or the
    // colour checks would prove nothing.
    QLabel plain;
    QVERIFY(shown(plain) != blue && shown(plain) != purple && shown(plain) != red);
}

void TestInternetLabel::enter(QWidget& label) {
    // The centre of the label serves as both the local and the window position, and is mapped to
    // screen coordinates for the global one.
    const QPointF inside(label.rect().center());
    QEnterEvent event(inside, inside, label.mapToGlobal(inside));
    QApplication::sendEvent(&label, &event);
}

void TestInternetLabel::leave(QWidget& label) {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(&label, &event);
}

void TestInternetLabel::looksLikeALink() {
    QWidget parent;
    // The parent's bold, underlined font must not be inherited: a new label is plain, blue, has a
    // pointing-hand cursor, and has no link and no hint.
    QFont bold = parent.font();
    bold.setBold(true);
    bold.setUnderline(true);
    parent.setFont(bold);
    TInternetLabel label(&parent);
    QCOMPARE(label.cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(shown(label), blue);
    QVERIFY(!label.font().bold());
    QVERIFY(!label.font().underline());
    QVERIFY(!label.Visited());
    QVERIFY(!label.LinkHint());
    QVERIFY(label.Link().isEmpty());
}

// With no link, a click only emits OnClick with the label as sender; the shell receives nothing
// and the label stays not visited.
void TestInternetLabel::emptyLinkOnlyClicks() {
    RecordingShellPresenter shell;
    TInternetLabel label;
    label.setText(QStringLiteral("Do you want more tools like this?"));
    label.show();
    QSignalSpy clicks(&label, &TInternetLabel::OnClick);
    QTest::mouseClick(&label, Qt::LeftButton);
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(clicks.first().first().value<QObject*>(), &label);
    QVERIFY(shell.calls().isEmpty());
    QVERIFY(!label.Visited());
}

enum class Handler { None, Veto, Allow };

// A shell failure clears visited even when it was set before. A veto opens nothing and leaves
// visited as it was. A handler that allows makes even an empty link go to the shell, which then
// reports failure, so visited ends false.
void TestInternetLabel::activation_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<Handler>("handler");
    QTest::addColumn<bool>("shellSucceeds");
    QTest::addColumn<bool>("visitedBefore");
    QTest::addColumn<bool>("opened");
    QTest::addColumn<bool>("visited");
    QTest::newRow("opens") << home << Handler::None << true << false << true << true;
    QTest::newRow("shell fails") << home << Handler::None << false << true << true << false;
    QTest::newRow("veto keeps visited") << home << Handler::Veto << true << true << false << true;
    QTest::newRow("veto keeps not visited")
        << home << Handler::Veto << true << false << false << false;
    QTest::newRow("handler allows empty link")
        << QString() << Handler::Allow << false << true << true << false;
}

void TestInternetLabel::activation() {
    QFETCH(QString, link);
    QFETCH(Handler, handler);
    QFETCH(bool, shellSucceeds);
    QFETCH(bool, visitedBefore);
    QFETCH(bool, opened);
    QFETCH(bool, visited);
    RecordingShellPresenter shell(shellSucceeds);
    TInternetLabel label;
    label.setText(QStringLiteral("link"));
    label.SetLink(link);
    label.SetVisited(visitedBefore);
    QList<bool> offered;
    if (handler != Handler::None)
        connect(&label, &TInternetLabel::OnLinkActivating, this,
                [&](QObject* sender, bool& canActivate) {
                    QCOMPARE(sender, &label);
                    offered.append(canActivate);
                    canActivate = handler == Handler::Allow;
                });
    label.show();
    QTest::mouseClick(&label, Qt::LeftButton);
    if (handler != Handler::None)
        QCOMPARE(offered, QList<bool>{!link.isEmpty()});
    QCOMPARE(shell.calls().count(), opened ? 1 : 0);
    // An empty link has no URL worth comparing, so only the call count is checked for it.
    if (opened && !link.isEmpty())
        QCOMPARE(shell.calls().first().url, QUrl(link));
    QCOMPARE(label.Visited(), visited);
    // The colour follows the visited state: purple after a successful opening, blue otherwise.
    QCOMPARE(shown(label), visited ? purple : blue);
}

void TestInternetLabel::linkTarget_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("expected"); // "file:" + a name in the working folder, or the URL
    QTest::newRow("relative file") << "readme.txt"
                                   << "file:readme.txt";
    QTest::newRow("relative file in a folder") << "docs/guide.html"
                                               << "file:docs/guide.html";
    QTest::newRow("host without scheme") << "www.example.com"
                                         << "http://www.example.com";
    QTest::newRow("missing file stays a web address") << "missing.txt"
                                                      << "http://missing.txt";
    QTest::newRow("web address") << "https://example.com/a?b=c"
                                 << "https://example.com/a?b=c";
    QTest::newRow("mail") << "mailto:someone@example.com"
                          << "mailto:someone@example.com";
}

void TestInternetLabel::linkTarget() {
    QFETCH(QString, link);
    QFETCH(QString, expected);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("docs")));
    for (const char* name : {"readme.txt", "docs/guide.html"})
        WriteFile(folder.filePath(QString::fromLatin1(name)), {});
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(folder.path()));
    const QDir here(QDir::currentPath()); // the folder as the process sees it, links resolved
    RecordingShellPresenter shell(true);
    TInternetLabel label;
    label.SetLink(link);
    // Visit runs while the temporary folder is current, so relative names resolve against it. The
    // previous folder is restored before any check, so a failure does not leave the process inside
    // a folder about to be deleted.
    label.Visit();
    QVERIFY(QDir::setCurrent(previous));
    QCOMPARE(shell.calls().count(), 1);
    // mid(5) strips "file:", and the path is built on the resolved folder, so a temporary path
    // reached through a link still compares equal.
    const QUrl want = expected.startsWith(QStringLiteral("file:"))
                          ? QUrl::fromLocalFile(here.filePath(expected.mid(5)))
                          : QUrl(expected);
    QCOMPARE(shell.calls().first().url, want);
}

void TestInternetLabel::hover() {
    RecordingShellPresenter shell(true);
    TInternetLabel label;
    label.SetLink(home);
    QFont bold = label.font();
    bold.setBold(true);
    // The font is made bold first, so the test can show that hovering adds an underline without
    // losing the bold, and that leaving removes only the underline.
    label.setFont(bold);
    QSignalSpy entered(&label, &TInternetLabel::OnMouseEnter);
    QSignalSpy left(&label, &TInternetLabel::OnMouseLeave);
    label.show();

    enter(label);
    QCOMPARE(shown(label), red);
    QVERIFY(label.font().underline());
    QVERIFY(label.font().bold());
    QCOMPARE(entered.count(), 1);
    QCOMPARE(entered.first().first().value<QObject*>(), &label);

    // A successful opening shows the visited colour at once, under the mouse and underlined.
    QTest::mouseClick(&label, Qt::LeftButton);
    QCOMPARE(shown(label), purple);
    QVERIFY(label.font().underline());

    leave(label);
    QCOMPARE(shown(label), purple);
    QVERIFY(!label.font().underline());
    QVERIFY(label.font().bold());
    QCOMPARE(left.count(), 1);
    QCOMPARE(left.first().first().value<QObject*>(), &label);
}

enum class Setter { Visited, NotVisited, Over };

// visited and hovered give the state before green is set; showsAtOnce and showsAfterLeave say
// whether green shows right after the setter and after a leave event. For example, the over colour
// set while away shows neither at once nor later.
void TestInternetLabel::colourSetters_data() {
    QTest::addColumn<Setter>("setter");
    QTest::addColumn<bool>("visited");
    QTest::addColumn<bool>("hovered");
    QTest::addColumn<bool>("showsAtOnce");
    QTest::addColumn<bool>("showsAfterLeave");
    // Each colour shows only in its own state; a hidden change shows once that state comes.
    QTest::newRow("visited, visited, away") << Setter::Visited << true << false << true << true;
    QTest::newRow("visited, visited, over") << Setter::Visited << true << true << false << true;
    QTest::newRow("visited, not visited") << Setter::Visited << false << false << false << false;
    QTest::newRow("not visited, not visited, away")
        << Setter::NotVisited << false << false << true << true;
    QTest::newRow("not visited, not visited, over")
        << Setter::NotVisited << false << true << false << true;
    QTest::newRow("not visited, visited") << Setter::NotVisited << true << false << false << false;
    QTest::newRow("over, over") << Setter::Over << false << true << true << false;
    QTest::newRow("over, away") << Setter::Over << true << false << false << false;
}

void TestInternetLabel::colourSetters() {
    QFETCH(Setter, setter);
    QFETCH(bool, visited);
    QFETCH(bool, hovered);
    QFETCH(bool, showsAtOnce);
    QFETCH(bool, showsAfterLeave);
    // Green is none of the default colours, so seeing it proves that the setter's colour is on
    // display.
    const QColor green(0, 128, 0);
    TInternetLabel label;
    label.SetVisited(visited);
    if (hovered)
        enter(label);
    switch (setter) {
    case Setter::Visited:
        label.SetVisitedColor(green);
        break;
    case Setter::NotVisited:
        label.SetNotVisitedColor(green);
        break;
    case Setter::Over:
        label.SetOverColor(green);
        break;
    }
    QCOMPARE(shown(label) == green, showsAtOnce);
    // A leave is sent even when the label was never entered; the away rows expect it to change
    // nothing.
    leave(label);
    QCOMPARE(shown(label) == green, showsAfterLeave);
}

// The rows expect the tooltip to take the link only when the hint is already on as the link is
// set; turning the hint on after the link leaves the tooltip empty.
void TestInternetLabel::linkHint_data() {
    QTest::addColumn<bool>("hintFirst");
    QTest::addColumn<QString>("toolTip");
    QTest::newRow("hint, then link") << true << home;
    QTest::newRow("link, then hint") << false << QString();
}

void TestInternetLabel::linkHint() {
    QFETCH(bool, hintFirst);
    QFETCH(QString, toolTip);
    TInternetLabel label;
    if (hintFirst)
        label.SetLinkHint(true);
    label.SetLink(home);
    label.SetLinkHint(true);
    QCOMPARE(label.toolTip(), toolTip);
}

QTEST_MAIN(TestInternetLabel)
#include "TestInternetLabel.moc"
