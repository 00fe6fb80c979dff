/*
 * Tests the file and folder prompts PromptForFile, PromptToOpenFile and PromptForFolder, together
 * with the filter conversion in QtDialogPresenter. A RecordingDialogPresenter takes the place of
 * the real dialogs: each test reads back the single request it recorded and checks kind, filter,
 * options, title, default extension and start folder. The recorder's constructor argument sets
 * what the user picked, or std::nullopt for a cancel. initTestCase creates one start folder inside
 * a temporary directory, which the data functions use, and nameFiltersOf is tested on its own.
 */
#include "Folders.h"
#include "Prompts.h"
#include "QtDialogPresenter.h"
#include "RecordingDialogPresenter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using Kind = RecordingDialogPresenter::Kind;
using FileOptions = DialogPresenter::FileOptions;

class TestPrompts : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void promptForFileRequest_data();
    void promptForFileRequest();
    void promptToOpenFileStartFolder_data();
    void promptToOpenFileStartFolder();
    void promptForFolderRequest();
    void answers_data();
    void answers();
    void qtNameFilters_data();
    void qtNameFilters();

private:
    QTemporaryDir FTemp;
    QString FFolder;
};

void TestPrompts::initTestCase() {
    QVERIFY(FTemp.isValid());
    // FFolder has no trailing slash, and the rows compare it exactly as built here.
    FFolder = FTemp.path() + QStringLiteral("/start");
    QVERIFY(QDir().mkpath(FFolder));
}

void TestPrompts::promptForFileRequest_data() {
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("initialDir");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("expectedFilter");
    QTest::addColumn<FileOptions>("expectedOptions");
    QTest::addColumn<QString>("expectedFolder");
    // Filters are written as description|pattern pairs.
    const QString allFiles = QStringLiteral("All files (*.*)|*.*");
    const QString text = QStringLiteral("Text (*.txt)|*.txt");
    // With an empty filter and folder, the prompt falls back to the all-files filter and
    // DocumentsFolder; opening adds ofFileMustExist to the options.
    QTest::newRow("open with defaults")
        << false << QString() << QString() << Kind::Open << allFiles
        << (DialogPresenter::ofEnableSizing | DialogPresenter::ofForceShowHidden |
            DialogPresenter::ofFileMustExist)
        << DocumentsFolder();
    // Saving uses ofOverwritePrompt in place of ofFileMustExist, and the given filter and folder
    // are passed through unchanged.
    QTest::newRow("save with own filter and folder")
        << true << text << FFolder << Kind::Save << text
        << (DialogPresenter::ofEnableSizing | DialogPresenter::ofForceShowHidden |
            DialogPresenter::ofOverwritePrompt)
        << FFolder;
}

void TestPrompts::promptForFileRequest() {
    QFETCH(bool, save);
    QFETCH(QString, filter);
    QFETCH(QString, initialDir);
    RecordingDialogPresenter dialogs;
    // The proposed name is passed by reference and must reach the request as the dialog's file
    // name.
    QString fileName = QStringLiteral("proposed.txt");
    PromptForFile(fileName, save, filter, QStringLiteral("txt"), QStringLiteral("Title"),
                  initialDir);
    QCOMPARE(dialogs.requests().size(), 1);
    const RecordingDialogPresenter::Request& request = dialogs.requests()[0];
    // QTEST compares against the current row's column by name, so the expected values need no
    // QFETCH.
    QTEST(request.kind, "kind");
    QTEST(request.filter, "expectedFilter");
    QTEST(request.fileOptions, "expectedOptions");
    QTEST(request.initialFolder, "expectedFolder");
    QCOMPARE(request.title, QStringLiteral("Title"));
    QCOMPARE(request.defaultExt, QStringLiteral("txt"));
    QCOMPARE(request.fileName, QStringLiteral("proposed.txt"));
}

void TestPrompts::promptToOpenFileStartFolder_data() {
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("expectedFolder");
    // The start folder comes from the name: an existing folder is used as it is, a missing file
    // inside a folder gives that folder with a trailing slash, and an empty name falls back to
    // DocumentsFolder.
    QTest::newRow("existing folder") << FFolder << FFolder;
    QTest::newRow("file in a folder")
        << FFolder + QStringLiteral("/missing.txt") << FFolder + QStringLiteral("/");
    QTest::newRow("empty name") << QString() << DocumentsFolder();
}

void TestPrompts::promptToOpenFileStartFolder() {
    QFETCH(QString, fileName);
    RecordingDialogPresenter dialogs;
    const QString filter = QStringLiteral("Mail|*.mbox");
    PromptToOpenFile(fileName, filter, QStringLiteral("Open"));
    QCOMPARE(dialogs.requests().size(), 1);
    const RecordingDialogPresenter::Request& request = dialogs.requests()[0];
    QTEST(request.initialFolder, "expectedFolder");
    QCOMPARE(request.kind, Kind::Open);
    QCOMPARE(request.fileName, fileName);
    QCOMPARE(request.filter, filter);
    QCOMPARE(request.title, QStringLiteral("Open"));
    // PromptToOpenFile sets no default extension.
    QVERIFY(request.defaultExt.isEmpty());
}

void TestPrompts::promptForFolderRequest() {
    RecordingDialogPresenter dialogs;
    const DialogPresenter::FolderOptions options =
        DialogPresenter::fdoPickFolders | DialogPresenter::fdoForceFileSystem |
        DialogPresenter::fdoPathMustExist | DialogPresenter::fdoDefaultNoMiniMode;
    QString folder = FFolder;
    // The current folder is both the dialog's initial folder and the proposed name.
    PromptForFolder(folder, QStringLiteral("Pick"), options);
    QCOMPARE(dialogs.requests().size(), 1);
    const RecordingDialogPresenter::Request& request = dialogs.requests()[0];
    QCOMPARE(request.kind, Kind::Folder);
    // The options reach the request unchanged.
    QCOMPARE(request.folderOptions, options);
    QCOMPARE(request.title, QStringLiteral("Pick"));
    QCOMPARE(request.initialFolder, FFolder);
    QCOMPARE(request.fileName, FFolder);
}

void TestPrompts::answers_data() {
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("expected");
    const QString before = QStringLiteral("/before");
    // A confirmed file answer replaces the path exactly as chosen; a cancel returns false and
    // keeps the old value.
    QTest::newRow("file confirmed") << Kind::Open << true << "/x/chosen.txt"
                                    << "/x/chosen.txt";
    QTest::newRow("file cancelled") << Kind::Save << false << "/x/chosen.txt" << before;
    // Folder answers gain a trailing slash, and one that is already there is not doubled.
    QTest::newRow("folder confirmed") << Kind::Folder << true << "/x/dir"
                                      << "/x/dir/";
    QTest::newRow("folder with delimiter") << Kind::Folder << true << "/x/dir/"
                                           << "/x/dir/";
    QTest::newRow("folder cancelled") << Kind::Folder << false << "/x/dir" << before;
}

void TestPrompts::answers() {
    QFETCH(Kind, kind);
    QFETCH(bool, confirmed);
    QFETCH(QString, chosen);
    // A value means the user confirmed with that path, and std::nullopt means the user cancelled.
    RecordingDialogPresenter dialogs(confirmed ? std::optional<QString>(chosen) : std::nullopt);
    QString path = QStringLiteral("/before");
    const bool result =
        kind == Kind::Folder
            ? PromptForFolder(path, QString(), DialogPresenter::fdoPickFolders)
            : PromptForFile(path, kind == Kind::Save, QString(), QString(), QString(), QString());
    QCOMPARE(result, confirmed);
    QTEST(path, "expected");
}

void TestPrompts::qtNameFilters_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("expected");
    // *.* becomes * so that names without a dot still match, and the patterns go in parentheses
    // after the description.
    QTest::newRow("all files match names without a dot")
        << "All files (*.*)|*.*" << QStringList{QStringLiteral("All files (*)")};
    // Semicolon-separated patterns become space-separated, and a pattern list already shown in the
    // description is replaced rather than repeated.
    QTest::newRow("two pairs, pattern lists")
        << "Text (*.txt;*.log)|*.txt;*.log|All files (*.*)|*.*"
        << QStringList{QStringLiteral("Text (*.txt *.log)"), QStringLiteral("All files (*)")};
    QTest::newRow("description without patterns")
        << "Mail folders|*" << QStringList{QStringLiteral("Mail folders (*)")};
    // Parentheses in a description are kept when they do not hold the patterns, and the patterns
    // are appended after them.
    QTest::newRow("parentheses that are not the patterns")
        << "Backups (old)|*.bak" << QStringList{QStringLiteral("Backups (old) (*.bak)")};
    // A trailing description with no pattern after it is dropped.
    QTest::newRow("description without pattern is dropped")
        << "Text|*.txt|Orphan" << QStringList{QStringLiteral("Text (*.txt)")};
    // An empty filter yields an empty list.
    QTest::newRow("empty") << "" << QStringList();
}

void TestPrompts::qtNameFilters() {
    QFETCH(QString, filter);
    QTEST(QtDialogPresenter::nameFiltersOf(filter), "expected");
}

QTEST_MAIN(TestPrompts)
#include "TestPrompts.moc"
