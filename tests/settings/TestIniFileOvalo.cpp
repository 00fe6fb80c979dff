/*
 * Exercises TIniFileOvalo, which stores path edits, spin edits, float spin edits, file lists and
 * the log verbosity panel, by saving controls to an INI file and loading them into fresh ones.
 * Most tests build a MainForm and write it with SaveForm or a single WriteComp. They then check
 * the raw strings under the form's section with ReadString, build a second form and load it with
 * LoadForm or ReadComp. Saving happens in an inner scope, so the saved form is destroyed before
 * loading and restored values can only come from the file. init picks a new numbered file for
 * every test run and data row, so no entry carries over between cases.
 */
#include "Exception.h"
#include "FixtureFiles.h"
#include "TAppData.h"
#include "TFloatSpinEdit.h"
#include "TForm.h"
#include "TIniFileOvalo.h"
#include "TOvaloFileList.h"
#include "TOvaloPathEdit.h"
#include "TOvaloSpinEdit.h"
#include "TOvaloSpinEditD.h"
#include "TOvaloSpinEditSplit.h"
#include "TRichLog.h"
#include "TRichLogTrckbr.h"
#include "TemporaryHome.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Sets the object name, which the store uses as the control's key in the section, and returns the
// object so it can be created, named and kept in one expression.
template <typename T> T* Named(T* object, const QString& name) {
    object->setObjectName(name);
    return object;
}

// The main window's persisted controls, plus a delayed spin edit and a plain button.
struct MainForm {
    // The form is the parent of every control below, so destroying the unique_ptr deletes them all
    // with it.
    std::unique_ptr<TForm> form = std::make_unique<TForm>();
    TOvaloPathEdit* PathIn = Named(new TOvaloPathEdit(u"In"_s, form.get()), u"PathIn"_s);
    TOvaloPathEdit* PathOut = Named(new TOvaloPathEdit(u"Out"_s, form.get()), u"PathOut"_s);
    // The split spin edit holds its spin control inside; the constructor reaches it through Spin()
    // to set its range.
    TOvaloSpinEditSplit* spnKeep = Named(new TOvaloSpinEditSplit(form.get()), u"spnKeep"_s);
    TOvaloSpinEdit* spnCurNo = Named(new TOvaloSpinEdit(form.get()), u"spnCurNo"_s);
    TOvaloSpinEditD* spnDelay = Named(new TOvaloSpinEditD(form.get()), u"spnDelay"_s);
    QPushButton* btnGo = Named(new QPushButton(form.get()), u"btnGo"_s);
    TFloatSpinEdit* fseRate = Named(new TFloatSpinEdit(form.get()), u"fseRate"_s);
    TOvaloFileList* lstFiles = Named(new TOvaloFileList(form.get()), u"lstFiles"_s);

    // Each of the three spins gets the range 0 to 100, which splitSpinReading relies on: a stored
    // 500 reads back as 100 and -5 as 0.
    MainForm() {
        form->SetName(u"frmMain"_s);
        for (TOvaloSpinEditBase* spin : {static_cast<TOvaloSpinEditBase*>(spnKeep->Spin()),
                                         static_cast<TOvaloSpinEditBase*>(spnCurNo),
                                         static_cast<TOvaloSpinEditBase*>(spnDelay)}) {
            spin->SetMinValue(0);
            spin->SetMaxValue(100);
        }
        spnDelay->SetDelay(0);
    }
};

// Puts text into the path edit's field as a user would type it.
void TypePath(TOvaloPathEdit* edit, const QString& text) {
    // Takes the first QLineEdit child. If none is found, QVERIFY records a failure and returns
    // from this helper, and the caller carries on.
    auto* field = edit->findChild<QLineEdit*>();
    QVERIFY(field);
    field->setText(text);
}

// Returns the message of an Exception thrown by action, or a placeholder that makes a QCOMPARE
// failure readable when nothing was thrown. Any other exception type passes through.
template <typename F> QString RaisedMessage(F&& action) {
    try {
        action();
    } catch (const Exception& e) {
        return e.message();
    }
    return u"<nothing raised>"_s;
}

} // namespace

class TestIniFileOvalo : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void supportedKinds_data();
    void supportedKinds();
    void mainFormKeysAndRestore();
    void pathEditRoundTrip_data();
    void pathEditRoundTrip();
    void pathKeptWhenNothingStored();
    void splitSpinReading_data();
    void splitSpinReading();
    void floatSpinReading_data();
    void floatSpinReading();
    void fileListRoundTrip_data();
    void fileListRoundTrip();
    void richLogTrackBar_data();
    void richLogTrackBar();
    void unsupportedControlRaises_data();
    void unsupportedControlRaises();
    void unsupportedControlSkippedBySaveForm();

private:
    // Temporary home for the test run; every INI file is created under it.
    TemporaryHome FTemp;
    std::unique_ptr<TAppData> FApp;
    // Path of the INI file for the current test row, set by init.
    QString FIni;
    // Counter behind the numbered file names; the pre-increment makes the first file test1.ini.
    int FFileNumber = 0;
};

// Clears the shared AppName before constructing the one TAppData the tests use, then lowers
// Initializing once it exists.
void TestIniFileOvalo::initTestCase() {
    QVERIFY(FTemp.isValid());
    TAppData::AppName.clear();
    FApp = std::make_unique<TAppData>(u"PelliwickOvalo"_s);
    TAppData::Initializing = false;
}

void TestIniFileOvalo::cleanupTestCase() {
    FApp.reset();
}

// Runs before every test function and every data row, so each row writes to a file that did not
// exist before.
void TestIniFileOvalo::init() {
    FIni = FTemp.filePath(u"test%1.ini"_s.arg(++FFileNumber));
}

// Only the plain push button is unsupported; every control kind in MainForm with a
// program-specific class is supported.
void TestIniFileOvalo::supportedKinds_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("supported");
    QTest::newRow("path edit") << u"PathIn"_s << true;
    QTest::newRow("split spin edit") << u"spnKeep"_s << true;
    QTest::newRow("spin edit") << u"spnCurNo"_s << true;
    QTest::newRow("delayed spin edit") << u"spnDelay"_s << true;
    QTest::newRow("button") << u"btnGo"_s << false;
    QTest::newRow("float spin edit") << u"fseRate"_s << true;
    QTest::newRow("file list") << u"lstFiles"_s << true;
}

void TestIniFileOvalo::supportedKinds() {
    QFETCH(QString, name);
    QFETCH(bool, supported);
    const MainForm main;
    const QObject* control = main.form->findChild<QObject*>(name);
    QVERIFY(control);
    QCOMPARE(TIniFileOvalo(u"frmMain"_s, FIni).IsSupported(control), supported);
}

// PathIn is set without a trailing separator and is stored and restored with one, for example
// /data/in becomes /data/in/. PathOut already ends in a separator and is kept as is.
void TestIniFileOvalo::mainFormKeysAndRestore() {
    {
        MainForm saved;
        saved.PathIn->setPath(u"/data/in"_s);
        saved.PathOut->setPath(u"/data/out/"_s);
        saved.spnKeep->SetValue(7);
        saved.spnCurNo->SetValue(12);
        saved.spnDelay->SetValue(33);
        TIniFileOvalo(u"frmMain"_s, FIni).SaveForm(saved.form.get(), flFull);
    }
    const TIniFileOvalo ini(u"frmMain"_s, FIni);
    // Each key is the control's object name under the section frmMain. Spin values are stored as
    // plain decimal text.
    const QList<std::pair<QString, QString>> stored{{u"PathIn"_s, u"/data/in/"_s},
                                                    {u"PathOut"_s, u"/data/out/"_s},
                                                    {u"spnKeep"_s, u"7"_s},
                                                    {u"spnCurNo"_s, u"12"_s},
                                                    {u"spnDelay"_s, u"33"_s}};
    for (const auto& [key, value] : stored)
        QCOMPARE(ini.ReadString(u"frmMain"_s, key, u"<missing>"_s), value);

    MainForm loaded;
    TIniFileOvalo(u"frmMain"_s, FIni).LoadForm(loaded.form.get(), flFull);
    QCOMPARE(loaded.PathIn->Path(), u"/data/in/"_s);
    QCOMPARE(loaded.PathOut->Path(), u"/data/out/"_s);
    QCOMPARE(loaded.spnKeep->Value(), 7);
    QCOMPARE(loaded.spnCurNo->Value(), 12);
    QCOMPARE(loaded.spnDelay->Value(), 33);
}

// For a folder, a trailing blank is trimmed and a separator appended: "/data/x " is stored as
// "/data/x/". For a file, the typed text is kept exactly, trailing blank included, and no
// separator is added.
void TestIniFileOvalo::pathEditRoundTrip_data() {
    QTest::addColumn<int>("inputType");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("restored");
    QTest::newRow("folder with trailing blank")
        << int(itFolder) << u"/data/x "_s << u"/data/x/"_s << u"/data/x/"_s;
    QTest::newRow("folder with separator")
        << int(itFolder) << u"/data/x/"_s << u"/data/x/"_s << u"/data/x/"_s;
    QTest::newRow("file untrimmed")
        << int(itFile) << u"/data/a.txt "_s << u"/data/a.txt "_s << u"/data/a.txt "_s;
    QTest::newRow("file without separator")
        << int(itFile) << u"/data/dir"_s << u"/data/dir"_s << u"/data/dir"_s;
}

void TestIniFileOvalo::pathEditRoundTrip() {
    QFETCH(int, inputType);
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QFETCH(QString, restored);
    {
        MainForm saved;
        saved.PathIn->setInputType(TInputType(inputType));
        // Sets the line edit's text directly rather than calling setPath, so what is stored
        // reflects the raw typed text.
        TypePath(saved.PathIn, typed);
        TIniFileOvalo ini(u"frmMain"_s, FIni);
        // False is the expected result for a path edit whose value is written or read. With no key
        // stored, ReadComp returns true instead, as pathKeptWhenNothingStored shows.
        QCOMPARE(ini.WriteComp(saved.PathIn), false);
        QCOMPARE(ini.ReadString(u"frmMain"_s, u"PathIn"_s, u"<missing>"_s), stored);
    }
    MainForm loaded;
    // The loaded edit gets the same input type as the saved one, so the row's restored value is
    // checked under the same kind of path.
    loaded.PathIn->setInputType(TInputType(inputType));
    QCOMPARE(TIniFileOvalo(u"frmMain"_s, FIni).ReadComp(loaded.PathIn), false);
    QCOMPARE(loaded.PathIn->Path(), restored);
}

// The file for this test is new and empty, so no key exists for PathIn. Both LoadForm and ReadComp
// must leave the path set at design time.
void TestIniFileOvalo::pathKeptWhenNothingStored() {
    MainForm main;
    main.PathIn->setPath(u"/designed/"_s);
    TIniFileOvalo(u"frmMain"_s, FIni).LoadForm(main.form.get(), flFull);
    QCOMPARE(main.PathIn->Path(), u"/designed/"_s);
    QCOMPARE(TIniFileOvalo(u"frmMain"_s, FIni).ReadComp(main.PathIn), true);
    QCOMPARE(main.PathIn->Path(), u"/designed/"_s);
}

// Text that is not an integer reads as 0, and "0x10" is accepted as hexadecimal 16. Both results
// are then bounded to the 0 to 100 range set by MainForm.
void TestIniFileOvalo::splitSpinReading_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("expected");
    QTest::newRow("integer") << u"42"_s << 42;
    QTest::newRow("not an integer") << u"abc"_s << 0;
    QTest::newRow("hexadecimal") << u"0x10"_s << 16;
    QTest::newRow("above range clamps") << u"500"_s << 100;
    QTest::newRow("below range clamps") << u"-5"_s << 0;
}

void TestIniFileOvalo::splitSpinReading() {
    QFETCH(QString, stored);
    QFETCH(int, expected);
    MainForm main;
    // Starting at 55 makes a read of 0 distinguishable from a control that was never touched.
    main.spnKeep->SetValue(55);
    TIniFileOvalo ini(u"frmMain"_s, FIni);
    // Writes the raw string through the store itself, so the text reaches LoadForm without any
    // formatting by a spin control.
    ini.WriteString(u"frmMain"_s, u"spnKeep"_s, stored);
    ini.LoadForm(main.form.get(), flFull);
    QCOMPARE(main.spnKeep->Value(), expected);
}

void TestIniFileOvalo::floatSpinReading_data() {
    QTest::addColumn<QString>("stored"); // empty: the value the form saved itself
    QTest::addColumn<double>("expected");
    QTest::addColumn<int>("changes");
    // An empty row leaves the file as the form saved it, so 3.75 comes back with one change. A
    // stored 50 clamps to 10, the float spin edit's upper limit here.
    QTest::newRow("saved by the form") << QString() << 3.75 << 1;
    QTest::newRow("above range clamps") << u"50"_s << 10.0 << 1;
    QTest::newRow("not a number reads 0") << u"abc"_s << 0.0 << 1;
    // The stored -1 equals the value the control already holds, so loading it fires no OnChange.
    QTest::newRow("the current value fires nothing") << u"-1"_s << -1.0 << 0;
}

void TestIniFileOvalo::floatSpinReading() {
    QFETCH(QString, stored);
    QFETCH(double, expected);
    QFETCH(int, changes);
    {
        TForm saved;
        saved.SetName(u"frmFloat"_s);
        Named(new TFloatSpinEdit(&saved), u"fseRate"_s)->SetValue(3.75);
        TIniFileOvalo(u"frmFloat"_s, FIni).SaveForm(&saved, flFull);
    }
    // Overwrites the value SaveForm just wrote, through a plain TIniFile.
    if (!stored.isEmpty())
        TIniFile(FIni).WriteString(u"frmFloat"_s, u"fseRate"_s, stored);
    TForm form;
    form.SetName(u"frmFloat"_s);
    auto* spin = Named(new TFloatSpinEdit(&form), u"fseRate"_s);
    // The start value is set before the spy is attached, so the spy counts only the changes made
    // by LoadForm.
    spin->SetValue(-1.0);
    QSignalSpy changed(spin, &TFloatSpinEdit::OnChange);
    TIniFileOvalo(u"frmFloat"_s, FIni).LoadForm(&form, flFull);
    QCOMPARE(spin->Value(), expected);
    QCOMPARE(changed.size(), changes);
}

void TestIniFileOvalo::fileListRoundTrip_data() {
    QTest::addColumn<bool>("fileRemoved");
    QTest::addColumn<QString>("expected");
    QTest::newRow("listed file selected again") << false << u"b.txt"_s;
    QTest::newRow("removed file ignored") << true << u"a.txt"_s;
}

// The selected file is saved with its folder and selected again in a list of the same folder;
// a file that is gone leaves the list's own selection.
void TestIniFileOvalo::fileListRoundTrip() {
    QFETCH(bool, fileRemoved);
    QFETCH(QString, expected);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    for (const QString& name : {u"a.txt"_s, u"b.txt"_s, u"c.txt"_s})
        WriteFile(folder.filePath(name), {});
    const auto makeList = [&](TForm& form) {
        form.SetName(u"frmFiles"_s);
        auto* list = Named(new TOvaloFileList(&form), u"lstFiles"_s);
        list->SetMask(u"*.txt"_s);
        list->SetDirectory(folder.path());
        return list;
    };
    {
        TForm saved;
        makeList(saved)->SelectItem(u"b.txt"_s);
        TIniFileOvalo(u"frmFiles"_s, FIni).SaveForm(&saved, flFull);
    }
    // The entry is the full path of the selected file, built from the folder with QDir, not the
    // bare name.
    QCOMPARE(TIniFile(FIni).ReadString(u"frmFiles"_s, u"lstFiles"_s, QString()),
             QDir(folder.path()).filePath(u"b.txt"_s));
    if (fileRemoved)
        QVERIFY(QFile::remove(folder.filePath(u"b.txt"_s)));
    TForm form;
    TOvaloFileList* list = makeList(form);
    // a.txt becomes the list's own selection before loading. When b.txt has been removed, the
    // stored path matches nothing and a.txt stays selected.
    list->SelectFirstItem();
    TIniFileOvalo(u"frmFiles"_s, FIni).LoadForm(&form, flFull);
    QCOMPARE(list->SelectedItem(), expected);
}

void TestIniFileOvalo::richLogTrackBar_data() {
    QTest::addColumn<bool>("stored");
    QTest::addColumn<int>("expected");
    QTest::newRow("stored position restored") << true << 4;
    QTest::newRow("missing key leaves the slider") << false << 1;
}

// The slider's position is the entry; restoring it moves the log's verbosity and the label too.
void TestIniFileOvalo::richLogTrackBar() {
    QFETCH(bool, stored);
    QFETCH(int, expected);
    const auto makePanel = [](TForm& form) {
        form.SetName(u"frmRich"_s);
        auto* panel = Named(new TRichLogTrckbr(&form), u"pnlVerbosity"_s);
        // The log is owned by the form and is attached to the panel, whose slider drives its
        // verbosity.
        panel->SetLog(new TRichLog(&form));
        return panel;
    };
    {
        TForm saved;
        TRichLogTrckbr* panel = makePanel(saved);
        panel->TrackBar()->setValue(4);
        // In the missing-key row, nothing is written, so the file for this test stays without a
        // pnlVerbosity entry.
        if (stored)
            TIniFileOvalo(u"frmRich"_s, FIni).WriteComp(panel);
    }
    if (stored)
        QCOMPARE(TIniFile(FIni).ReadString(u"frmRich"_s, u"pnlVerbosity"_s, QString()), u"4"_s);
    TForm form;
    TRichLogTrckbr* panel = makePanel(form);
    TRichLog* log = panel->Log();
    // The slider starts at 1, so the missing-key row expects 1 to survive LoadForm unchanged.
    panel->TrackBar()->setValue(1);
    TIniFileOvalo(u"frmRich"_s, FIni).LoadForm(&form, flFull);
    QCOMPARE(panel->TrackBar()->value(), expected);
    QCOMPARE(int(log->Verbosity()), expected);
    // The label text is built from the same verbosity value, so a restored slider also updates the
    // label.
    QCOMPARE(panel->VerboLabel->text(), u"Log verbosity: "_s + LogVerb2String(TLogVerb(expected)));
}

void TestIniFileOvalo::unsupportedControlRaises_data() {
    QTest::addColumn<bool>("writing");
    QTest::newRow("WriteComp") << true;
    QTest::newRow("ReadComp with a stored value") << false;
}

void TestIniFileOvalo::unsupportedControlRaises() {
    QFETCH(bool, writing);
    MainForm main;
    TIniFileOvalo ini(u"frmMain"_s, FIni);
    // Reading raises only when a value is stored for the button. With no key, ReadComp returns
    // true, as the last test shows.
    if (!writing)
        ini.WriteString(u"frmMain"_s, u"btnGo"_s, u"1"_s);
    const QString message = RaisedMessage([&] {
        if (writing)
            ini.WriteComp(main.btnGo);
        else
            ini.ReadComp(main.btnGo);
    });
    // The message names the control's class first, then its object name.
    QCOMPARE(message, u"Unsupported control: QPushButton, btnGo"_s);
    // Writing throws before anything is stored, so no key exists for the button afterwards.
    if (writing)
        QVERIFY(!ini.ValueExists(u"frmMain"_s, u"btnGo"_s));
}

void TestIniFileOvalo::unsupportedControlSkippedBySaveForm() {
    MainForm main;
    TIniFileOvalo ini(u"frmMain"_s, FIni);
    // SaveForm walks every control on the form and skips the unsupported button without raising,
    // although a direct WriteComp on it throws.
    ini.SaveForm(main.form.get(), flFull);
    QVERIFY(ini.ValueExists(u"frmMain"_s, u"PathIn"_s));
    QVERIFY(!ini.ValueExists(u"frmMain"_s, u"btnGo"_s));
    // Nothing stored for it: the inherited reading already accepts it.
    QCOMPARE(ini.ReadComp(main.btnGo), true);
}

QTEST_MAIN(TestIniFileOvalo)
#include "TestIniFileOvalo.moc"
