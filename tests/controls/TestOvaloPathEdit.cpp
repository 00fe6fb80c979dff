/*
 * Checks the path edit control: a line edit named PathEdit with one embedded browse action, plus
 * Apply, Explore and Create push buttons that the helpers find by object name. Tests set text on
 * the inner edit or through setPath, then read Path, the Base colour of the edit, the validation
 * reasons and the signals emitted. Message boxes, file dialogs and desktop shell calls go through
 * recording presenters made in each test, which fix the answers and keep the requests.
 * initTestCase builds a temporary home with Documents and Mail/letter.eml and points HOME and the
 * XDG variables at it. Tests that change HOME restore it with a scope guard.
 */
#include "TDirectoryListBox.h"
#include "TFileListBox.h"
#include "TOvaloPathEdit.h"

#include "MessageBoxPresenter.h"
#include "RecordingDialogPresenter.h"
#include "RecordingMessageBoxPresenter.h"
#include "RecordingShellPresenter.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <optional>

using OptionalPath = std::optional<QString>;
// Lets browse_data tell a cancelled dialog, which is an empty optional, from a chosen path.
Q_DECLARE_METATYPE(OptionalPath)

class TestOvaloPathEdit : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void subControls_data();
    void subControls();
    void readPath_data();
    void readPath();
    void writePath_data();
    void writePath();
    void placeholder();
    void homeFolder_data();
    void homeFolder();
    void homeAtRoot();
    void loadingKeepsTextAndColour();
    void validation_data();
    void validation();
    void colourWhileTyping_data();
    void colourWhileTyping();
    void clickRecolours();
    void missingFolderThenCreate();
    void createAction_data();
    void createAction();
    void createFailureStillNotifies_data();
    void createFailureStillNotifies();
    void createRefusesInvalidPath();
    void enter_data();
    void enter();
    void apply();
    void explore_data();
    void explore();
    void inputType_data();
    void inputType();
    void browse_data();
    void browse();
    void readOnlyBlocksTypingOnly();
    void linkedListBoxes_data();
    void linkedListBoxes();
    void fileListFallback_data();
    void fileListFallback();
    void destroyedLinkIsDropped();

private:
    static QLineEdit* edit(TOvaloPathEdit& pathEdit);
    static QPushButton* button(TOvaloPathEdit& pathEdit, const QString& name);
    static QColor background(TOvaloPathEdit& pathEdit);
    static void typeInto(TOvaloPathEdit& pathEdit, const QString& text);

    // Holds the home, the folder and the file for all tests. QTemporaryDir removes it when the
    // test object is destroyed.
    QTemporaryDir FTemp;
    QString FFolder; // exists, without trailing separator
    QString FFile;   // exists, holds "data"
    QString FHome;   // HOME while the tests run; holds the folder Mail with the file letter.eml
};

// The helpers dereference this result without checking, so they depend on the child being named
// PathEdit.
QLineEdit* TestOvaloPathEdit::edit(TOvaloPathEdit& pathEdit) {
    return pathEdit.findChild<QLineEdit*>(QStringLiteral("PathEdit"));
}

QPushButton* TestOvaloPathEdit::button(TOvaloPathEdit& pathEdit, const QString& name) {
    return pathEdit.findChild<QPushButton*>(name);
}

// The Base role is the one the control colours to show whether the path exists.
QColor TestOvaloPathEdit::background(TOvaloPathEdit& pathEdit) {
    return edit(pathEdit)->palette().color(QPalette::Base);
}

// Typing one character at a time sends each character through the edit. colourWhileTyping starts
// from an empty edit, so clear changes nothing there and exactly one OnPathChanged per character
// is expected.
void TestOvaloPathEdit::typeInto(TOvaloPathEdit& pathEdit, const QString& text) {
    edit(pathEdit)->clear();
    QTest::keyClicks(edit(pathEdit), text);
}

void TestOvaloPathEdit::initTestCase() {
    QApplication::setApplicationDisplayName(QStringLiteral("Pelliwick"));
    QVERIFY(FTemp.isValid());
    FHome = FTemp.filePath(QStringLiteral("home"));
    // Documents is the fallback folder for the file list, and Mail and letter.eml are the targets
    // of the "~" tests.
    QVERIFY(QDir().mkpath(FHome + QStringLiteral("/Documents")));
    QVERIFY(QDir().mkpath(FHome + QStringLiteral("/Mail")));
    QFile letter(FHome + QStringLiteral("/Mail/letter.eml"));
    QVERIFY(letter.open(QIODevice::WriteOnly));
    letter.close();
    // Set before any control is built, so "~" expands to FHome and configuration and data stay
    // inside the temporary folder.
    qputenv("HOME", QFile::encodeName(FHome));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(FHome + QStringLiteral("/.config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(FHome + QStringLiteral("/.local/share")));
    FFolder = FTemp.filePath(QStringLiteral("existing"));
    QVERIFY(QDir().mkpath(FFolder));
    FFile = FFolder + QStringLiteral("/file.txt");
    QFile file(FFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The file holds exactly the 4 bytes "data". QFile closes it when it goes out of scope.
    QCOMPARE(file.write("data"), 4);
}

void TestOvaloPathEdit::subControls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<bool>("enabled");
    // At start Apply is hidden and disabled, Explore is shown and enabled, and Create is shown but
    // disabled because the path is empty.
    QTest::newRow("apply") << QStringLiteral("ButtonApply") << QStringLiteral("Apply")
                           << QStringLiteral("Apply changes") << 48 << true << false;
    QTest::newRow("explore") << QStringLiteral("ButtonExplore") << QStringLiteral("^")
                             << QStringLiteral("Locate this folder in the file manager") << 28
                             << false << true;
    QTest::newRow("create") << QStringLiteral("ButtonCreate") << QStringLiteral("Create")
                            << QStringLiteral("Create folder") << 48 << false << false;
}

void TestOvaloPathEdit::subControls() {
    QFETCH(QString, name);
    TOvaloPathEdit pathEdit(QStringLiteral("Input folder:"));
    QPushButton* control = button(pathEdit, name);
    QVERIFY(control);
    QTEST(control->text(), "text");
    QTEST(control->toolTip(), "hint");
    // At least as designed, and never narrower than the caption needs.
    QFETCH(int, width);
    // The first check compares with the width given in the row. The second requires the button to
    // be wider than its caption text.
    QVERIFY(control->width() >= width);
    QVERIFY(control->width() > control->fontMetrics().horizontalAdvance(control->text()));
    QTEST(control->isHidden(), "hidden");
    QTEST(control->isEnabled(), "enabled");
    QVERIFY(edit(pathEdit));
    QVERIFY(edit(pathEdit)->text().isEmpty());
    QCOMPARE(pathEdit.title(), QStringLiteral("Input folder:"));
    QCOMPARE(pathEdit.InputType(), itFolder);
}

// For folders, Path strips blanks and control characters at both ends, keeps blanks inside and
// appends one '/' unless one is there. Blank or empty text gives an empty path, not "/". For files
// the text comes back exactly as typed.
void TestOvaloPathEdit::readPath_data() {
    QTest::addColumn<TInputType>("inputType");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    const QString data = QStringLiteral("/srv/Data");
    QTest::newRow("folder, blanks around")
        << itFolder << QStringLiteral("  /srv/Data  ") << QStringLiteral("/srv/Data/");
    QTest::newRow("folder, control characters around")
        << itFolder << QStringLiteral("\t/srv/Data\x01") << QStringLiteral("/srv/Data/");
    QTest::newRow("folder, separator kept")
        << itFolder << QStringLiteral("/srv/Data/") << QStringLiteral("/srv/Data/");
    QTest::newRow("folder, blanks inside kept")
        << itFolder << QStringLiteral("/srv/My Data") << QStringLiteral("/srv/My Data/");
    QTest::newRow("folder, blanks only") << itFolder << QStringLiteral("   ") << QString();
    QTest::newRow("folder, empty") << itFolder << QString() << QString();
    QTest::newRow("file, blank kept")
        << itFile << QStringLiteral(" /srv/a.txt ") << QStringLiteral(" /srv/a.txt ");
    QTest::newRow("file, no separator added") << itFile << data << data;
}

void TestOvaloPathEdit::readPath() {
    QFETCH(TInputType, inputType);
    QFETCH(QString, text);
    TOvaloPathEdit pathEdit;
    pathEdit.setInputType(inputType);
    edit(pathEdit)->setText(text);
    QCOMPARE(edit(pathEdit)->text(), text);
    QTEST(pathEdit.Path(), "expected");
}

// setPath does not trim. It only appends '/' to a non-empty folder, so " /srv/Data " becomes "
// /srv/Data /". File text is stored unchanged.
void TestOvaloPathEdit::writePath_data() {
    QTest::addColumn<TInputType>("inputType");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expectedText");
    QTest::newRow("folder gets a separator")
        << itFolder << QStringLiteral("/srv/Data") << QStringLiteral("/srv/Data/");
    QTest::newRow("folder keeps its separator")
        << itFolder << QStringLiteral("/srv/Data/") << QStringLiteral("/srv/Data/");
    QTest::newRow("folder is not trimmed")
        << itFolder << QStringLiteral(" /srv/Data ") << QStringLiteral(" /srv/Data /");
    QTest::newRow("empty folder stays empty") << itFolder << QString() << QString();
    QTest::newRow("file unchanged")
        << itFile << QStringLiteral(" /srv/a.txt") << QStringLiteral(" /srv/a.txt");
}

void TestOvaloPathEdit::writePath() {
    QFETCH(TInputType, inputType);
    QFETCH(QString, value);
    TOvaloPathEdit pathEdit;
    pathEdit.setInputType(inputType);
    // The start text differs from every row's result, so each first setPath is a real change.
    edit(pathEdit)->setText(QStringLiteral("/previous"));
    QSignalSpy changes(&pathEdit, &TOvaloPathEdit::OnPathChanged);
    pathEdit.setPath(value);
    QTEST(edit(pathEdit)->text(), "expectedText");
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes[0][0].value<QObject*>(), &pathEdit);
    // Setting the same value again is not a change and must not emit a second signal.
    pathEdit.setPath(value);
    QCOMPARE(changes.size(), 1);
}

void TestOvaloPathEdit::placeholder() {
    TOvaloPathEdit pathEdit;
    // The text is passed through to the inner edit and read back from there.
    pathEdit.setPlaceholderText(QStringLiteral("Thunderbird profile folder"));
    QCOMPARE(pathEdit.placeholderText(), QStringLiteral("Thunderbird profile folder"));
    QCOMPARE(edit(pathEdit)->placeholderText(), QStringLiteral("Thunderbird profile folder"));
}

// "~" expands only as the whole text or before '/'. "~user" and a "~" inside the text stay literal
// and get the trailing separator like any folder. The missing-folder message names the expanded
// path. The colour comes from the expanded path, so the leading-blank row still counts as
// existing.
void TestOvaloPathEdit::homeFolder_data() {
    QTest::addColumn<TInputType>("inputType");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expectedPath");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QString>("validReason");
    const QString noDrive = QStringLiteral("Lock on folder failed. Disk not in drive!");
    const QString missing = FHome + QStringLiteral("/missing");
    QTest::newRow("folder under home") << itFolder << QStringLiteral("~/Mail")
                                       << FHome + QStringLiteral("/Mail/") << true << QString();
    // "~" alone gives FHome followed by one separator.
    QTest::newRow("home itself") << itFolder << QStringLiteral("~") << FHome + u'/' << true
                                 << QString();
    QTest::newRow("home with separator")
        << itFolder << QStringLiteral("~/") << FHome + u'/' << true << QString();
    // Path drops the blank before it looks for "~"; the checks see the blank, as for any path.
    QTest::newRow("leading blank") << itFolder << QStringLiteral(" ~/Mail")
                                   << FHome + QStringLiteral("/Mail/") << true << noDrive;
    QTest::newRow("missing folder under home")
        << itFolder << QStringLiteral("~/missing") << missing + u'/' << false
        << QStringLiteral("Folder does not exist: ") + missing;
    QTest::newRow("file under home")
        << itFile << QStringLiteral("~/Mail/letter.eml")
        << FHome + QStringLiteral("/Mail/letter.eml") << true << QString();
    QTest::newRow("other user's home")
        << itFolder << QStringLiteral("~user/x") << QStringLiteral("~user/x/") << false << noDrive;
    QTest::newRow("tilde inside") << itFolder << QStringLiteral("a~/b") << QStringLiteral("a~/b/")
                                  << false << noDrive;
}

// The edit keeps what the user typed; everything that uses the path sees the home folder.
void TestOvaloPathEdit::homeFolder() {
    QFETCH(TInputType, inputType);
    QFETCH(QString, text);
    QFETCH(bool, exists);
    QFETCH(QString, validReason);
    TOvaloPathEdit pathEdit;
    pathEdit.setInputType(inputType);
    edit(pathEdit)->setText(text);
    QCOMPARE(edit(pathEdit)->text(), text);
    QTEST(pathEdit.Path(), "expectedPath");
    QCOMPARE(background(pathEdit),
             exists ? TOvaloPathEdit::ExistingPathColor() : TOvaloPathEdit::MissingPathColor());
    QCOMPARE(pathEdit.PathIsValid(), validReason);
}

// Accounts such as daemons may have "/" as their home.
void TestOvaloPathEdit::homeAtRoot() {
    // With HOME set to "/", "~/tmp" must give "/tmp/" and not "//tmp/". The scope guard restores
    // FHome even when a QCOMPARE returns early.
    qputenv("HOME", "/");
    const auto restore = qScopeGuard([this] { qputenv("HOME", QFile::encodeName(FHome)); });
    TOvaloPathEdit pathEdit;
    edit(pathEdit)->setText(QStringLiteral("~/tmp"));
    QCOMPARE(pathEdit.Path(), QStringLiteral("/tmp/"));
    edit(pathEdit)->setText(QStringLiteral("~"));
    QCOMPARE(pathEdit.Path(), QStringLiteral("/"));
}

// A form restoring its state gets back exactly what it stored; colour waits for a real change.
void TestOvaloPathEdit::loadingKeepsTextAndColour() {
    TOvaloPathEdit pathEdit;
    // While loading, setPath stores the text as given, with no separator added and no recolouring,
    // so the edit keeps the colour it had for an empty path.
    pathEdit.setLoading(true);
    pathEdit.setPath(FFolder);
    QCOMPARE(edit(pathEdit)->text(), FFolder);
    QCOMPARE(background(pathEdit), TOvaloPathEdit::MissingPathColor());
    pathEdit.setLoading(false);
    pathEdit.setPath(FFolder);
    QCOMPARE(edit(pathEdit)->text(), FFolder + u'/');
    QCOMPARE(background(pathEdit), TOvaloPathEdit::ExistingPathColor());
}

// PathHasValidChars gives charsReason, and PathIsValid gives validReason, which for folders also
// requires the folder to exist. longest is 1 + 246 = 247 characters, and the counted separator
// makes 248, which is accepted. One more 'a' makes 249, which is rejected as too long. Files count
// one extra character too, so 247 typed characters pass and 248 fail.
void TestOvaloPathEdit::validation_data() {
    QTest::addColumn<TInputType>("inputType");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("charsReason");
    QTest::addColumn<QString>("validReason");
    const QString empty = QStringLiteral("The path is empty!");
    const QString tooLong = QStringLiteral("Path is too long: \r\n");
    const QString badName = QStringLiteral("The path has invalid characters!");
    const QString badChars = QStringLiteral("Invalid characters in path!");
    const QString noDrive = QStringLiteral("Lock on folder failed. Disk not in drive!");
    const QString missing = QStringLiteral("Folder does not exist: ");
    // Lengths count a separator appended to the text.
    const QString longest = u'/' + QString(246, u'a');
    const QString tooLongFolder = longest + u'a';
    const QString longestFile = u'/' + QString(246, u'b');
    const QString tooLongFile = longestFile + u'b';
    const QString missingFolder = FTemp.filePath(QStringLiteral("missing"));

    QTest::newRow("folder, empty") << itFolder << QString() << empty << empty;
    QTest::newRow("file, empty") << itFile << QString() << empty << empty;
    QTest::newRow("folder, 248 with separator")
        << itFolder << longest << QString() << missing + longest;
    QTest::newRow("folder, 249 with separator")
        << itFolder << tooLongFolder << tooLong + tooLongFolder << tooLong + tooLongFolder;
    QTest::newRow("file, 248 with separator") << itFile << longestFile << QString() << QString();
    QTest::newRow("file, 249 with separator")
        << itFile << tooLongFile << tooLong + tooLongFile << tooLong + tooLongFile;
    // The '?' is never reported, because length is checked first.
    QTest::newRow("length before characters")
        << itFolder << tooLongFolder + u'?' << tooLong + tooLongFolder + u'?'
        << tooLong + tooLongFolder + u'?';
    // Linux names may hold what Windows forbids: such a folder is usable, it is only missing.
    for (const QString& name : {QStringLiteral("/srv/a?b"), QStringLiteral("/srv/a|b"),
                                QStringLiteral("/srv/a\"b"), QStringLiteral("/srv/a*<b>")})
        QTest::addRow("folder, %s", qPrintable(name))
            << itFolder << name << QString() << missing + name;
    // A NUL in a folder path gives the generic characters message. A control character in a file
    // name gives a different message, badName.
    QTest::newRow("folder, NUL") << itFolder << QStringLiteral("/srv/a") + QChar(0) + u'b'
                                 << badChars << badChars;
    // Colons and backslashes are ordinary characters in names here.
    QTest::newRow("folder, colon and backslash")
        << itFolder << QStringLiteral("/srv/a:b\\c") << QString()
        << missing + QStringLiteral("/srv/a:b\\c");
    // A folder path that does not start with '/' gets the drive message. This includes relative
    // text, blanks only and a leading blank. A trailing blank is only a missing folder.
    QTest::newRow("folder, relative")
        << itFolder << QStringLiteral("srv/Data") << noDrive << noDrive;
    QTest::newRow("folder, blanks only") << itFolder << QStringLiteral("   ") << noDrive << noDrive;
    QTest::newRow("folder, leading blank") << itFolder << u' ' + FFolder << noDrive << noDrive;
    QTest::newRow("folder, trailing blank")
        << itFolder << FFolder + u' ' << QString() << missing + FFolder + u' ';
    QTest::newRow("folder, existing") << itFolder << FFolder << QString() << QString();
    QTest::newRow("folder, missing")
        << itFolder << missingFolder << QString() << missing + missingFolder;
    // For files, only the last component is checked for characters, existence is not checked, and
    // relative names pass.
    QTest::newRow("file, only the name is checked")
        << itFile << QStringLiteral("/srv/dir?/name.txt") << QString() << QString();
    QTest::newRow("file, pipe and question mark in name")
        << itFile << QStringLiteral("/srv/dir/na|me?.txt") << QString() << QString();
    QTest::newRow("file, control character in name")
        << itFile << QStringLiteral("/srv/dir/na\x01me.txt") << badName << badName;
    QTest::newRow("file, colon and backslash in name")
        << itFile << QStringLiteral("/srv/dir/a:b\\c.txt") << QString() << QString();
    QTest::newRow("file, relative")
        << itFile << QStringLiteral("name.txt") << QString() << QString();
}

void TestOvaloPathEdit::validation() {
    QFETCH(TInputType, inputType);
    QFETCH(QString, text);
    QFETCH(QString, validReason);
    // PathIsValid must stay silent, while PathIsValidMsg must show exactly one error box with the
    // same reason and return true only when the reason is empty.
    RecordingMessageBoxPresenter boxes;
    TOvaloPathEdit pathEdit;
    pathEdit.setInputType(inputType);
    edit(pathEdit)->setText(text);
    QTEST(pathEdit.PathHasValidChars(), "charsReason");
    QCOMPARE(pathEdit.PathIsValid(), validReason);
    QVERIFY(boxes.boxes().isEmpty());
    QCOMPARE(pathEdit.PathIsValidMsg(), validReason.isEmpty());
    if (validReason.isEmpty()) {
        QVERIFY(boxes.boxes().isEmpty());
    } else {
        QCOMPARE(boxes.boxes().size(), 1);
        QCOMPARE(boxes.boxes()[0].text, validReason);
        QCOMPARE(boxes.boxes()[0].icon(), MessageBoxPresenter::mbIconError);
    }
}

void TestOvaloPathEdit::colourWhileTyping_data() {
    QTest::addColumn<TInputType>("inputType");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("exists");
    // The colour means "exists as the expected kind": a file typed into a folder edit, or a folder
    // typed into a file edit, shows as missing.
    QTest::newRow("existing folder") << itFolder << FFolder << true;
    QTest::newRow("existing folder, separator") << itFolder << FFolder + u'/' << true;
    QTest::newRow("missing folder") << itFolder << FFolder + QStringLiteral("/no") << false;
    QTest::newRow("file as folder") << itFolder << FFile << false;
    QTest::newRow("existing file") << itFile << FFile << true;
    QTest::newRow("missing file") << itFile << FFile + QStringLiteral(".old") << false;
    QTest::newRow("folder as file") << itFile << FFolder << false;
}

void TestOvaloPathEdit::colourWhileTyping() {
    QFETCH(TInputType, inputType);
    QFETCH(QString, typed);
    QFETCH(bool, exists);
    TOvaloPathEdit pathEdit;
    pathEdit.setInputType(inputType);
    QSignalSpy changes(&pathEdit, &TOvaloPathEdit::OnPathChanged);
    typeInto(pathEdit, typed);
    QCOMPARE(edit(pathEdit)->text(), typed);
    QCOMPARE(changes.size(), typed.size());
    QCOMPARE(background(pathEdit),
             exists ? TOvaloPathEdit::ExistingPathColor() : TOvaloPathEdit::MissingPathColor());
}

// A folder made behind the control's back shows up as soon as the user clicks into the edit.
void TestOvaloPathEdit::clickRecolours() {
    // setPath colours the path as missing. The folder is then made outside the control, and the
    // click alone must recolour the edit.
    TOvaloPathEdit pathEdit;
    const QString later = FTemp.filePath(QStringLiteral("made-later"));
    pathEdit.setPath(later);
    QCOMPARE(background(pathEdit), TOvaloPathEdit::MissingPathColor());
    QVERIFY(QDir().mkpath(later));
    QTest::mouseClick(edit(pathEdit), Qt::LeftButton);
    QCOMPARE(background(pathEdit), TOvaloPathEdit::ExistingPathColor());
}

void TestOvaloPathEdit::missingFolderThenCreate() {
    RecordingMessageBoxPresenter boxes;
    TOvaloPathEdit pathEdit;
    // For a missing folder, Apply is shown but disabled and Create is enabled.
    pathEdit.setShowApplyBtn(true);
    const QString target = FTemp.filePath(QStringLiteral("made/by/create"));
    pathEdit.setPath(target);
    QPushButton* create = button(pathEdit, QStringLiteral("ButtonCreate"));
    QPushButton* apply = button(pathEdit, QStringLiteral("ButtonApply"));
    QVERIFY(create->isEnabled());
    QVERIFY(!apply->isHidden());
    QVERIFY(!apply->isEnabled());
    QCOMPARE(background(pathEdit), TOvaloPathEdit::MissingPathColor());
    QSignalSpy created(&pathEdit, &TOvaloPathEdit::OnCreateFolder);
    // Create makes the whole chain made/by/create, recolours the edit, enables Apply and emits
    // OnCreateFolder once with the edit as sender, without any box.
    QTest::mouseClick(create, Qt::LeftButton);
    QVERIFY(QFileInfo(target).isDir());
    QCOMPARE(background(pathEdit), TOvaloPathEdit::ExistingPathColor());
    QVERIFY(apply->isEnabled());
    QCOMPARE(created.size(), 1);
    QCOMPARE(created[0][0].value<QObject*>(), &pathEdit);
    QVERIFY(boxes.boxes().isEmpty());
}

void TestOvaloPathEdit::createAction_data() {
    QTest::addColumn<TInputType>("inputType");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content"); // of a file made beforehand; null: none
    // "existing" names FFolder, which already exists, so Create must accept a folder that is
    // already there. For files, Create makes the missing folders and an empty file, and leaves an
    // existing file's content alone.
    QTest::newRow("folder chain") << itFolder << QStringLiteral("folders/a/b") << QByteArray();
    QTest::newRow("existing folder") << itFolder << QStringLiteral("existing") << QByteArray();
    QTest::newRow("file in new folders")
        << itFile << QStringLiteral("files/a/new.txt") << QByteArray();
    QTest::newRow("existing file untouched")
        << itFile << QStringLiteral("files/kept.txt") << QByteArrayLiteral("kept");
}

void TestOvaloPathEdit::createAction() {
    QFETCH(TInputType, inputType);
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    RecordingMessageBoxPresenter boxes;
    const QString target = FTemp.filePath(name);
    // QByteArray() is null, but QByteArrayLiteral("kept") is not, so only the last row writes a
    // file first.
    if (!content.isNull()) {
        QVERIFY(QDir().mkpath(QFileInfo(target).path()));
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), content.size());
    }
    TOvaloPathEdit pathEdit;
    pathEdit.setInputType(inputType);
    pathEdit.setPath(target);
    QSignalSpy created(&pathEdit, &TOvaloPathEdit::OnCreateFolder);
    QTest::mouseClick(button(pathEdit, QStringLiteral("ButtonCreate")), Qt::LeftButton);
    QCOMPARE(created.size(), 1);
    QVERIFY(boxes.boxes().isEmpty());
    QCOMPARE(background(pathEdit), TOvaloPathEdit::ExistingPathColor());
    if (inputType == itFolder) {
        QVERIFY(QFileInfo(target).isDir());
    } else {
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // A new file must be empty, which compares equal to QByteArray("").
        QCOMPARE(file.readAll(), content.isNull() ? QByteArray("") : content);
    }
}

void TestOvaloPathEdit::createFailureStillNotifies_data() {
    QTest::addColumn<TInputType>("inputType");
    QTest::newRow("folder") << itFolder;
    QTest::newRow("file") << itFile;
}

// Nothing can be made below a file; the user hears why and listeners still hear of the attempt.
void TestOvaloPathEdit::createFailureStillNotifies() {
    QFETCH(TInputType, inputType);
    RecordingMessageBoxPresenter boxes;
    TOvaloPathEdit pathEdit;
    pathEdit.setInputType(inputType);
    // FFile is a regular file, so neither folders nor a file can be made below it. The box must
    // name the target, yet OnCreateFolder still fires once.
    const QString target = FFile + QStringLiteral("/below/new.txt");
    pathEdit.setPath(target);
    QSignalSpy created(&pathEdit, &TOvaloPathEdit::OnCreateFolder);
    QTest::mouseClick(button(pathEdit, QStringLiteral("ButtonCreate")), Qt::LeftButton);
    QCOMPARE(boxes.boxes().size(), 1);
    QCOMPARE(boxes.boxes()[0].icon(), MessageBoxPresenter::mbIconError);
    QVERIFY(boxes.boxes()[0].text.contains(target));
    QCOMPARE(created.size(), 1);
    QVERIFY(!QFileInfo::exists(target));
    QCOMPARE(background(pathEdit), TOvaloPathEdit::MissingPathColor());
}

// Re-enabling the box enables Create whatever the path holds; the action itself still checks.
void TestOvaloPathEdit::createRefusesInvalidPath() {
    RecordingMessageBoxPresenter boxes;
    TOvaloPathEdit pathEdit;
    QPushButton* create = button(pathEdit, QStringLiteral("ButtonCreate"));
    // Create is disabled while the path is empty. Disabling and enabling the whole control enables
    // Create anyway, while Apply stays disabled.
    QVERIFY(!create->isEnabled());
    pathEdit.setEnabled(false);
    QVERIFY(!edit(pathEdit)->isEnabled());
    pathEdit.setEnabled(true);
    QVERIFY(edit(pathEdit)->isEnabled());
    QVERIFY(create->isEnabled());
    QVERIFY(!button(pathEdit, QStringLiteral("ButtonApply"))->isEnabled());
    QSignalSpy created(&pathEdit, &TOvaloPathEdit::OnCreateFolder);
    // Unlike a failure on disk, an empty path stops before any signal: one box, no OnCreateFolder.
    QTest::mouseClick(create, Qt::LeftButton);
    QCOMPARE(boxes.boxes().size(), 1);
    QCOMPARE(boxes.boxes()[0].text, QStringLiteral("The path is empty!"));
    QCOMPARE(created.size(), 0);
}

// Return creates the folder first, logging "created" before "enter", only when Create is shown and
// enabled. A NUL in the path makes it invalid, which leaves Create disabled, so only "enter" is
// logged.
void TestOvaloPathEdit::enter_data() {
    QTest::addColumn<bool>("showCreate");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("expected");
    const QStringList both{QStringLiteral("created"), QStringLiteral("enter")};
    const QStringList enterOnly{QStringLiteral("enter")};
    QTest::newRow("create shown") << true << QStringLiteral("enter/shown") << both;
    QTest::newRow("create hidden") << false << QStringLiteral("enter/hidden") << enterOnly;
    QTest::newRow("create disabled")
        << true << QStringLiteral("enter/bad") + QChar(0) + u'?' << enterOnly;
}

void TestOvaloPathEdit::enter() {
    QFETCH(bool, showCreate);
    QFETCH(QString, name);
    QFETCH(QStringList, expected);
    RecordingMessageBoxPresenter boxes;
    TOvaloPathEdit pathEdit;
    pathEdit.setShowCreateBtn(showCreate);
    const QString target = FTemp.filePath(name);
    pathEdit.setPath(target);
    QStringList events;
    connect(&pathEdit, &TOvaloPathEdit::OnCreateFolder, this,
            [&events] { events.append(QStringLiteral("created")); });
    // The lambdas capture locals by reference and use this test as context. A QCOMPARE inside the
    // lambda returns from the lambda only.
    connect(&pathEdit, &TOvaloPathEdit::OnPressEnter, this, [&events, &pathEdit](QObject* sender) {
        QCOMPARE(sender, &pathEdit);
        events.append(QStringLiteral("enter"));
    });
    QTest::keyClick(edit(pathEdit), Qt::Key_Return);
    QCOMPARE(events, expected);
    // The folder exists on disk exactly when "created" was expected.
    QCOMPARE(QFileInfo(target).isDir(), expected.contains(QStringLiteral("created")));
    QVERIFY(boxes.boxes().isEmpty());
}

void TestOvaloPathEdit::apply() {
    TOvaloPathEdit pathEdit;
    QPushButton* apply = button(pathEdit, QStringLiteral("ButtonApply"));
    // Showing Apply has no visible effect until a path is set.
    pathEdit.setShowApplyBtn(true);
    QVERIFY(apply->isHidden());
    pathEdit.setPath(FFolder);
    QVERIFY(!apply->isHidden());
    QVERIFY(apply->isEnabled());
    QSignalSpy applied(&pathEdit, &TOvaloPathEdit::OnApplyButton);
    // OnApplyButton carries the button itself as sender, not the edit. The button then stays
    // disabled until the path changes, here to FTemp.path().
    QTest::mouseClick(apply, Qt::LeftButton);
    QCOMPARE(applied.size(), 1);
    QCOMPARE(applied[0][0].value<QObject*>(), apply);
    QVERIFY(!apply->isEnabled());
    pathEdit.setPath(FTemp.path());
    QVERIFY(apply->isEnabled());
    // Turning Apply off takes effect at the next setPath.
    pathEdit.setShowApplyBtn(false);
    pathEdit.setPath(FFolder);
    QVERIFY(apply->isHidden());
}

void TestOvaloPathEdit::explore_data() {
    QTest::addColumn<TInputType>("inputType");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("desktopAnswer");
    QTest::addColumn<QString>("shown"); // what the desktop is asked to show
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("shellCalls");
    // Empty or blank text shows "nothing selected" and makes no shell call. A folder is opened as
    // a URL ending in '/'. A file is shown by its path. A missing file gets neither a box nor a
    // call. When the desktop fails, the call is made and then an error box names the path.
    const QString nothing = QStringLiteral("No file/folder selected!");
    const QString folder = FFolder + u'/';
    const QString mail = FHome + QStringLiteral("/Mail/");
    QTest::newRow("empty folder") << itFolder << QString() << true << QString() << nothing << 0;
    QTest::newRow("empty file") << itFile << QString() << true << QString() << nothing << 0;
    QTest::newRow("blank folder") << itFolder << QStringLiteral("  ") << true << QString()
                                  << nothing << 0;
    QTest::newRow("existing folder") << itFolder << FFolder << true << folder << QString() << 1;
    QTest::newRow("folder under home")
        << itFolder << QStringLiteral("~/Mail") << true << mail << QString() << 1;
    QTest::newRow("existing file") << itFile << FFile << true << FFile << QString() << 1;
    QTest::newRow("missing file") << itFile << FFile + QStringLiteral(".old") << true << QString()
                                  << QString() << 0;
    QTest::newRow("no file manager, folder")
        << itFolder << FFolder << false << folder
        << QStringLiteral("Cannot open the folder in the file manager:\r\n") + folder << 1;
    QTest::newRow("no file manager, file")
        << itFile << FFile << false << FFile
        << QStringLiteral("Cannot show the file in the file manager:\r\n") + FFile << 1;
}

void TestOvaloPathEdit::explore() {
    QFETCH(TInputType, inputType);
    QFETCH(QString, path);
    QFETCH(bool, desktopAnswer);
    QFETCH(QString, shown);
    QFETCH(QString, message);
    RecordingMessageBoxPresenter boxes;
    // The presenter answers every call with desktopAnswer and records the calls.
    RecordingShellPresenter shell(desktopAnswer);
    TOvaloPathEdit pathEdit;
    pathEdit.setInputType(inputType);
    edit(pathEdit)->setText(path);
    QTest::mouseClick(button(pathEdit, QStringLiteral("ButtonExplore")), Qt::LeftButton);
    QCOMPARE(boxes.boxes().size(), message.isEmpty() ? 0 : 1);
    if (!message.isEmpty()) {
        QCOMPARE(boxes.boxes()[0].text, message);
        QCOMPARE(boxes.boxes()[0].icon(), MessageBoxPresenter::mbIconError);
    }
    QTEST(int(shell.calls().size()), "shellCalls");
    if (shell.calls().isEmpty())
        return;
    const RecordingShellPresenter::Call& call = shell.calls()[0];
    if (inputType == itFolder) {
        QCOMPARE(call.kind, RecordingShellPresenter::Kind::Open);
        QCOMPARE(call.url, QUrl::fromLocalFile(shown));
    } else {
        QCOMPARE(call.kind, RecordingShellPresenter::Kind::Show);
        QCOMPARE(call.path, shown);
    }
}

void TestOvaloPathEdit::inputType_data() {
    QTest::addColumn<QString>("caption");
    QTest::addColumn<TInputType>("inputType");
    QTest::addColumn<QString>("expectedCaption");
    QTest::addColumn<QString>("browseHint");
    QTest::addColumn<QString>("exploreHint");
    const QString browseFolder = QStringLiteral("Browse for a folder");
    const QString browseFile = QStringLiteral("Browse for a file");
    const QString exploreFolder = QStringLiteral("Locate this folder in the file manager");
    const QString exploreFile = QStringLiteral("Locate this file in the file manager");
    // A caption that is exactly "File" or "Folder" is swapped to match the new type. Any other
    // caption, including a different case or an empty one, stays.
    QTest::newRow("own caption, file") << QStringLiteral("Backup to:") << itFile
                                       << QStringLiteral("Backup to:") << browseFile << exploreFile;
    QTest::newRow("own caption, folder")
        << QStringLiteral("Backup to:") << itFolder << QStringLiteral("Backup to:") << browseFolder
        << exploreFolder;
    QTest::newRow("File to folder") << QStringLiteral("File") << itFolder
                                    << QStringLiteral("Folder") << browseFolder << exploreFolder;
    QTest::newRow("Folder to file") << QStringLiteral("Folder") << itFile << QStringLiteral("File")
                                    << browseFile << exploreFile;
    QTest::newRow("other case stays") << QStringLiteral("folder") << itFile
                                      << QStringLiteral("folder") << browseFile << exploreFile;
    QTest::newRow("empty stays") << QString() << itFile << QString() << browseFile << exploreFile;
}

void TestOvaloPathEdit::inputType() {
    QFETCH(QString, caption);
    QFETCH(TInputType, inputType);
    TOvaloPathEdit pathEdit;
    pathEdit.setTitle(caption);
    pathEdit.setInputType(inputType);
    QTEST(pathEdit.title(), "expectedCaption");
    // The inner edit carries exactly one action, the browse action, whose tooltip follows the
    // type.
    QCOMPARE(edit(pathEdit)->actions().size(), 1);
    QTEST(edit(pathEdit)->actions()[0]->toolTip(), "browseHint");
    QTEST(button(pathEdit, QStringLiteral("ButtonExplore"))->toolTip(), "exploreHint");
}

void TestOvaloPathEdit::browse_data() {
    QTest::addColumn<TInputType>("inputType");
    QTest::addColumn<OptionalPath>("answer");
    QTest::addColumn<QString>("expectedText");
    // A cancelled dialog leaves "/start" in the edit.
    QTest::newRow("folder chosen") << itFolder << OptionalPath(FFolder + u'/') << FFolder + u'/';
    QTest::newRow("folder cancelled") << itFolder << OptionalPath() << QStringLiteral("/start");
    QTest::newRow("file chosen") << itFile << OptionalPath(FFile) << FFile;
    QTest::newRow("file cancelled") << itFile << OptionalPath() << QStringLiteral("/start");
}

void TestOvaloPathEdit::browse() {
    QFETCH(TInputType, inputType);
    QFETCH(OptionalPath, answer);
    RecordingDialogPresenter dialogs(answer);
    TOvaloPathEdit pathEdit;
    pathEdit.setInputType(inputType);
    pathEdit.setOpenDlgTitle(QStringLiteral("Pick it"));
    edit(pathEdit)->setText(QStringLiteral("/start"));
    // QLineEdit shows an added action as a QToolButton child, and clicking it runs the browse
    // action.
    QToolButton* browseButton = edit(pathEdit)->findChild<QToolButton*>();
    QVERIFY(browseButton);
    QTest::mouseClick(browseButton, Qt::LeftButton);
    QTEST(edit(pathEdit)->text(), "expectedText");
    QCOMPARE(dialogs.requests().size(), 1);
    const RecordingDialogPresenter::Request& request = dialogs.requests()[0];
    QCOMPARE(request.title, QStringLiteral("Pick it"));
    // The folder dialog gets the start text with a separator appended and a fixed set of options.
    // The file dialog gets the text unchanged and a single all-files filter.
    if (inputType == itFolder) {
        QCOMPARE(request.kind, RecordingDialogPresenter::Kind::Folder);
        QCOMPARE(request.fileName, QStringLiteral("/start/"));
        QCOMPARE(request.folderOptions,
                 DialogPresenter::fdoPickFolders | DialogPresenter::fdoForceFileSystem |
                     DialogPresenter::fdoPathMustExist | DialogPresenter::fdoDefaultNoMiniMode);
    } else {
        QCOMPARE(request.kind, RecordingDialogPresenter::Kind::Open);
        QCOMPARE(request.fileName, QStringLiteral("/start"));
        QCOMPARE(request.filter, QStringLiteral("All files (*.*)|*.*"));
    }
}

void TestOvaloPathEdit::readOnlyBlocksTypingOnly() {
    RecordingDialogPresenter dialogs(FFolder);
    TOvaloPathEdit pathEdit;
    // Read-only blocks only keyboard input. The browse action still writes the chosen folder, with
    // its separator appended.
    pathEdit.setIsReadOnly(true);
    QTest::keyClicks(edit(pathEdit), QStringLiteral("/typed"));
    QVERIFY(edit(pathEdit)->text().isEmpty());
    edit(pathEdit)->actions()[0]->trigger();
    QCOMPARE(edit(pathEdit)->text(), FFolder + u'/');
    QVERIFY(pathEdit.IsReadOnly());
}

// An existing folder goes to both lists. A missing folder leaves the folder list empty and sends
// the file list to Documents under FHome. Without a listener on OnPathChanged, the folder list is
// left untouched. A file path touches neither list.
void TestOvaloPathEdit::linkedListBoxes_data() {
    QTest::addColumn<bool>("listening");
    QTest::addColumn<TInputType>("inputType");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("directory");     // what the folder list shows afterwards
    QTest::addColumn<QString>("fileDirectory"); // what the file list shows afterwards
    const QString folder = FFolder + u'/';
    QTest::newRow("existing folder") << true << itFolder << FFolder << folder << folder;
    QTest::newRow("missing folder") << true << itFolder << FFolder + QStringLiteral("/none")
                                    << QString() << FHome + QStringLiteral("/Documents/");
    QTest::newRow("nobody listening") << false << itFolder << FFolder << QString() << folder;
    QTest::newRow("file input") << true << itFile << FFile << QString() << QString();
}

// With the library's own list boxes: the edit drives them by type, the folder list silently.
void TestOvaloPathEdit::linkedListBoxes() {
    QFETCH(bool, listening);
    QFETCH(TInputType, inputType);
    QFETCH(QString, path);
    TDirectoryListBox directoryList;
    TFileListBox fileList;
    TOvaloPathEdit pathEdit;
    pathEdit.setInputType(inputType);
    pathEdit.setDirectory(&directoryList);
    pathEdit.setFileListBox(&fileList);
    // A QSignalSpy connects to the signal, so it is made only for rows that need a listener. The
    // "nobody listening" row depends on there being no connection.
    std::optional<QSignalSpy> changes;
    if (listening)
        changes.emplace(&pathEdit, &TOvaloPathEdit::OnPathChanged);
    QSignalSpy directoryChanges(&directoryList, &TDirectoryListBox::OnChange);
    pathEdit.setPath(path);
    QTEST(directoryList.Directory(), "directory");
    QTEST(fileList.Directory(), "fileDirectory");
    // The folder list is updated without firing its own OnChange.
    QCOMPARE(directoryChanges.size(), 0);
    if (changes)
        QCOMPARE(changes->size(), 1);
}

void TestOvaloPathEdit::fileListFallback_data() {
    QTest::addColumn<bool>("documents");
    QTest::newRow("Documents") << true;
    QTest::newRow("no Documents") << false;
}

// After an invalid path the file list leaves the folder it showed before: it shows the documents
// folder, or the home folder on a desktop that has none.
void TestOvaloPathEdit::fileListFallback() {
    QFETCH(bool, documents);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    if (documents)
        QVERIFY(QDir(home.path()).mkdir(QStringLiteral("Documents")));
    // HOME points at a fresh folder with or without Documents, and the guard restores FHome
    // afterwards.
    qputenv("HOME", QFile::encodeName(home.path()));
    const auto restore = qScopeGuard([this] { qputenv("HOME", QFile::encodeName(FHome)); });
    TFileListBox fileList;
    TOvaloPathEdit pathEdit;
    pathEdit.setFileListBox(&fileList);
    // A valid folder first, so the fallback is seen to replace a folder that was really shown.
    pathEdit.setPath(FFolder);
    QCOMPARE(fileList.Directory(), FFolder + u'/');

    pathEdit.setPath(FFolder + QStringLiteral("/none"));
    QCOMPARE(fileList.Directory(),
             home.path() + (documents ? QStringLiteral("/Documents/") : QStringLiteral("/")));
}

void TestOvaloPathEdit::destroyedLinkIsDropped() {
    TOvaloPathEdit pathEdit;
    QSignalSpy changes(&pathEdit, &TOvaloPathEdit::OnPathChanged);
    {
        // Both lists are destroyed at the end of this block. The edit must then report no linked
        // lists, and a later setPath must only emit its own signal once.
        TDirectoryListBox directoryList;
        TFileListBox fileList;
        pathEdit.setDirectory(&directoryList);
        pathEdit.setFileListBox(&fileList);
    }
    QVERIFY(!pathEdit.Directory());
    QVERIFY(!pathEdit.FileListBox());
    pathEdit.setPath(FFolder);
    QCOMPARE(changes.size(), 1);
}

QTEST_MAIN(TestOvaloPathEdit)
#include "TestOvaloPathEdit.moc"
