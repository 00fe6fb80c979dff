/*
 * Stores the state of forms and their controls in the application's INI file. SaveForm and
 * LoadForm handle the form itself (placement, font, last used folder); with flFull they then walk
 * the object tree and pass each supported control to WriteComp or ReadComp. Those two dispatch on
 * the control's class by qobject_cast. A control's value lives under its objectName, in the
 * section named after its nearest TForm or TFrame ancestor. Helpers here define the text and
 * integer encodings for shortcuts, check states, tree columns and theme-following colours.
 */
#include "TIniFileVcl.h"

#include "Assert.h"
#include "CompositeControl.h"
#include "DesktopGeometryProvider.h"
#include "ERangeError.h"
#include "Exception.h"
#include "Folders.h"
#include "MessageBoxPresenter.h"
#include "PathText.h"
#include "TAppData.h"
#include "TCustomLabeledEdit.h"
#include "TDirectoryListBox.h"
#include "TFileListBox.h"
#include "TFilterComboBox.h"
#include "TForm.h"
#include "TFrame.h"
#include "TIniFileBatch.h"
#include "TRadioGroup.h"
#include "TShape.h"
#include "TToggleSwitch.h"
#include "TextFiles.h"
#include "TextUtils.h"

#include <QAction>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QFontInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeySequenceEdit>
#include <QLineEdit>
#include <QMenu>
#include <QMetaProperty>
#include <QPointer>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeView>

#include <algorithm>
#include <array>
#include <utility>

namespace {

// The bits that the 16-bit shortcut code adds to a key code for its modifiers.
constexpr int scCommand = 0x1000;
// Example: Ctrl+Shift+S is the key code 0x53 with scShift and scCtrl added, giving 0x6053.
constexpr int scShift = 0x2000;
constexpr int scCtrl = 0x4000;
constexpr int scAlt = 0x8000;

// Keys whose shortcut key code differs from their Qt key code; letters and digits share theirs.
constexpr std::array<std::pair<int, int>, 30> KeyCodes{{
    {Qt::Key_Escape, 0x1B},      {Qt::Key_Tab, 0x09},       {Qt::Key_Backspace, 0x08},
    {Qt::Key_Return, 0x0D},      {Qt::Key_Enter, 0x0D},     {Qt::Key_Insert, 0x2D},
    {Qt::Key_Delete, 0x2E},      {Qt::Key_Pause, 0x13},     {Qt::Key_Print, 0x2C},
    {Qt::Key_Home, 0x24},        {Qt::Key_End, 0x23},       {Qt::Key_Left, 0x25},
    {Qt::Key_Up, 0x26},          {Qt::Key_Right, 0x27},     {Qt::Key_Down, 0x28},
    {Qt::Key_PageUp, 0x21},      {Qt::Key_PageDown, 0x22},  {Qt::Key_Space, 0x20},
    {Qt::Key_Asterisk, 0x6A},    {Qt::Key_Plus, 0x6B},      {Qt::Key_Semicolon, 0xBA},
    {Qt::Key_Equal, 0xBB},       {Qt::Key_Comma, 0xBC},     {Qt::Key_Minus, 0xBD},
    {Qt::Key_Period, 0xBE},      {Qt::Key_Slash, 0xBF},     {Qt::Key_QuoteLeft, 0xC0},
    {Qt::Key_BracketLeft, 0xDB}, {Qt::Key_Backslash, 0xDC}, {Qt::Key_BracketRight, 0xDD},
}};
// Function keys are consecutive from this code. Example: Key_F5 maps to 0x70 + 4 = 0x74.
constexpr int KeyCodeF1 = 0x70;
// F1 to F24 are mapped; higher function keys have no code.
constexpr int FunctionKeys = 24;

// Letters and digits return their Qt code unchanged, since those equal the ASCII capitals and
// digits. Any key not handled gives 0, which ShortCutOf turns into "no shortcut".
int KeyCodeOf(int qtKey) {
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9))
        return qtKey;
    if (qtKey >= Qt::Key_F1 && qtKey < Qt::Key_F1 + FunctionKeys)
        return KeyCodeF1 + (qtKey - Qt::Key_F1);
    if (qtKey == Qt::Key_Apostrophe)
        return 0xDE;
    for (const auto& [key, code] : KeyCodes)
        if (key == qtKey)
            return code;
    return 0;
}

// The reverse of KeyCodeOf.
int QtKeyOf(int keyCode) {
    if ((keyCode >= 'A' && keyCode <= 'Z') || (keyCode >= '0' && keyCode <= '9'))
        return keyCode;
    if (keyCode >= KeyCodeF1 && keyCode < KeyCodeF1 + FunctionKeys)
        return Qt::Key_F1 + (keyCode - KeyCodeF1);
    if (keyCode == 0xDE)
        return Qt::Key_Apostrophe;
    // Key_Return and Key_Enter share 0x0D, and the first table match wins, so 0x0D always reads
    // back as Key_Return.
    for (const auto& [key, code] : KeyCodes)
        if (code == keyCode)
            return key;
    return 0;
}

// The first chord of the sequence as a 16-bit shortcut code; 0 when it has none or its key has
// no code.
int ShortCutOf(const QKeySequence& sequence) {
    // Only the first chord is kept; the rest of a multi-chord sequence is not stored.
    if (sequence.isEmpty())
        return 0;
    const QKeyCombination chord = sequence[0];
    const int code = KeyCodeOf(chord.key());
    if (code == 0)
        return 0;
    const Qt::KeyboardModifiers mods = chord.keyboardModifiers();
    return code | (mods & Qt::ShiftModifier ? scShift : 0) |
           (mods & Qt::ControlModifier ? scCtrl : 0) | (mods & Qt::AltModifier ? scAlt : 0) |
           (mods & Qt::MetaModifier ? scCommand : 0);
}

QKeySequence SequenceOf(int shortCut) {
    // Only the low byte is the key. Bits 0x100 to 0x800 are ignored, and the modifier bits are
    // tested one by one.
    const int key = QtKeyOf(shortCut & 0xFF);
    if (key == 0)
        return {};
    Qt::KeyboardModifiers mods;
    if (shortCut & scShift)
        mods |= Qt::ShiftModifier;
    if (shortCut & scCtrl)
        mods |= Qt::ControlModifier;
    if (shortCut & scAlt)
        mods |= Qt::AltModifier;
    if (shortCut & scCommand)
        mods |= Qt::MetaModifier;
    return QKeySequence(QKeyCombination(mods, Qt::Key(key)));
}

// The check state as the file holds it: unchecked 0, checked 1, grayed 2.
int CheckStateCode(Qt::CheckState state) {
    // Unchecked breaks out to the final return, which also covers any value outside the
    // enumeration.
    switch (state) {
    case Qt::Checked:
        return 1;
    case Qt::PartiallyChecked:
        return 2;
    case Qt::Unchecked:
        break;
    }
    return 0;
}

// Any code other than 1 or 2, including a negative one, reads as unchecked.
Qt::CheckState CheckStateOf(int code) {
    return code == 1 ? Qt::Checked : code == 2 ? Qt::PartiallyChecked : Qt::Unchecked;
}

// A spin edit that defines its own Value keeps its own range contract: go through it.
constexpr char ValueProperty[] = "Value";

// QSpinBox's own property is the lower-case "value". Property names are case-sensitive, so only a
// subclass that declares "Value" is read through it.
int SpinValue(const QSpinBox* spin) {
    const int index = spin->metaObject()->indexOfProperty(ValueProperty);
    return index >= 0 ? spin->metaObject()->property(index).read(spin).toInt() : spin->value();
}

void SetSpinValue(QSpinBox* spin, int value) {
    const int index = spin->metaObject()->indexOfProperty(ValueProperty);
    if (index >= 0)
        spin->metaObject()->property(index).write(spin, value);
    else
        spin->setValue(value);
}

// Qt's reading of the design's TabStop: auto-exclusive radio buttons share one Tab stop that
// Qt manages, so only a button outside such a group that takes Tab focus is a stop of its own.
bool IsTabStop(const QRadioButton* button) {
    // ReadComp raises an exception when a button that passes this test is unchecked before
    // loading.
    return (button->focusPolicy() & Qt::TabFocus) && !button->autoExclusive() && !button->group();
}

// Only the first selected entry counts. A folder gives an empty name, which WriteComp does not
// store.
QString FileNameOf(const QFileDialog* dialog) {
    const QString name = dialog->selectedFiles().value(0);
    return QFileInfo(name).isDir() ? QString() : name;
}

// A tree's columns as "<width>,<width>,...;<sort column>;<0 ascending, 1 descending>".
QString ColumnsOf(const QTreeView* tree) {
    // Example: three columns 120, 80 and 200 wide, sorted by column 1 descending, give
    // "120,80,200;1;1".
    const QHeaderView* header = tree->header();
    QStringList widths;
    for (int column = 0; column < header->count(); ++column)
        widths << QString::number(header->sectionSize(column));
    return widths.join(u',') + u';' + QString::number(header->sortIndicatorSection()) + u';' +
           QString::number(int(header->sortIndicatorOrder()));
}

// A text that is not what ColumnsOf writes (edited by hand, say) leaves the columns as they are.
void SetColumns(QTreeView* tree, const QString& text) {
    // Exactly three parts are required; anything else changes nothing.
    const QStringList parts = text.split(u';');
    if (parts.size() != 3)
        return;
    QHeaderView* header = tree->header();
    const QStringList widths = parts.at(0).split(u',');
    // Extra stored widths are ignored, and columns past the stored ones keep their widths. Only
    // interactive columns take a positive stored width.
    for (int column = 0; column < qMin(int(widths.size()), header->count()); ++column) {
        bool ok = false;
        const int width = widths.at(column).toInt(&ok);
        if (ok && width > 0 && header->sectionResizeMode(column) == QHeaderView::Interactive)
            header->resizeSection(column, width);
    }
    bool columnOk = false;
    bool orderOk = false;
    const int column = parts.at(1).toInt(&columnOk);
    const int order = parts.at(2).toInt(&orderOk);
    // A sort column outside the header's range, as -1 would be, or an order other than 0 or 1
    // leaves the sort as it is.
    if (columnOk && orderOk && column >= 0 && column < header->count() &&
        (order == 0 || order == 1))
        tree->sortByColumn(column, Qt::SortOrder(order));
}

// Used when the first two panes have no size yet.
int SplitterExtent(const QSplitter* splitter) {
    return splitter->orientation() == Qt::Horizontal ? splitter->width() : splitter->height();
}

// A container's own value is stored first, and Visit then walks its children.
bool IsContainer(const QObject* comp) {
    return qobject_cast<const QTabWidget*>(comp) || qobject_cast<const QSplitter*>(comp);
}

// A widget whose children are its own private parts.
bool IsClosed(const QObject* comp) {
    // Visit does not walk into these widgets when it finds no value to store for them.
    return IsCompositeControl(comp) || qobject_cast<const QAbstractSpinBox*>(comp) ||
           qobject_cast<const QComboBox*>(comp) || qobject_cast<const QLineEdit*>(comp) ||
           qobject_cast<const QKeySequenceEdit*>(comp) || qobject_cast<const QDialog*>(comp) ||
           qobject_cast<const QAbstractScrollArea*>(comp);
}

// An action that a Qt widget makes for itself: it stands for the widget, not for a command.
bool IsInnerAction(const QObject* comp) {
    // Without this test, a menu's or bar's action would be stored as a checked flag, because
    // QAction is supported.
    const auto* action = qobject_cast<const QAction*>(comp);
    if (!action)
        return false;
    const QObject* parent = action->parent();
    if (const auto* menu = qobject_cast<const QMenu*>(parent))
        return menu->menuAction() == action;
    if (const auto* bar = qobject_cast<const QToolBar*>(parent))
        return bar->toggleViewAction() == action;
    if (const auto* dock = qobject_cast<const QDockWidget*>(parent))
        return dock->toggleViewAction() == action;
    return false;
}

int FontSizeOf(const QFont& font) {
    // A font set in pixels has no point size, so QFontInfo supplies the resolved one.
    return font.pointSize() > 0 ? font.pointSize() : QFontInfo(font).pointSize();
}

// A bit mask, unlike TIniFileEx's single ordinal. Example: bold and underline give 1 | 4 = 5.
int StyleMaskOf(const QFont& font) {
    return (font.bold() ? 1 : 0) | (font.italic() ? 2 : 0) | (font.underline() ? 4 : 0) |
           (font.strikeOut() ? 8 : 0);
}

// What the design calls a form's font colour is the text colour of its palette. Unless the form
// set one itself it follows the desktop's scheme, which is what clWindowText means.
TColor FontColorOf(const TForm* form) {
    // Only a brush the form set itself counts; an inherited text colour is written as
    // clWindowText.
    const QPalette palette = form->palette();
    if (!palette.isBrushSet(QPalette::Active, QPalette::WindowText))
        return clWindowText;
    return QColorToColor(palette.color(QPalette::WindowText));
}

// A system colour read from the file is shown as the theme's colour of the moment. The control
// remembers which system colour that was, so that saving it again keeps following the theme as
// long as the control still shows it.
const char* const SymbolicColor = "pelliwickSymbolicColor";
// The colour the control showed when the system colour was applied, to tell whether it has changed
// since.
const char* const SymbolicColorShown = "pelliwickSymbolicColorShown";

QColor ShownColor(QObject* control, TColor color, const QPalette& palette) {
    const QColor shown = ColorToQColor(color, palette);
    // Only high byte 0xFF marks a system colour; clNone and clDefault are stored as plain values.
    const bool symbolic = quint32(color) >= quint32(clSystemColor);
    // A plain colour clears both properties, so a control that showed a system colour before stops
    // being treated as symbolic.
    control->setProperty(SymbolicColor, symbolic ? QVariant(color) : QVariant());
    control->setProperty(SymbolicColorShown, symbolic ? QVariant(shown) : QVariant());
    return shown;
}

// Example: clBtnFace read into a shape shows the palette's button colour. Saved unchanged, the
// shape writes "clBtnFace" again; after the user picks another colour, it writes that colour in
// RGB form.
TColor StoredColor(const QObject* control, const QColor& shown) {
    const QVariant symbolic = control->property(SymbolicColor);
    if (symbolic.isValid() && control->property(SymbolicColorShown).value<QColor>() == shown)
        return symbolic.toInt();
    return QColorToColor(shown);
}

void SetFontColor(TForm* form, TColor color) {
    // System colours, clNone and clDefault leave the palette untouched, so the form keeps
    // following the desktop scheme.
    if (quint32(color) >= quint32(clSystemColor) || color == clNone || color == clDefault)
        return;
    QPalette palette = form->palette();
    palette.setColor(QPalette::WindowText, ColorToQColor(color));
    form->setPalette(palette);
}

} // namespace

// An empty ForcedName selects the application's INI file. The base constructor creates the file's
// folder and throws EIniFileException when it cannot.
TIniFileVcl::TIniFileVcl(const QString& SectionName, const QString& ForcedName)
    : TIniFileEx(SectionName, ForcedName.isEmpty() ? TAppData::IniFile() : ForcedName) {}

void TIniFileVcl::SaveForm(TForm* Form, TFormLoading Loading) {
    Assert(Form != nullptr, QStringLiteral("SaveForm: no form!"));
    // One atomic save for the whole form rather than one per value, and none when every value
    // is as the file holds it.
    TIniFileBatch batch(*this);
    WriteComp(Form);
    // flNone and flPositionOnly store only the form's own values.
    if (Loading == flFull)
        Walk(Form, true);
    batch.Commit();
}

// No batch is used here, since reading writes nothing.
void TIniFileVcl::LoadForm(TForm* Form, TFormLoading Loading) {
    Assert(Form != nullptr, QStringLiteral("LoadForm: no form!"));
    ReadComp(Form);
    if (Loading == flFull)
        Walk(Form, false);
}

void TIniFileVcl::Walk(QObject* Parent, bool Saving) {
    // Restoring a value may make or drop children of the walked objects.
    QList<QPointer<QObject>> children;
    for (QObject* child : Parent->children())
        children.append(child);
    for (const QPointer<QObject>& child : children)
        if (child && child->parent() == Parent)
            Visit(child, Saving);
}

void TIniFileVcl::Visit(QObject* Comp, bool Saving) {
    // A form inside a form is left to its own save, and a widget's own actions are skipped.
    if (qobject_cast<TForm*>(Comp) || IsInnerAction(Comp))
        return;
    if (IsSupported(Comp)) {
        // A frame has no value of its own; its controls are visited as part of this walk.
        if (qobject_cast<TFrame*>(Comp)) {
            Walk(Comp, Saving);
            return;
        }
        if (Saving)
            WriteComp(Comp);
        else
            ReadComp(Comp);
        // Composite controls keep their children private even when they are containers.
        if (IsContainer(Comp) && !IsCompositeControl(Comp))
            Walk(Comp, Saving);
        return;
    }
    // Only the scrolled content is visited, not the viewport or scroll bars, which IsClosed would
    // otherwise keep out.
    if (const auto* area = qobject_cast<QScrollArea*>(Comp)) {
        if (!IsCompositeControl(area) && area->widget())
            Visit(area->widget(), Saving);
        return;
    }
    // An unsupported plain widget, such as a group box, is walked for the supported controls
    // inside it.
    if (!IsClosed(Comp))
        Walk(Comp, Saving);
}

// Virtual: Visit asks the derived store's version, which adds its own kinds.
bool TIniFileVcl::IsSupported(const QObject* WinCtrl) const {
    return qobject_cast<const QRadioButton*>(WinCtrl) || qobject_cast<const QCheckBox*>(WinCtrl) ||
           qobject_cast<const QAction*>(WinCtrl) || qobject_cast<const QSpinBox*>(WinCtrl) ||
           qobject_cast<const QLineEdit*>(WinCtrl) ||
           qobject_cast<const QDoubleSpinBox*>(WinCtrl) ||
           qobject_cast<const TCustomLabeledEdit*>(WinCtrl) ||
           qobject_cast<const QComboBox*>(WinCtrl) || qobject_cast<const QSlider*>(WinCtrl) ||
           qobject_cast<const QScrollBar*>(WinCtrl) ||
           qobject_cast<const TDirectoryListBox*>(WinCtrl) ||
           qobject_cast<const QTabWidget*>(WinCtrl) || qobject_cast<const TRadioGroup*>(WinCtrl) ||
           qobject_cast<const QSplitter*>(WinCtrl) || qobject_cast<const QFontDialog*>(WinCtrl) ||
           qobject_cast<const QFileDialog*>(WinCtrl) ||
           qobject_cast<const QColorDialog*>(WinCtrl) || qobject_cast<const TFrame*>(WinCtrl) ||
           qobject_cast<const QKeySequenceEdit*>(WinCtrl) || qobject_cast<const TShape*>(WinCtrl) ||
           qobject_cast<const TToggleSwitch*>(WinCtrl) || qobject_cast<const QTreeView*>(WinCtrl);
}

bool TIniFileVcl::WriteComp(QObject* Comp) {
    Assert(AppData != nullptr, QStringLiteral("The application object does not exist!"));
    // An unnamed control has no key, so writing throws rather than storing a value under an empty
    // name.
    if (Comp->objectName().isEmpty()) {
        QString message = QStringLiteral("TIniFileOvalo. The control has no name! Class: ") +
                          QString::fromLatin1(Comp->metaObject()->className());
        if (const auto* widget = qobject_cast<const QWidget*>(Comp);
            widget && widget->parentWidget())
            message += QStringLiteral(". Parent: ") + widget->parentWidget()->objectName();
        throw Exception(message);
    }
    // Forms are checked after the name check, so an unnamed form also throws.
    if (auto* form = qobject_cast<TForm*>(Comp)) {
        WriteForm(form);
        return true;
    }

    const QString section = OwnerSection(Comp);
    const QString key = Comp->objectName();
    // The first matching class wins, so a subclass is handled by whichever of its base classes
    // comes earlier in this chain.
    if (const auto* action = qobject_cast<const QAction*>(Comp))
        WriteBool(section, key, action->isChecked());
    else if (const auto* check = qobject_cast<const QCheckBox*>(Comp))
        WriteInteger(section, key, CheckStateCode(check->checkState()));
    else if (const auto* radio = qobject_cast<const QRadioButton*>(Comp))
        WriteBool(section, key, radio->isChecked());
    else if (const auto* combo = qobject_cast<const QComboBox*>(Comp))
        WriteInteger(section, key, combo->currentIndex());
    else if (const auto* number = qobject_cast<const QDoubleSpinBox*>(Comp))
        WriteFloat(section, key, number->value());
    else if (const auto* labeled = qobject_cast<const TCustomLabeledEdit*>(Comp))
        WriteString(section, key, labeled->Text());
    else if (const auto* edit = qobject_cast<const QLineEdit*>(Comp))
        WriteString(section, key, edit->text());
    else if (const auto* spin = qobject_cast<const QSpinBox*>(Comp))
        WriteInteger(section, key, SpinValue(spin));
    else if (const auto* pages = qobject_cast<const QTabWidget*>(Comp))
        WriteInteger(section, key, pages->currentIndex());
    else if (const auto* hotKey = qobject_cast<const QKeySequenceEdit*>(Comp))
        WriteInteger(section, key, ShortCutOf(hotKey->keySequence()));
    else if (const auto* group = qobject_cast<const TRadioGroup*>(Comp))
        WriteInteger(section, key, group->ItemIndex());
    else if (const auto* track = qobject_cast<const QSlider*>(Comp))
        WriteInteger(section, key, track->value());
    else if (const auto* shape = qobject_cast<const TShape*>(Comp))
        WriteColor(key, StoredColor(shape, shape->BrushColor()));
    else if (const auto* colorDialog = qobject_cast<const QColorDialog*>(Comp))
        WriteColor(key, StoredColor(colorDialog, colorDialog->currentColor()));
    else if (const auto* splitter = qobject_cast<const QSplitter*>(Comp))
        SaveSplitter(splitter);
    else if (const auto* files = qobject_cast<const TFileListBox*>(Comp))
        WriteString(section, key, files->FileName());
    else if (const auto* scroll = qobject_cast<const QScrollBar*>(Comp))
        WriteInteger(section, key, scroll->value());
    else if (const auto* toggle = qobject_cast<const TToggleSwitch*>(Comp))
        WriteBool(section, key, toggle->State() == tssOn);
    else if (const auto* tree = qobject_cast<const QTreeView*>(Comp))
        WriteString(section, key, ColumnsOf(tree));
    else if (const auto* fileDialog = qobject_cast<const QFileDialog*>(Comp)) {
        // A dialog showing only a folder writes nothing, so the file keeps the last stored file
        // name.
        const QString name = FileNameOf(fileDialog);
        if (!name.isEmpty())
            WriteString(section, key, ReplaceUnicodeChars(name, u'_'));
    } else if (const auto* fontDialog = qobject_cast<const QFontDialog*>(Comp))
        Write(key, fontDialog->currentFont());
    else if (const auto* folders = qobject_cast<const TDirectoryListBox*>(Comp))
        WriteString(section, key, folders->Directory());
    else
        return false;
    return true;
}

bool TIniFileVcl::ReadComp(QObject* Comp) {
    // Unlike WriteComp, an unnamed control is only asserted here, not refused by an exception.
    Assert(!Comp->objectName().isEmpty(),
           QStringLiteral("TIniFileOvalo-The control has no name! Class: ") +
               QString::fromLatin1(Comp->metaObject()->className()));
    if (auto* form = qobject_cast<TForm*>(Comp)) {
        ReadForm(form);
        return true;
    }

    const QString section = OwnerSection(Comp);
    const QString key = Comp->objectName();
    // A missing key leaves the control unchanged. Returning true stops a derived store from
    // reading it too.
    if (!ValueExists(section, key))
        return true;
    if (auto* action = qobject_cast<QAction*>(Comp))
        action->setChecked(ReadBool(section, key, false));
    else if (auto* check = qobject_cast<QCheckBox*>(Comp))
        check->setCheckState(CheckStateOf(ReadInteger(section, key, 0)));
    else if (auto* radio = qobject_cast<QRadioButton*>(Comp)) {
        // Checked before the value is read: the check uses the button's state before loading, and
        // throws without changing it.
        if (IsTabStop(radio) && !radio->isChecked()) {
            const QWidget* parent = radio->parentWidget();
            const QWidget* grandParent = parent ? parent->parentWidget() : nullptr;
            throw Exception(QStringLiteral("TabStop should not be true for ") + key +
                            QStringLiteral(" on ") +
                            (grandParent ? grandParent->objectName() : QString()));
        }
        radio->setChecked(ReadBool(section, key, false));
    } else if (auto* spin = qobject_cast<QSpinBox*>(Comp))
        SetSpinValue(spin, ReadInteger(section, key, 0));
    else if (auto* edit = qobject_cast<QLineEdit*>(Comp))
        edit->setText(ReadString(section, key, QString()));
    else if (auto* number = qobject_cast<QDoubleSpinBox*>(Comp))
        number->setValue(ReadFloat(section, key, 0));
    else if (auto* labeled = qobject_cast<TCustomLabeledEdit*>(Comp))
        labeled->SetText(ReadString(section, key, QString()));
    else if (auto* scroll = qobject_cast<QScrollBar*>(Comp))
        scroll->setValue(ReadInteger(section, key, 0));
    else if (auto* pages = qobject_cast<QTabWidget*>(Comp))
        pages->setCurrentIndex(ReadInteger(section, key, 0));
    else if (auto* hotKey = qobject_cast<QKeySequenceEdit*>(Comp)) {
        const int code = ReadInteger(section, key, 0);
        // A stored value outside 0 to 0xFFFF cannot be a shortcut code and raises ERangeError.
        if (code < 0 || code > 0xFFFF)
            throw ERangeError(QStringLiteral("Range check error"));
        hotKey->setKeySequence(SequenceOf(code));
    } else if (auto* filter = qobject_cast<TFilterComboBox*>(Comp)) {
        filter->setCurrentIndex(ReadInteger(section, key, 0));
        if (TFileListBox* list = filter->FileList())
            list->SetMask(filter->Mask());
    } else if (auto* combo = qobject_cast<QComboBox*>(Comp))
        combo->setCurrentIndex(ReadInteger(section, key, 0));
    else if (auto* group = qobject_cast<TRadioGroup*>(Comp))
        group->SetItemIndex(ReadInteger(section, key, 0));
    else if (auto* track = qobject_cast<QSlider*>(Comp))
        track->setValue(ReadInteger(section, key, 0));
    else if (auto* splitter = qobject_cast<QSplitter*>(Comp))
        LoadSplitter(splitter);
    else if (auto* toggle = qobject_cast<TToggleSwitch*>(Comp))
        toggle->SetState(ReadBool(section, key, false) ? tssOn : tssOff);
    else if (auto* tree = qobject_cast<QTreeView*>(Comp))
        SetColumns(tree, ReadString(section, key, QString()));
    else if (auto* folders = qobject_cast<TDirectoryListBox*>(Comp)) {
        const QString folder = ReadString(section, key, QString());
        // A stored folder that no longer exists leaves the list where it is.
        if (FolderExists(folder))
            folders->SetDirectory(folder);
    } else if (auto* colorDialog = qobject_cast<QColorDialog*>(Comp))
        colorDialog->setCurrentColor(
            ShownColor(colorDialog, ReadColor(key, 0), colorDialog->palette()));
    else if (auto* fileDialog = qobject_cast<QFileDialog*>(Comp)) {
        // With no stored value the documents folder is used. Only the folder of the stored name is
        // applied, and only when it exists.
        const QString stored = ReadString(section, key, DocumentsFolder());
        const QString folder = ExtractFolder(stored, true);
        if (FolderExists(folder))
            fileDialog->setDirectory(folder);
    } else if (auto* fontDialog = qobject_cast<QFontDialog*>(Comp)) {
        QFont font = fontDialog->currentFont();
        // Read returns false when no font name is stored, and the dialog then keeps its own font.
        if (Read(key, font))
            fontDialog->setCurrentFont(font);
    } else if (auto* shape = qobject_cast<TShape*>(Comp))
        shape->SetBrushColor(ShownColor(shape, ReadColor(key, 0), shape->palette()));
    else
        return false;
    return true;
}

void TIniFileVcl::WriteForm(TForm* Form) {
    // Placement goes to the section named after the form, the font to this store's section under
    // "FormFont".
    SaveFormPlacement(Form);
    Write(QStringLiteral("FormFont"), Form->Font(), FontColorOf(Form));
    if (Form == TForm::ApplicationMainForm())
        WriteString(Form->Name(), QStringLiteral("LastUsedFolder"), AppData->LastUsedFolder());
}

void TIniFileVcl::ReadForm(TForm* Form) {
    // Only a warning; loading goes on.
    if (Form->Menu() && Form->BorderStyle() == bsDialog)
        MessageBoxPresenter::current().showMessageBox(
            QGuiApplication::applicationDisplayName(),
            Form->Name() +
                QStringLiteral(
                    "\r\nThe main menu will not appear because the form is set to bsDialog!"),
            MessageBoxPresenter::mbOk | MessageBoxPresenter::mbIconWarning);
    LoadFormPlacement(Form);
    QFont font = Form->Font();
    // Read sets this only when a font is stored, and SetFontColor ignores system colours, so the
    // default leaves the palette alone.
    TColor color = clWindowText;
    if (Read(QStringLiteral("FormFont"), font, &color)) {
        Form->SetFont(font);
        SetFontColor(Form, color);
    }
    // LastUsedFolder is kept only for the main form, in the section named after it.
    if (Form == TForm::ApplicationMainForm() && AppData)
        AppData->SetLastUsedFolder(
            ReadString(Form->Name(), QStringLiteral("LastUsedFolder"), QString()));
}

// Only direct widget children are stored, with no recursion into them, unlike Walk; actions are
// not widgets and are not included.
void TIniFileVcl::WriteGroup(const QWidget* WinCtrl) {
    for (QWidget* child : WinCtrl->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (IsSupported(child))
            WriteComp(child);
}

void TIniFileVcl::ReadGroup(const QWidget* WinCtrl) {
    for (QWidget* child : WinCtrl->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (IsSupported(child))
            ReadComp(child);
}

bool TIniFileVcl::Read(const QString& Ident, QFont& Font, TColor* Color) const {
    // No Name key means no font was stored, and Font is left as it was.
    if (!ValueExists(FSection, Ident + QStringLiteral("Name")))
        return false;
    Font.setFamily(ReadString(FSection, Ident + QStringLiteral("Name"), QStringLiteral("Arial")));
    if (Color)
        *Color = ReadInteger(FSection, Ident + QStringLiteral("Color"), 0);
    // Size 0 leaves the font's size unchanged. Example: -13 sets a pixel size of 13.
    const int size = ReadInteger(FSection, Ident + QStringLiteral("Size"), 8);
    // A negative size is a height in pixels.
    if (size > 0)
        Font.setPointSize(size);
    else if (size < 0)
        Font.setPixelSize(-size);
    // The low four bits are the mask that StyleMaskOf writes; higher bits are ignored.
    const int style = ReadInteger(FSection, Ident + QStringLiteral("Style"), 0) & 0xFF;
    Font.setBold(style & 1);
    Font.setItalic(style & 2);
    Font.setUnderline(style & 4);
    Font.setStrikeOut(style & 8);
    return true;
}

void TIniFileVcl::Write(const QString& Ident, const QFont& Font, TColor Color) {
    constexpr int DefaultCharSet = 1;
    // The empty marker lets ValueExists(Ident) find the font, as TIniFileEx does for its own font
    // record.
    WriteString(FSection, Ident, QString());
    WriteString(FSection, Ident + QStringLiteral("Name"), Font.family());
    WriteInteger(FSection, Ident + QStringLiteral("CharSet"), DefaultCharSet);
    // Written as an integer, so a system colour becomes negative; clWindowText is written as
    // -16777208.
    WriteInteger(FSection, Ident + QStringLiteral("Color"), Color);
    WriteInteger(FSection, Ident + QStringLiteral("Size"), FontSizeOf(Font));
    WriteInteger(FSection, Ident + QStringLiteral("Style"), StyleMaskOf(Font));
}

TColor TIniFileVcl::ReadColor(const QString& Ident, TColor Default) const {
    // The default passes through its text form. Example: default 0 becomes "clBlack" and reads
    // back as 0.
    return StringToColor(ReadString(FSection, Ident, ColorToString(Default)));
}

void TIniFileVcl::WriteColor(const QString& Ident, TColor Value) {
    WriteString(FSection, Ident, ColorToString(Value));
}

QString TIniFileVcl::AsString() {
    // Reads the application's INI file, whatever file this object was built for.
    return StringFromFile(TAppData::IniFile());
}

QObject* TIniFileVcl::Owner(const QObject* Comp) {
    // The nearest TForm or TFrame ancestor, not the direct parent. Null when there is none, and
    // OwnerSection then uses FSection.
    for (QObject* ancestor = Comp->parent(); ancestor; ancestor = ancestor->parent())
        if (qobject_cast<TForm*>(ancestor) || qobject_cast<TFrame*>(ancestor))
            return ancestor;
    return nullptr;
}

QString TIniFileVcl::OwnerSection(const QObject* Comp) const {
    const QObject* owner = Owner(Comp);
    return owner ? owner->objectName() : FSection;
}

void TIniFileVcl::SaveFormPlacement(TForm* Form) {
    // Qt keeps the normal bounds while maximised; restoring on screen follows the design.
    const QRect bounds = Form->normalGeometry();
    // The bounds are taken before the state changes, so the stored rectangle is the normal one.
    if (Form->WindowState() == wsMaximized)
        Form->SetWindowState(wsNormal);
    const QString section = Form->Name();
    WriteInteger(section, QStringLiteral("WindowState"), Form->WindowState());
    WriteInteger(section, QStringLiteral("Top"), bounds.y());
    WriteInteger(section, QStringLiteral("Left"), bounds.x());
    WriteInteger(section, QStringLiteral("Width"), bounds.width());
    WriteInteger(section, QStringLiteral("Height"), bounds.height());
}

void TIniFileVcl::LoadFormPlacement(TForm* Form) {
    const TFormBorderStyle style = Form->BorderStyle();
    // These border styles keep their designed size; only their position is restored.
    const bool fixedSize = style == bsNone || style == bsDialog || style == bsToolWindow;
    const QString section = Form->Name();
    const QSize screen = DesktopGeometryProvider::current().primaryScreen();

    // Stored numbers are clamped to what a window can hold before they reach its geometry, where
    // a position near the integer limit would overflow the rectangle's arithmetic.
    const auto stored = [&](const QString& key, int fallback, int lowest) {
        // A missing key uses the fallback, which is also clamped.
        const int value = ValueExists(section, key) ? ReadInteger(section, key, 0) : fallback;
        return std::clamp(value, lowest, QWIDGETSIZE_MAX);
    };
    // Example: a primary screen of 1920 by 1080 and a form of 800 by 600, with no stored position,
    // give top 240 and left 560.
    Form->SetTop(
        stored(QStringLiteral("Top"), (screen.height() - Form->Height()) / 2, -QWIDGETSIZE_MAX));
    Form->SetLeft(
        stored(QStringLiteral("Left"), (screen.width() - Form->Width()) / 2, -QWIDGETSIZE_MAX));
    if (!fixedSize) {
        Form->SetWidth(stored(QStringLiteral("Width"), Form->Width(), 0));
        Form->SetHeight(stored(QStringLiteral("Height"), Form->Height(), 0));
    }

    // Thrown after the position is set but before the window state is restored.
    if (ShowPositionWarn && Form->Position() != poDesigned)
        throw Exception(QStringLiteral("Position is not 'poDesigned' for form ") + section + u'!');

    const QString state = QStringLiteral("WindowState");
    if (ValueExists(section, state)) {
        const int value = ReadInteger(section, state, 0);
        // Any stored value other than minimised or maximised restores a normal window.
        Form->SetWindowState(value == wsMinimized   ? wsMinimized
                             : value == wsMaximized ? wsMaximized
                                                    : wsNormal);
    }
}

void TIniFileVcl::SaveSplitter(const QSplitter* Splitter) {
    // Without a second pane there is no handle to place.
    if (Splitter->count() < 2)
        return;
    // Only the first pane's size is stored.
    WriteInteger(OwnerSection(Splitter), Splitter->objectName(), Splitter->sizes().value(0));
}

void TIniFileVcl::LoadSplitter(QSplitter* Splitter) {
    if (Splitter->count() < 2)
        return;
    // Example: sizes 200, 300 and 100 with 350 stored become 350, 150 and 100. A stored 600 gives
    // 600 and 0, and the third pane keeps 100.
    const int position = qMax(0, ReadInteger(OwnerSection(Splitter), Splitter->objectName(), 0));
    QList<int> sizes = Splitter->sizes();
    // The second pane takes what the first gives or leaves, so that the later panes keep theirs.
    int pair = sizes[0] + sizes[1];
    if (pair <= 0)
        pair = qMax(0, SplitterExtent(Splitter) - Splitter->handleWidth());
    sizes[0] = position;
    sizes[1] = qMax(0, pair - position);
    // QSplitter::setSizes may still scale the sizes to the space the splitter really has.
    Splitter->setSizes(sizes);
}
