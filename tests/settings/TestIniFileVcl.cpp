/*
 * Tests TIniFileVcl, the store for standard Qt widgets and the library's own control classes. It
 * covers the exact text each kind is stored as, the round trip into a second form, and the rules
 * for form placement, naming, and unsupported or malformed entries. initTestCase redirects the XDG
 * and HOME folders into a temporary directory, sets the C locale, and creates a docs folder
 * holding one file. It then calls SaveSource, which writes one fully populated TestForm to
 * source.ini; the encoding and round-trip tests read that file or a copy of it. init gives each
 * test a new numbered INI file, clears the recorded message boxes and unsets the application main
 * form.
 */
#include "CompositeControl.h"
#include "EAssertionFailed.h"
#include "EConvertError.h"
#include "ERangeError.h"
#include "Exception.h"
#include "FixedDesktopGeometry.h"
#include "RecordingMessageBoxPresenter.h"
#include "TAppData.h"
#include "TDirectoryListBox.h"
#include "TFileListBox.h"
#include "TFilterComboBox.h"
#include "TForm.h"
#include "TFrame.h"
#include "TIniFileVcl.h"
#include "TLabeledEdit.h"
#include "TRadioGroup.h"
#include "TShape.h"
#include "TToggleSwitch.h"

#include <QAction>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontDialog>
#include <QGroupBox>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;

// A spin edit with a range contract of its own, reachable only through its Value property.
class ClampedSpin : public QSpinBox {
    Q_OBJECT
    Q_PROPERTY(int Value READ Value WRITE SetValue)

public:
    // The range is far wider than the 0 to 50 bound applied in SetValue. A stored 99 only reads
    // back as 50 if the store goes through the Value property, not setValue.
    explicit ClampedSpin(QWidget* parent) : QSpinBox(parent) { setRange(-1000, 1000); }
    int Value() const { return value(); }
    void SetValue(int v) { setValue(qBound(0, v, 50)); }
};

// Stores the text of labels too, the way the library's own store adds kinds.
class LabelStore : public TIniFileVcl {
public:
    using TIniFileVcl::TIniFileVcl;

    // Adds QLabel to the base kinds while keeping every base decision.
    bool IsSupported(const QObject* WinCtrl) const override {
        return TIniFileVcl::IsSupported(WinCtrl) || qobject_cast<const QLabel*>(WinCtrl);
    }
    // The base store gets the control first. When it returns true, the label branch is not
    // reached.
    bool WriteComp(QObject* Comp) override {
        if (TIniFileVcl::WriteComp(Comp))
            return true;
        if (const auto* label = qobject_cast<const QLabel*>(Comp))
            WriteString(OwnerSection(Comp), Comp->objectName(), label->text());
        return false;
    }
};

namespace {

// A family whose regular face the font dialog keeps. The dialog finds a face by its own style
// names, so a family that names its upright face otherwise ("Roman") lands on another face.
QString RegularFamily() {
    // A probe dialog that is never shown; only its font matching is used.
    QFontDialog probe;
    for (const QString& family : QFontDatabase::families()) {
        probe.setCurrentFont(QFont(family, 14));
        const QFont shown = probe.currentFont();
        if (shown.family() == family && !shown.bold() && !shown.italic())
            return family;
    }
    // Falls back to the default font's family when no installed family keeps an upright, non-bold
    // face.
    return QFont().family();
}

template <typename T> T* Named(T* object, const QString& name) {
    object->setObjectName(name);
    return object;
}

// One control of each kind the store handles, a frame with controls of its own, and parts that
// must never be visited: a composite control's inner edit, a spin box's own edit, a file list.
struct TestForm {
    // Owns the form, which is the parent of every control created in the constructor.
    std::unique_ptr<TForm> form;
    QAction* mnuItem;
    QAction* actToggle;
    QCheckBox* chkGrayed;
    QRadioButton* rbFirst;
    QRadioButton* rbSecond;
    QComboBox* cbxChoice;
    TFilterComboBox* fcbFilter;
    TFileListBox* flbFiles;
    QDoubleSpinBox* nbxNumber;
    TLabeledEdit* ledName;
    QLineEdit* edtText;
    ClampedSpin* spnClamped;
    QTabWidget* pgcPages;
    QCheckBox* chkOnPage;
    QKeySequenceEdit* hkyShortcut;
    TRadioGroup* rgpMode;
    QSlider* trkLevel;
    TShape* shpColor;
    QColorDialog* dlgColor;
    QSplitter* splMain;
    QScrollBar* scrPos;
    TToggleSwitch* tglPower;
    QFileDialog* dlgOpen;
    QFileDialog* dlgSave;
    QFontDialog* dlgFont;
    TDirectoryListBox* dlbFolder;
    TFrame* fraInner;
    QCheckBox* chkInFrame;
    QLineEdit* edtInFrame;
    // A plain widget marked as composite; its inner edit edtInner must never get a key of its own.
    QWidget* cmpPath;
    QLineEdit* edtInner;

    TestForm() : form(std::make_unique<TForm>()) {
        TForm* f = form.get();
        f->SetName(u"frmTest"_s);
        auto* bar = new QMenuBar(f);
        f->SetMenu(bar);
        // The menu itself gets no key in the saved section; only the checkable item mnuItem does.
        QMenu* menu = Named(bar->addMenu(u"File"_s), u"mnuFile"_s);
        mnuItem = Named(menu->addAction(u"Item"_s), u"mnuItem"_s);
        mnuItem->setCheckable(true);
        actToggle = Named(new QAction(f), u"actToggle"_s);
        actToggle->setCheckable(true);
        chkGrayed = Named(new QCheckBox(f), u"chkGrayed"_s);
        rbFirst = Named(new QRadioButton(f), u"rbFirst"_s);
        rbSecond = Named(new QRadioButton(f), u"rbSecond"_s);
        cbxChoice = Named(new QComboBox(f), u"cbxChoice"_s);
        cbxChoice->addItems({u"a"_s, u"b"_s, u"c"_s});
        fcbFilter = Named(new TFilterComboBox(f), u"fcbFilter"_s);
        // Label and pattern pairs. Index 1 selects the second pair, whose pattern *.ini becomes
        // the linked file list's mask on load.
        fcbFilter->SetFilter(u"Text|*.txt|Settings|*.ini|All|*"_s);
        flbFiles = Named(new TFileListBox(f), u"flbFiles"_s);
        // Links the file list so that choosing a filter changes its mask, which valuesComeBack
        // checks through flbFiles.
        fcbFilter->SetFileList(flbFiles);
        nbxNumber = Named(new QDoubleSpinBox(f), u"nbxNumber"_s);
        ledName = Named(new TLabeledEdit(f), u"ledName"_s);
        edtText = Named(new QLineEdit(f), u"edtText"_s);
        spnClamped = Named(new ClampedSpin(f), u"spnClamped"_s);
        pgcPages = Named(new QTabWidget(f), u"pgcPages"_s);
        // Pages are created without a parent and are reparented by addTab. chkOnPage on the second
        // page is still stored in the form's section.
        pgcPages->addTab(Named(new QWidget, u"tabFirst"_s), u"First"_s);
        auto* second = Named(new QWidget, u"tabSecond"_s);
        pgcPages->addTab(second, u"Second"_s);
        chkOnPage = Named(new QCheckBox(second), u"chkOnPage"_s);
        hkyShortcut = Named(new QKeySequenceEdit(f), u"hkyShortcut"_s);
        rgpMode = Named(new TRadioGroup(f), u"rgpMode"_s);
        rgpMode->SetItems({u"x"_s, u"y"_s, u"z"_s});
        trkLevel = Named(new QSlider(f), u"trkLevel"_s);
        trkLevel->setRange(0, 10);
        shpColor = Named(new TShape(f), u"shpColor"_s);
        dlgColor = Named(new QColorDialog(f), u"dlgColor"_s);
        splMain = Named(new QSplitter(f), u"splMain"_s);
        // Two children give the splitter a handle whose position can be stored.
        new QLabel(u"left"_s, splMain);
        new QLabel(u"right"_s, splMain);
        scrPos = Named(new QScrollBar(f), u"scrPos"_s);
        scrPos->setRange(0, 100);
        tglPower = Named(new TToggleSwitch(f), u"tglPower"_s);
        dlgOpen = Named(new QFileDialog(f), u"dlgOpen"_s);
        dlgSave = Named(new QFileDialog(f), u"dlgSave"_s);
        dlgSave->setAcceptMode(QFileDialog::AcceptSave);
        dlgFont = Named(new QFontDialog(f), u"dlgFont"_s);
        dlbFolder = Named(new TDirectoryListBox(f), u"dlbFolder"_s);
        fraInner = Named(new TFrame(f), u"fraInner"_s);
        chkInFrame = Named(new QCheckBox(fraInner), u"chkInFrame"_s);
        edtInFrame = Named(new QLineEdit(fraInner), u"edtInFrame"_s);
        cmpPath = Named(new QWidget(f), u"cmpPath"_s);
        // Marking must happen before the inner edit is added, for the composite's contents to be
        // excluded during saving and loading.
        MarkCompositeControl(cmpPath);
        edtInner = Named(new QLineEdit(cmpPath), u"edtInner"_s);
        // A label the base store does not support, kept only to show that unsupported controls
        // leave no key.
        Named(new QLabel(f), u"lblPlain"_s);
    }
};

// Reads through a plain TIniFile with the default <missing>, so an absent key shows up as that
// text.
QString Raw(const QString& file, const QString& section, const QString& key) {
    return TIniFile(file).ReadString(section, key, u"<missing>"_s);
}

} // namespace

class TestIniFileVcl : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void savedKeysFollowCreationOrder();
    void savedEncodings_data();
    void savedEncodings();
    void valuesComeBack();
    void spinEditGoesThroughValueProperty();
    void splitterPositionComesBack_data();
    void splitterPositionComesBack();
    void colorText_data();
    void colorText();
    void colorTextReading_data();
    void colorTextReading();
    void textThatIsNoColorRaises_data();
    void textThatIsNoColorRaises();
    void fontKeys();
    void positionOnlyWritesTheFormItself();
    void mainFormKeepsLastUsedFolder();
    void maximisedFormSavedWithNormalBounds();
    void placementOnLoad_data();
    void placementOnLoad();
    void positionWarning();
    void menuOnDialogFormIsReported();
    void unnamedComponentsAreRefused();
    void unsupportedComponent();
    void fileListBoxOnlyWrittenDirectly();
    void uncheckedTabStopRadioButtonRaises();
    void hotKeyOutOfRangeRaises();
    void shapeColors_data();
    void shapeColors();
    void fileDialogTakesOnlyAnExistingFolder();
    void descendantReachesFrameComponents();
    void groupsVisitDirectChildrenOnly();
    void asStringIsTheApplicationIniFile();

private:
    void SaveSource();

    QTemporaryDir FTemp;
    std::unique_ptr<TAppData> FApp;
    // Collects the message boxes raised during a test; menuOnDialogFormIsReported reads its list.
    std::unique_ptr<RecordingMessageBoxPresenter> FBoxes;
    QString FIni;
    QString FDocs;
    QString FSaved;
    // The font as the dialog reports it after setCurrentFont, which can differ from the font that
    // was set. The comparison in valuesComeBack uses this value.
    QFont FSavedDialogFont;
    int FFileNumber = 0;
};

void TestIniFileVcl::initTestCase() {
    QVERIFY(FTemp.isValid());
    // The folders are redirected before TAppData is constructed, so the application's INI file and
    // folders fall under the temporary directory.
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "HOME"}) {
        const QString dir = FTemp.filePath(QString::fromLatin1(var));
        QVERIFY(QDir().mkpath(dir));
        qputenv(var, QFile::encodeName(dir));
    }
    // The C locale keeps the decimal point in stored numbers, so the number box is stored as 2.5,
    // not with a comma.
    QLocale::setDefault(QLocale::c());
    FDocs = FTemp.filePath(u"docs"_s);
    QVERIFY(QDir().mkpath(FDocs));
    QFile file(FDocs + u"/r\u0113sum\u00e9.txt"_s);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    TAppData::AppName.clear();
    FApp = std::make_unique<TAppData>(u"PelliwickVcl"_s);
    TAppData::Initializing = false;
    FBoxes = std::make_unique<RecordingMessageBoxPresenter>();
    SaveSource();
}

void TestIniFileVcl::cleanupTestCase() {
    FBoxes.reset();
    FApp.reset();
}

void TestIniFileVcl::init() {
    FIni = FTemp.filePath(u"test%1.ini"_s.arg(++FFileNumber));
    FBoxes->clear();
    // mainFormKeepsLastUsedFolder registers a form that lives on its stack; resetting here keeps
    // later tests from seeing that form after it is destroyed.
    TForm::SetApplicationMainForm(nullptr);
}

// The form every saving and loading test compares against, saved once.
void TestIniFileVcl::SaveSource() {
    FSaved = FTemp.filePath(u"source.ini"_s);
    TestForm src;
    // Left 100, top 80, width 640, height 480: the values savedEncodings expects as Left, Top,
    // Width and Height.
    src.form->setGeometry(100, 80, 640, 480);
    QFont font = src.form->Font();
    font.setPointSize(11);
    font.setBold(true);
    src.form->SetFont(font);
    src.mnuItem->setChecked(true);
    src.actToggle->setChecked(true);
    // The partial state is stored as 2, beside 1 for checked radios and menu items.
    src.chkGrayed->setCheckState(Qt::PartiallyChecked);
    src.rbFirst->setChecked(true);
    src.cbxChoice->setCurrentIndex(2);
    src.fcbFilter->setCurrentIndex(1);
    src.nbxNumber->setValue(2.5);
    src.ledName->SetText(u"labeled"_s);
    src.edtText->setText(u"hello"_s);
    // 42 lies inside ClampedSpin's 0 to 50 bound, so it survives both saving and the Value
    // property on load.
    src.spnClamped->SetValue(42);
    src.pgcPages->setCurrentIndex(1);
    src.chkOnPage->setChecked(true);
    src.hkyShortcut->setKeySequence(QKeySequence(Qt::CTRL | Qt::Key_S));
    src.rgpMode->SetItemIndex(2);
    src.trkLevel->setValue(7);
    src.shpColor->SetBrushColor(Qt::red);
    // Red 0, green 128, blue 255 is stored as $00FF8000: blue in the high byte, then green, then
    // red.
    src.dlgColor->setCurrentColor(QColor(0, 128, 255));
    src.scrPos->setValue(30);
    src.tglPower->SetState(tssOn);
    // The dialog stores the selected file's full path. On load, only its folder comes back, as the
    // directory checks in valuesComeBack show.
    src.dlgOpen->selectFile(FDocs + u"/r\u0113sum\u00e9.txt"_s);
    src.dlgSave->selectFile(FDocs + u"/out.txt"_s);
    // A family with a regular face the dialog keeps, named explicitly: the dialog's own first
    // choice depends on the fonts installed and may start bold or italic.
    QFont dialogFont(RegularFamily(), 14);
    // Effects rather than styles: the dialog keeps only the styles its font database offers.
    dialogFont.setUnderline(true);
    dialogFont.setStrikeOut(true);
    src.dlgFont->setCurrentFont(dialogFont);
    FSavedDialogFont = src.dlgFont->currentFont();
    // The folder has no trailing separator here; the stored value gains one.
    src.dlbFolder->SetDirectory(FDocs);
    src.chkInFrame->setChecked(true);
    src.edtInFrame->setText(u"in frame"_s);
    src.edtInner->setText(u"inner"_s);
    // Saves every component kind, so the tests that follow can read this file without saving a
    // form again.
    TIniFileVcl(u"frmTest"_s, FSaved).SaveForm(src.form.get(), flFull);
}

void TestIniFileVcl::savedKeysFollowCreationOrder() {
    const TIniFile ini(FSaved);
    // The frame's controls get a section named after the frame, written after the form's own
    // section.
    QCOMPARE(ini.ReadSections(), QStringList({u"frmTest"_s, u"fraInner"_s}));
    // The form's placement and font keys come first, then one key per supported component in
    // creation order. The font dialog adds five suffixed keys after its marker. flbFiles,
    // edtInner, lblPlain, mnuFile and the tab pages get no key.
    const QStringList formKeys{
        u"WindowState"_s,    u"Top"_s,          u"Left"_s,          u"Width"_s,
        u"Height"_s,         u"FormFont"_s,     u"FormFontName"_s,  u"FormFontCharSet"_s,
        u"FormFontColor"_s,  u"FormFontSize"_s, u"FormFontStyle"_s, u"mnuItem"_s,
        u"actToggle"_s,      u"chkGrayed"_s,    u"rbFirst"_s,       u"rbSecond"_s,
        u"cbxChoice"_s,      u"fcbFilter"_s,    u"nbxNumber"_s,     u"ledName"_s,
        u"edtText"_s,        u"spnClamped"_s,   u"pgcPages"_s,      u"chkOnPage"_s,
        u"hkyShortcut"_s,    u"rgpMode"_s,      u"trkLevel"_s,      u"shpColor"_s,
        u"dlgColor"_s,       u"splMain"_s,      u"scrPos"_s,        u"tglPower"_s,
        u"dlgOpen"_s,        u"dlgSave"_s,      u"dlgFont"_s,       u"dlgFontName"_s,
        u"dlgFontCharSet"_s, u"dlgFontColor"_s, u"dlgFontSize"_s,   u"dlgFontStyle"_s,
        u"dlbFolder"_s};
    QCOMPARE(ini.ReadSection(u"frmTest"_s), formKeys);
    QCOMPARE(ini.ReadSection(u"fraInner"_s), QStringList({u"chkInFrame"_s, u"edtInFrame"_s}));
}

void TestIniFileVcl::savedEncodings_data() {
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    const QString form = u"frmTest"_s;
    // 0 is the normal window state, the same value maximisedFormSavedWithNormalBounds expects
    // after saving a maximised form.
    QTest::newRow("window state") << form << u"WindowState"_s << u"0"_s;
    QTest::newRow("top") << form << u"Top"_s << u"80"_s;
    QTest::newRow("left") << form << u"Left"_s << u"100"_s;
    QTest::newRow("width") << form << u"Width"_s << u"640"_s;
    QTest::newRow("height") << form << u"Height"_s << u"480"_s;
    // The font's marker key is written with an empty value; its details follow in the suffixed
    // keys.
    QTest::newRow("font marker") << form << u"FormFont"_s << QString();
    QTest::newRow("font char set") << form << u"FormFontCharSet"_s << u"1"_s;
    QTest::newRow("font colour follows the scheme") << form << u"FormFontColor"_s << u"-16777208"_s;
    QTest::newRow("font size") << form << u"FormFontSize"_s << u"11"_s;
    // Style bits, traced from the rows: bold alone gives 1, bold with underline gives 5 in
    // fontKeys, and underline with strike-out gives 12 below. So bold is 1, underline 4 and
    // strike-out 8.
    QTest::newRow("font style") << form << u"FormFontStyle"_s << u"1"_s;
    QTest::newRow("menu item") << form << u"mnuItem"_s << u"1"_s;
    QTest::newRow("action") << form << u"actToggle"_s << u"1"_s;
    QTest::newRow("grayed check box") << form << u"chkGrayed"_s << u"2"_s;
    QTest::newRow("checked radio") << form << u"rbFirst"_s << u"1"_s;
    QTest::newRow("unchecked radio") << form << u"rbSecond"_s << u"0"_s;
    QTest::newRow("combo box") << form << u"cbxChoice"_s << u"2"_s;
    QTest::newRow("filter combo box") << form << u"fcbFilter"_s << u"1"_s;
    QTest::newRow("number box") << form << u"nbxNumber"_s << u"2.5"_s;
    QTest::newRow("labeled edit") << form << u"ledName"_s << u"labeled"_s;
    QTest::newRow("edit") << form << u"edtText"_s << u"hello"_s;
    QTest::newRow("spin edit") << form << u"spnClamped"_s << u"42"_s;
    QTest::newRow("page control") << form << u"pgcPages"_s << u"1"_s;
    QTest::newRow("control on a page") << form << u"chkOnPage"_s << u"1"_s;
    QTest::newRow("hot key Ctrl+S") << form << u"hkyShortcut"_s << u"16467"_s;
    QTest::newRow("radio group") << form << u"rgpMode"_s << u"2"_s;
    QTest::newRow("track bar") << form << u"trkLevel"_s << u"7"_s;
    // A colour with a name is stored as that name rather than as hexadecimal.
    QTest::newRow("shape") << form << u"shpColor"_s << u"clRed"_s;
    QTest::newRow("colour dialog") << form << u"dlgColor"_s << u"$00FF8000"_s;
    QTest::newRow("scroll bar") << form << u"scrPos"_s << u"30"_s;
    QTest::newRow("toggle switch") << form << u"tglPower"_s << u"1"_s;
    QTest::newRow("open dialog, wide characters replaced")
        << form << u"dlgOpen"_s << FDocs + u"/r_sum\u00e9.txt"_s;
    QTest::newRow("save dialog") << form << u"dlgSave"_s << FDocs + u"/out.txt"_s;
    QTest::newRow("font dialog marker") << form << u"dlgFont"_s << QString();
    QTest::newRow("font dialog style set") << form << u"dlgFontStyle"_s << u"12"_s;
    QTest::newRow("font dialog size") << form << u"dlgFontSize"_s << u"14"_s;
    // The directory list box's folder is stored with a trailing separator.
    QTest::newRow("directory list box") << form << u"dlbFolder"_s << FDocs + u'/';
    QTest::newRow("frame check box") << u"fraInner"_s << u"chkInFrame"_s << u"1"_s;
    QTest::newRow("frame edit") << u"fraInner"_s << u"edtInFrame"_s << u"in frame"_s;
}

void TestIniFileVcl::savedEncodings() {
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, text);
    QCOMPARE(Raw(FSaved, section, key), text);
}

void TestIniFileVcl::valuesComeBack() {
    QVERIFY(QFile::copy(FSaved, FIni));
    // A value under the composite control's inner name must not reach it.
    TIniFile(FIni).WriteString(u"frmTest"_s, u"edtInner"_s, u"intruder"_s);
    // A fresh form with design-time values, so every comparison below can only pass through
    // LoadForm.
    TestForm dst;
    TIniFileVcl(u"frmTest"_s, FIni).LoadForm(dst.form.get(), flFull);

    QCOMPARE(dst.form->geometry(), QRect(100, 80, 640, 480));
    QCOMPARE(dst.form->Font().pointSize(), 11);
    QVERIFY(dst.form->Font().bold());
    QVERIFY(dst.mnuItem->isChecked());
    QVERIFY(dst.actToggle->isChecked());
    QCOMPARE(dst.chkGrayed->checkState(), Qt::PartiallyChecked);
    QVERIFY(dst.rbFirst->isChecked());
    QVERIFY(!dst.rbSecond->isChecked());
    QCOMPARE(dst.cbxChoice->currentIndex(), 2);
    QCOMPARE(dst.fcbFilter->currentIndex(), 1);
    // The filter index 1 read back selects the *.ini pattern, which the filter combo box passes on
    // to its linked file list.
    QCOMPARE(dst.flbFiles->Mask(), u"*.ini"_s);
    QCOMPARE(dst.nbxNumber->value(), 2.5);
    QCOMPARE(dst.ledName->Text(), u"labeled"_s);
    QCOMPARE(dst.edtText->text(), u"hello"_s);
    QCOMPARE(dst.spnClamped->Value(), 42);
    QCOMPARE(dst.pgcPages->currentIndex(), 1);
    QVERIFY(dst.chkOnPage->isChecked());
    QCOMPARE(dst.hkyShortcut->keySequence(), QKeySequence(Qt::CTRL | Qt::Key_S));
    QCOMPARE(dst.rgpMode->ItemIndex(), 2);
    QCOMPARE(dst.trkLevel->value(), 7);
    QCOMPARE(dst.shpColor->BrushColor(), QColor(Qt::red));
    QCOMPARE(dst.dlgColor->currentColor(), QColor(0, 128, 255));
    QCOMPARE(dst.scrPos->value(), 30);
    QCOMPARE(dst.tglPower->State(), tssOn);
    // File dialogs come back only as a directory; the stored file name is not reselected.
    QCOMPARE(dst.dlgOpen->directory().absolutePath(), FDocs);
    QCOMPARE(dst.dlgSave->directory().absolutePath(), FDocs);
    const QFont font = dst.dlgFont->currentFont();
    QCOMPARE(font.family(), FSavedDialogFont.family());
    QCOMPARE(font.pointSize(), 14);
    QVERIFY(font.underline() && font.strikeOut());
    // The saved font was regular, so a bold or italic result means the dialog matched another face
    // of the family.
    QCOMPARE(font.bold() || font.italic(), false);
    QCOMPARE(dst.dlbFolder->Directory(), FDocs + u'/');
    QVERIFY(dst.chkInFrame->isChecked());
    QCOMPARE(dst.edtInFrame->text(), u"in frame"_s);
    // The intruder value written under edtInner was skipped, so the inner edit keeps its empty
    // text.
    QCOMPARE(dst.edtInner->text(), QString());
}

void TestIniFileVcl::spinEditGoesThroughValueProperty() {
    TIniFile(FIni).WriteString(u"frmTest"_s, u"spnClamped"_s, u"99"_s);
    TestForm dst;
    TIniFileVcl(u"frmTest"_s, FIni).LoadForm(dst.form.get(), flFull);
    // The stored 99 is bounded by ClampedSpin::SetValue to 50, which shows the store wrote through
    // the Value property.
    QCOMPARE(dst.spnClamped->value(), 50);
}

void TestIniFileVcl::splitterPositionComesBack_data() {
    QTest::addColumn<Qt::Orientation>("orientation");
    QTest::newRow("handle's Left") << Qt::Horizontal;
    QTest::newRow("handle's Top") << Qt::Vertical;
}

void TestIniFileVcl::splitterPositionComesBack() {
    QFETCH(Qt::Orientation, orientation);
    TForm form;
    form.SetName(u"frmSplit"_s);
    auto* layout = new QVBoxLayout(&form);
    auto* splitter = Named(new QSplitter(orientation, &form), u"splPanes"_s);
    layout->addWidget(splitter);
    for (int i = 0; i < 3; ++i)
        splitter->addWidget(new QLabel(u"pane"_s));
    // The form is shown and exposed so the splitter has real sizes; before that, setSizes has
    // nothing to share out.
    form.resize(600, 600);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QList<int> start = splitter->sizes();
    // The first pane becomes 130 and the second absorbs the difference, so the total stays the
    // same. The stored value is the first handle's position, 130.
    splitter->setSizes({130, start[0] + start[1] - 130, start[2]});
    const QList<int> saved = splitter->sizes();
    TIniFileVcl(u"frmSplit"_s, FIni).SaveForm(&form, flFull);
    QCOMPARE(Raw(FIni, u"frmSplit"_s, u"splPanes"_s), u"130"_s);

    // Resets the panes to their starting sizes, so only LoadForm can bring back the saved layout.
    splitter->setSizes(start);
    TIniFileVcl(u"frmSplit"_s, FIni).LoadForm(&form, flFull);
    QCOMPARE(splitter->sizes(), saved);
}

void TestIniFileVcl::colorText_data() {
    QTest::addColumn<TColor>("color");
    QTest::addColumn<QString>("text");
    // 0x000080 is clMaroon, so the lowest byte is red; this is the same byte order as $00FF8000
    // for red 0, green 128, blue 255.
    QTest::newRow("RGB name") << TColor(0x000080) << u"clMaroon"_s;
    QTest::newRow("another RGB name") << TColor(0xF0CAA6) << u"clSkyBlue"_s;
    QTest::newRow("black") << TColor(0) << u"clBlack"_s;
    QTest::newRow("system name") << clBtnFace << u"clBtnFace"_s;
    // System colours are numbered from clSystemColor. Offset 30 has a name, while offset 25 has
    // none and is written in hexadecimal as $FF000019, 0x19 being 25.
    QTest::newRow("last system name") << TColor(clSystemColor + 30) << u"clMenuBar"_s;
    QTest::newRow("none") << clNone << u"clNone"_s;
    QTest::newRow("default") << clDefault << u"clDefault"_s;
    QTest::newRow("unnamed RGB") << TColor(0x00FF8000) << u"$00FF8000"_s;
    // Hexadecimal text is always padded to eight digits, so 0x1F becomes $0000001F.
    QTest::newRow("small value padded") << TColor(0x0000001F) << u"$0000001F"_s;
    QTest::newRow("unnamed system index") << TColor(clSystemColor + 25) << u"$FF000019"_s;
}

void TestIniFileVcl::colorText() {
    QFETCH(TColor, color);
    QFETCH(QString, text);
    TIniFileVcl ini(u"Colors"_s, FIni);
    ini.WriteColor(u"Key"_s, color);
    QCOMPARE(Raw(FIni, u"Colors"_s, u"Key"_s), text);
    // Whatever text was written must read back as the same colour.
    QCOMPARE(ini.ReadColor(u"Key"_s, clNone), color);
}

void TestIniFileVcl::colorTextReading_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<TColor>("color");
    // Names match regardless of case. Plain decimal text is also accepted: 16744448 is 0x00FF8000,
    // and a negative decimal is read as a signed system colour.
    QTest::newRow("name in other case") << u"CLBTNFACE"_s << clBtnFace;
    QTest::newRow("lower-case name") << u"clskyblue"_s << TColor(0xF0CAA6);
    QTest::newRow("decimal") << u"16744448"_s << TColor(0x00FF8000);
    QTest::newRow("negative decimal") << u"-16777201"_s << clBtnFace;
    QTest::newRow("lower-case hexadecimal") << u"$00ff8000"_s << TColor(0x00FF8000);
    // Hexadecimal text may be shorter than eight digits.
    QTest::newRow("short hexadecimal") << u"$FF"_s << TColor(0xFF);
    QTest::newRow("missing key gives the default") << u"<none>"_s << TColor(0x808000);
}

void TestIniFileVcl::colorTextReading() {
    QFETCH(QString, text);
    QFETCH(TColor, color);
    TIniFileVcl ini(u"Colors"_s, FIni);
    if (text != u"<none>"_s)
        ini.WriteString(u"Colors"_s, u"Key"_s, text);
    QCOMPARE(ini.ReadColor(u"Key"_s, TColor(0x808000)), color);
}

// Each text fails a different way: an unknown name, digits followed by letters, a dollar with no
// digits, and nine hexadecimal digits, which do not fit in 32 bits.
void TestIniFileVcl::textThatIsNoColorRaises_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("unknown name") << u"clNoSuchColour"_s;
    QTest::newRow("trailing letters") << u"12abc"_s;
    QTest::newRow("bare dollar") << u"$"_s;
    QTest::newRow("more than 32 bits") << u"$123456789"_s;
}

void TestIniFileVcl::textThatIsNoColorRaises() {
    QFETCH(QString, text);
    TIniFileVcl ini(u"Colors"_s, FIni);
    ini.WriteString(u"Colors"_s, u"Key"_s, text);
    QVERIFY_THROWS_EXCEPTION(EConvertError, ini.ReadColor(u"Key"_s, 0));
}

void TestIniFileVcl::fontKeys() {
    TIniFileVcl ini(u"Fonts"_s, FIni);
    QFont font(u"DejaVu Sans"_s, 12);
    font.setBold(true);
    font.setUnderline(true);
    ini.Write(u"Fnt"_s, font, TColor(0x0000FF));
    // One call writes the marker key and five suffixed keys, in this order.
    QCOMPARE(TIniFile(FIni).ReadSection(u"Fonts"_s),
             QStringList({u"Fnt"_s, u"FntName"_s, u"FntCharSet"_s, u"FntColor"_s, u"FntSize"_s,
                          u"FntStyle"_s}));
    QCOMPARE(Raw(FIni, u"Fonts"_s, u"FntName"_s), font.family());
    QCOMPARE(Raw(FIni, u"Fonts"_s, u"FntCharSet"_s), u"1"_s);
    // Colour 0x0000FF is stored as decimal 255, and bold with underline as style 5.
    QCOMPARE(Raw(FIni, u"Fonts"_s, u"FntColor"_s), u"255"_s);
    QCOMPARE(Raw(FIni, u"Fonts"_s, u"FntSize"_s), u"12"_s);
    QCOMPARE(Raw(FIni, u"Fonts"_s, u"FntStyle"_s), u"5"_s);

    // A character set has no meaning here: whatever is stored is ignored.
    ini.WriteInteger(u"Fonts"_s, u"FntCharSet"_s, 238);
    QFont read(u"Serif"_s, 7);
    read.setItalic(true);
    TColor color = 0;
    // read starts italic at size 7. Read replaces the family, size and every style bit, so italic
    // is cleared, and it fills in the colour through the pointer.
    QVERIFY(ini.Read(u"Fnt"_s, read, &color));
    QCOMPARE(read.family(), font.family());
    QCOMPARE(read.pointSize(), 12);
    QVERIFY(read.bold() && read.underline() && !read.italic() && !read.strikeOut());
    QCOMPARE(color, TColor(0x0000FF));

    QFont untouched(u"Serif"_s, 7);
    // With no Other key, Read returns false and leaves the font exactly as it was.
    QVERIFY(!ini.Read(u"Other"_s, untouched));
    QCOMPARE(untouched, QFont(u"Serif"_s, 7));
}

void TestIniFileVcl::positionOnlyWritesTheFormItself() {
    // The copy holds the complete saved section, so the first save writes over a section full of
    // component keys.
    QVERIFY(QFile::copy(FSaved, FIni));
    TestForm src;
    TIniFileVcl(u"frmTest"_s, FIni).SaveForm(src.form.get(), flPositionOnly);
    // Erasing the section means the keys checked below come only from the save with flNone. Those
    // are the form's placement and font keys, with no component keys.
    TIniFile(FIni).EraseSection(u"frmTest"_s);
    TestForm again;
    TIniFileVcl(u"frmTest"_s, FIni).SaveForm(again.form.get(), flNone);
    QCOMPARE(TIniFile(FIni).ReadSection(u"frmTest"_s),
             QStringList({u"WindowState"_s, u"Top"_s, u"Left"_s, u"Width"_s, u"Height"_s,
                          u"FormFont"_s, u"FormFontName"_s, u"FormFontCharSet"_s,
                          u"FormFontColor"_s, u"FormFontSize"_s, u"FormFontStyle"_s}));

    // Loading the form alone leaves its components as they are.
    TestForm dst;
    // Reads from the complete saved file with flPositionOnly: the geometry comes back, but edtText
    // keeps its empty design-time text.
    TIniFileVcl(u"frmTest"_s, FSaved).LoadForm(dst.form.get(), flPositionOnly);
    QCOMPARE(dst.form->geometry(), QRect(100, 80, 640, 480));
    QCOMPARE(dst.edtText->text(), QString());
}

void TestIniFileVcl::mainFormKeepsLastUsedFolder() {
    TForm form;
    form.SetName(u"frmMain"_s);
    TForm::SetApplicationMainForm(&form);
    // The folder is written only because this form was registered as the application main form
    // above.
    FApp->SetLastUsedFolder(FDocs + u'/');
    TIniFileVcl(u"frmMain"_s, FIni).SaveForm(&form, flPositionOnly);
    QCOMPARE(Raw(FIni, u"frmMain"_s, u"LastUsedFolder"_s), FDocs + u'/');

    FApp->SetLastUsedFolder(u"/elsewhere/"_s);
    // Loading overrides the folder set just before with the stored one.
    TIniFileVcl(u"frmMain"_s, FIni).LoadForm(&form, flPositionOnly);
    QCOMPARE(FApp->LastUsedFolder(), FDocs + u'/');
}

void TestIniFileVcl::maximisedFormSavedWithNormalBounds() {
    TForm form;
    form.SetName(u"frmMax"_s);
    form.setGeometry(100, 120, 300, 200);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.SetWindowState(wsMaximized);
    // Waits until the window manager has applied the maximised state, so the geometry really
    // differs from the normal bounds.
    QTRY_VERIFY(form.geometry() != QRect(100, 120, 300, 200));

    // Saving returns the form to the normal state and stores the normal bounds, not the maximised
    // ones.
    TIniFileVcl(u"frmMax"_s, FIni).SaveForm(&form, flPositionOnly);
    QCOMPARE(form.WindowState(), wsNormal);
    QCOMPARE(Raw(FIni, u"frmMax"_s, u"WindowState"_s), u"0"_s);
    QCOMPARE(Raw(FIni, u"frmMax"_s, u"Top"_s), u"120"_s);
    QCOMPARE(Raw(FIni, u"frmMax"_s, u"Left"_s), u"100"_s);
    QCOMPARE(Raw(FIni, u"frmMax"_s, u"Width"_s), u"300"_s);
    QCOMPARE(Raw(FIni, u"frmMax"_s, u"Height"_s), u"200"_s);
}

void TestIniFileVcl::placementOnLoad_data() {
    QTest::addColumn<TFormBorderStyle>("style");
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QRect>("bounds");
    // The form starts at 0, 0 with 400 x 301 on a 1920 x 1080 primary screen.
    const QStringList size{u"Width=500"_s, u"Height=350"_s};
    // Centred on the 1920 x 1080 primary screen: left (1920 - 400) / 2 = 760, top (1080 - 301) / 2
    // = 389.5, truncated to 389.
    QTest::newRow("nothing stored: centred")
        << bsSizeable << QStringList() << QRect(760, 389, 400, 301);
    // Stored coordinates are used as they are, even a negative Left.
    QTest::newRow("all stored") << bsSizeable
                                << QStringList({u"Top=10"_s, u"Left=-20"_s, u"Width=500"_s,
                                                u"Height=350"_s})
                                << QRect(-20, 10, 500, 350);
    // Centring uses the starting 400 x 301, so the form stays at 760, 389 after being resized to
    // 500 x 350.
    QTest::newRow("size only: centred before resizing")
        << bsSizeable << size << QRect(760, 389, 500, 350);
    QTest::newRow("single border is resized") << bsSingle << size << QRect(760, 389, 500, 350);
    // Dialog, borderless and fixed tool-window forms ignore a stored size; sizeable, single and
    // sizeable tool-window forms take it.
    QTest::newRow("dialog keeps its size") << bsDialog << size << QRect(760, 389, 400, 301);
    QTest::newRow("borderless keeps its size") << bsNone << size << QRect(760, 389, 400, 301);
    QTest::newRow("tool window keeps its size")
        << bsToolWindow << size << QRect(760, 389, 400, 301);
    QTest::newRow("sizeable tool window is resized")
        << bsSizeToolWin << size << QRect(760, 389, 500, 350);
}

void TestIniFileVcl::placementOnLoad() {
    QFETCH(TFormBorderStyle, style);
    QFETCH(QStringList, stored);
    QFETCH(QRect, bounds);
    // The virtual desktop is two screens wide, but centring follows the 1920 x 1080 primary
    // screen.
    const FixedDesktopGeometry desktop(QRect(0, 0, 3840, 1080), QSize(1920, 1080));
    TIniFile file(FIni);
    for (const QString& entry : stored)
        file.WriteString(u"frmPlace"_s, entry.section(u'=', 0, 0), entry.section(u'=', 1));
    TForm form;
    form.SetName(u"frmPlace"_s);
    form.SetBorderStyle(style);
    form.setGeometry(0, 0, 400, 301);
    TIniFileVcl(u"frmPlace"_s, FIni).LoadForm(&form, flPositionOnly);
    QCOMPARE(form.geometry(), bounds);
}

void TestIniFileVcl::positionWarning() {
    TIniFile file(FIni);
    file.WriteInteger(u"frmPos"_s, u"Top"_s, 30);
    file.WriteInteger(u"frmPos"_s, u"Left"_s, 40);
    file.WriteInteger(u"frmPos"_s, u"WindowState"_s, wsMinimized);
    TForm form;
    form.SetName(u"frmPos"_s);
    form.SetPosition(poScreenCenter);
    form.setGeometry(0, 0, 200, 100);
    TIniFileVcl ini(u"frmPos"_s, FIni);
    try {
        // The form is not set to poDesigned, so LoadForm raises once placement has been applied.
        ini.LoadForm(&form, flPositionOnly);
        QFAIL("no exception");
    } catch (const Exception& e) {
        QCOMPARE(e.message(), u"Position is not 'poDesigned' for form frmPos!"_s);
    }
    // Top and Left were applied before the exception, but the stored minimised state was not.
    QCOMPARE(form.geometry(), QRect(40, 30, 200, 100));
    QCOMPARE(form.WindowState(), wsNormal);

    // With the warning turned off, the same load goes on to apply the minimised state.
    ini.ShowPositionWarn = false;
    ini.LoadForm(&form, flPositionOnly);
    QCOMPARE(form.WindowState(), wsMinimized);
}

void TestIniFileVcl::menuOnDialogFormIsReported() {
    TIniFile(FIni).WriteInteger(u"frmDlg"_s, u"Top"_s, 33);
    TForm form;
    form.SetName(u"frmDlg"_s);
    form.SetMenu(new QMenuBar);
    form.SetBorderStyle(bsDialog);
    TIniFileVcl(u"frmDlg"_s, FIni).LoadForm(&form, flPositionOnly);
    // A form with a menu and dialog borders gives one message box. Its text is the form name, CR
    // LF, then the notice.
    QCOMPARE(FBoxes->boxes().size(), 1);
    QCOMPARE(FBoxes->boxes()[0].text,
             u"frmDlg\r\nThe main menu will not appear because the form is set to bsDialog!"_s);
    // The notice does not stop loading, so the stored Top is still applied.
    QCOMPARE(form.Top(), 33);
}

void TestIniFileVcl::unnamedComponentsAreRefused() {
    TForm form;
    form.SetName(u"frmNames"_s);
    auto* panel = Named(new QWidget(&form), u"pnlHost"_s);
    auto* check = new QCheckBox(panel);
    TIniFileVcl ini(u"frmNames"_s, FIni);
    try {
        // The unnamed check box sits inside a named panel. SaveForm raises and names the parent in
        // the message.
        ini.SaveForm(&form, flFull);
        QFAIL("no exception");
    } catch (const Exception& e) {
        QCOMPARE(e.message(),
                 u"TIniFileOvalo. The control has no name! Class: QCheckBox. Parent: pnlHost"_s);
    }
    try {
        // Reading the same control directly raises EAssertionFailed, with a message that leaves
        // out the parent.
        ini.ReadComp(check);
        QFAIL("no assertion");
    } catch (const EAssertionFailed& e) {
        QCOMPARE(e.message(), u"TIniFileOvalo-The control has no name! Class: QCheckBox"_s);
    }
}

void TestIniFileVcl::unsupportedComponent() {
    TForm form;
    form.SetName(u"frmOdd"_s);
    auto* label = Named(new QLabel(u"text"_s, &form), u"lblOdd"_s);
    TIniFileVcl ini(u"frmOdd"_s, FIni);
    QVERIFY(!ini.IsSupported(label));
    QVERIFY(!ini.WriteComp(label));
    // WriteComp returns false for the unsupported label and writes nothing, so the file is not
    // even created.
    QVERIFY(!QFile::exists(FIni));
    QVERIFY(ini.ReadComp(label));
    ini.WriteString(u"frmOdd"_s, u"lblOdd"_s, u"stored"_s);
    // Unlike the Ovalo store, ReadComp does not raise for an unsupported control. It returns true
    // when no key exists and false once one is stored.
    QVERIFY(!ini.ReadComp(label));
}

void TestIniFileVcl::fileListBoxOnlyWrittenDirectly() {
    TForm form;
    form.SetName(u"frmFiles"_s);
    auto* files = Named(new TFileListBox(&form), u"flbFiles"_s);
    files->SetDirectory(FDocs);
    files->setCurrentRow(0);
    TIniFileVcl ini(u"frmFiles"_s, FIni);
    // SaveForm skips the file list box even though a file is selected.
    ini.SaveForm(&form, flFull);
    QVERIFY(!ini.ValueExists(u"frmFiles"_s, u"flbFiles"_s));
    // A direct write stores the selected file's full path and returns true.
    QVERIFY(ini.WriteComp(files));
    QCOMPARE(Raw(FIni, u"frmFiles"_s, u"flbFiles"_s), FDocs + u"/r\u0113sum\u00e9.txt"_s);
    // Restoring it is left to the stores that build on this one.
    QVERIFY(!ini.ReadComp(files));
}

void TestIniFileVcl::uncheckedTabStopRadioButtonRaises() {
    TForm form;
    form.SetName(u"frmRadio"_s);
    auto* box = Named(new QGroupBox(&form), u"grpBox"_s);
    auto* radio = Named(new QRadioButton(box), u"rbLone"_s);
    // Without auto-exclusivity the radio button stands alone in its group box. With its default
    // focus policy, which includes tab focus, the stored true raises.
    radio->setAutoExclusive(false);
    TIniFile(FIni).WriteBool(u"frmRadio"_s, u"rbLone"_s, true);
    TIniFileVcl ini(u"frmRadio"_s, FIni);
    try {
        ini.ReadComp(radio);
        QFAIL("no exception");
    } catch (const Exception& e) {
        QCOMPARE(e.message(), u"TabStop should not be true for rbLone on frmRadio"_s);
    }
    // The exception comes before the stored value is applied, so the radio stays unchecked.
    QVERIFY(!radio->isChecked());

    // ClickFocus drops tab focus, so the same stored value now reads without raising.
    radio->setFocusPolicy(Qt::ClickFocus);
    QVERIFY(ini.ReadComp(radio));
    QVERIFY(radio->isChecked());
}

void TestIniFileVcl::hotKeyOutOfRangeRaises() {
    TForm form;
    form.SetName(u"frmKeys"_s);
    auto* hotKey = Named(new QKeySequenceEdit(&form), u"hkyKey"_s);
    // 65536 does not fit the stored hot key encoding and raises ERangeError.
    TIniFile(FIni).WriteInteger(u"frmKeys"_s, u"hkyKey"_s, 65536);
    QVERIFY_THROWS_EXCEPTION(ERangeError, TIniFileVcl(u"frmKeys"_s, FIni).ReadComp(hotKey));
    // An in-range value is decoded into a key sequence; the comparison below fixes which key and
    // modifiers this one stands for.
    TIniFile(FIni).WriteInteger(u"frmKeys"_s, u"hkyKey"_s, 0x2000 | 0x8000 | 0x70);
    TIniFileVcl(u"frmKeys"_s, FIni).ReadComp(hotKey);
    QCOMPARE(hotKey->keySequence(), QKeySequence(Qt::SHIFT | Qt::ALT | Qt::Key_F1));
}

void TestIniFileVcl::shapeColors_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("brush");
    QTest::addColumn<QColor>("changedTo"); // invalid: left as read
    QTest::addColumn<QString>("saved");
    const QColor asRead;
    // Both the shape and the colour dialog get the same text, so their readings and rewritings can
    // be compared.
    QTest::newRow("RGB") << u"$00FF8000"_s << QColor(0, 128, 255) << asRead << u"$00FF8000"_s;
    // Decimal 255 is pure red, which has a name, so it is saved back as clRed.
    QTest::newRow("decimal RGB") << u"255"_s << QColor(255, 0, 0) << asRead << u"clRed"_s;
    // A system colour is shown as the current palette's button colour. It is saved as its name
    // while unchanged, and as hexadecimal once the user picks another colour: red 1, green 2, blue
    // 3 gives $00030201.
    QTest::newRow("system colour kept")
        << u"clBtnFace"_s << QPalette().color(QPalette::Button) << asRead << u"clBtnFace"_s;
    QTest::newRow("system colour replaced by the user")
        << u"clBtnFace"_s << QPalette().color(QPalette::Button) << QColor(1, 2, 3)
        << u"$00030201"_s;
    // clNone reads as transparent. Its alpha of 0 makes the check below skip the dialog.
    QTest::newRow("none") << u"clNone"_s << QColor(Qt::transparent) << asRead << u"clNone"_s;
}

// Read, maybe changed, then saved again: a system colour still shown keeps following the theme.
void TestIniFileVcl::shapeColors() {
    QFETCH(QString, text);
    QFETCH(QColor, brush);
    QFETCH(QColor, changedTo);
    QFETCH(QString, saved);
    TForm form;
    form.SetName(u"frmShape"_s);
    auto* shape = Named(new TShape(&form), u"shpBox"_s);
    auto* dialog = Named(new QColorDialog(&form), u"dlgColor"_s);
    TIniFile(FIni).WriteString(u"frmShape"_s, u"shpBox"_s, text);
    TIniFile(FIni).WriteString(u"frmShape"_s, u"dlgColor"_s, text);
    TIniFileVcl(u"frmShape"_s, FIni).ReadComp(shape);
    TIniFileVcl(u"frmShape"_s, FIni).ReadComp(dialog);
    QCOMPARE(shape->BrushColor(), brush);
    if (changedTo.isValid()) {
        shape->SetBrushColor(changedTo);
        dialog->setCurrentColor(changedTo);
    }
    TIniFileVcl(u"frmShape"_s, FIni).WriteComp(shape);
    TIniFileVcl(u"frmShape"_s, FIni).WriteComp(dialog);
    QCOMPARE(TIniFile(FIni).ReadString(u"frmShape"_s, u"shpBox"_s, QString()), saved);
    if (brush.alpha() == 255) // a dialog shows only opaque colours
        QCOMPARE(TIniFile(FIni).ReadString(u"frmShape"_s, u"dlgColor"_s, QString()), saved);
}

void TestIniFileVcl::fileDialogTakesOnlyAnExistingFolder() {
    TForm form;
    form.SetName(u"frmDialogs"_s);
    auto* dialog = Named(new QFileDialog(&form), u"dlgOpen"_s);
    // The dialog starts in the temporary directory, which the first read must leave in place.
    dialog->setDirectory(FTemp.path());
    TIniFile(FIni).WriteString(u"frmDialogs"_s, u"dlgOpen"_s, FDocs + u"/missing/file.txt"_s);
    // The stored folder docs/missing does not exist, so the dialog's directory is unchanged.
    TIniFileVcl(u"frmDialogs"_s, FIni).ReadComp(dialog);
    QCOMPARE(dialog->directory().absolutePath(), FTemp.path());
    TIniFile(FIni).WriteString(u"frmDialogs"_s, u"dlgOpen"_s, FDocs + u"/missing.txt"_s);
    // The folder docs exists although missing.txt does not, so the dialog moves to that folder.
    TIniFileVcl(u"frmDialogs"_s, FIni).ReadComp(dialog);
    QCOMPARE(dialog->directory().absolutePath(), FDocs);
}

void TestIniFileVcl::descendantReachesFrameComponents() {
    TForm form;
    form.SetName(u"frmOwn"_s);
    auto* frame = Named(new TFrame(&form), u"fraOwn"_s);
    Named(new QLabel(u"framed"_s, frame), u"lblFramed"_s);
    Named(new QLabel(u"plain"_s, &form), u"lblPlain"_s);
    // The subclass visits the frame's label too and writes it to the frame's own section.
    LabelStore(u"frmOwn"_s, FIni).SaveForm(&form, flFull);
    QCOMPARE(Raw(FIni, u"fraOwn"_s, u"lblFramed"_s), u"framed"_s);
    QCOMPARE(Raw(FIni, u"frmOwn"_s, u"lblPlain"_s), u"plain"_s);
}

void TestIniFileVcl::groupsVisitDirectChildrenOnly() {
    TForm form;
    form.SetName(u"frmGroup"_s);
    auto* group = Named(new QGroupBox(&form), u"grpOptions"_s);
    auto* direct = Named(new QCheckBox(group), u"chkDirect"_s);
    auto* nested = Named(new QCheckBox(new QWidget(group)), u"chkNested"_s);
    direct->setChecked(true);
    nested->setChecked(true);
    TIniFileVcl ini(u"frmGroup"_s, FIni);
    // Only direct children of the group box are written; the check box inside the nested plain
    // widget gets no key.
    ini.WriteGroup(group);
    QCOMPARE(TIniFile(FIni).ReadSection(u"frmGroup"_s), QStringList({u"chkDirect"_s}));

    ini.WriteBool(u"frmGroup"_s, u"chkNested"_s, false);
    direct->setChecked(false);
    // ReadGroup restores the direct child from its stored true. The stored false for the nested
    // check box is not reached, so it stays checked.
    ini.ReadGroup(group);
    QVERIFY(direct->isChecked());
    QVERIFY(nested->isChecked());
}

void TestIniFileVcl::asStringIsTheApplicationIniFile() {
    // Removing the application's INI file first means AsString shows only the entry written below.
    QFile::remove(TAppData::IniFile());
    // Built with only a section name, the store uses the application's INI file from TAppData.
    TIniFileVcl ini(u"frmAny"_s);
    QCOMPARE(ini.FileName(), TAppData::IniFile());
    // Writes the key under the store's own section, which appears as [frmAny] in the text.
    ini.Write(u"Key"_s, u"value"_s);
    QCOMPARE(TIniFileVcl::AsString(), u"[frmAny]\nKey=value\n"_s);
}

QTEST_MAIN(TestIniFileVcl)
#include "TestIniFileVcl.moc"
