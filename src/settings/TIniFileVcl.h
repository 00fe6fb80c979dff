#pragma once

#include "ColorText.h"
#include "TFormLoading.h"
#include "TIniFileEx.h"

#include <QFont>
#include <QString>

class QObject;
class QSplitter;
class QWidget;
class TForm;

// Saves a form's placement and font and the one user-changed value of each supported control on
// it, and puts them back. A control's value lives in the section named after its owner (the
// nearest enclosing form or TFrame) under the control's objectName; forms, frames and controls
// must therefore be named.
//
// The component walk of SaveForm and LoadForm visits the form's descendants in creation order,
// depth first. It never enters another TForm, a supported control other than a tab widget or a
// splitter (whose pages hold components), a control marked composite (CompositeControl.h), nor
// the private parts of Qt's compound widgets (spin boxes, combo boxes, line edits, key sequence
// edits, dialogs, scroll areas other than a QScrollArea's content, a menu's own action).
//
// Descendants add kinds through IsSupported, WriteComp and ReadComp: an override answers or
// handles its own kinds after the inherited operation declined.
class TIniFileVcl : public TIniFileEx {
public:
    // The file is ForcedName when given, else the application's INI file.
    explicit TIniFileVcl(const QString& SectionName, const QString& ForcedName = QString());

    // When true, loading a form whose Position is not poDesigned raises (after its bounds were
    // applied), so that a form placed by the program is noticed during development.
    bool ShowPositionWarn = true;

    // flNone and flPositionOnly handle the form itself; flFull adds its components. SaveForm
    // saves the file once at the end (see TIniFileBatch), not once per value.
    void SaveForm(TForm* Form, TFormLoading Loading);
    void LoadForm(TForm* Form, TFormLoading Loading);

    virtual bool IsSupported(const QObject* WinCtrl) const;
    // True when the component was of a kind this class writes (a form included).
    virtual bool WriteComp(QObject* Comp);
    // False only when a value is stored for a component of a kind this class does not read.
    virtual bool ReadComp(QObject* Comp);

    // The supported direct child widgets of WinCtrl, without recursion.
    void WriteGroup(const QWidget* WinCtrl);
    void ReadGroup(const QWidget* WinCtrl);

    using TIniFileEx::Read;
    using TIniFileEx::Write;
    // Keys Ident (empty marker), Ident+"Name", "CharSet", "Color", "Size" and "Style" (the style
    // bit mask: bold 1, italic 2, underline 4, strike-out 8) in section FSection. Qt fonts have
    // no character set: 1 (the default set) is written and the stored one is ignored. A QFont
    // has no colour either: the caller passes and takes it. False, and Font unchanged, when
    // Ident+"Name" is not stored.
    bool Read(const QString& Ident, QFont& Font, TColor* Color = nullptr) const;
    void Write(const QString& Ident, const QFont& Font, TColor Color = clWindowText);

    // The colour text of ColorText.h, in section FSection. Text that is no colour raises
    // EConvertError.
    TColor ReadColor(const QString& Ident, TColor Default) const;
    void WriteColor(const QString& Ident, TColor Value);

    // The whole text of the application's INI file.
    static QString AsString();

    // The nearest ancestor of Comp that is a TForm or a TFrame; nullptr when there is none.
    static QObject* Owner(const QObject* Comp);

protected:
    // The section of a component's value: its owner's name, or FSection for a component
    // without an owner.
    QString OwnerSection(const QObject* Comp) const;

    void SaveFormPlacement(TForm* Form);
    void LoadFormPlacement(TForm* Form);
    // The position of the first handle (the extent of the first pane), under the splitter's name.
    void SaveSplitter(const QSplitter* Splitter);
    void LoadSplitter(QSplitter* Splitter);

private:
    void WriteForm(TForm* Form);
    void ReadForm(TForm* Form);
    void Walk(QObject* Parent, bool Saving);
    void Visit(QObject* Comp, bool Saving);
};
