#include "TIniFileOvalo.h"

#include "Exception.h"
#include "TOvaloPathEdit.h"
#include "TOvaloSpinEditSplit.h"

#include <QObject>

#include <array>

namespace {

// One kind of control this store adds: how to recognise it, and how to write and read its value
// under Key in Section.
struct OvaloKind {
    bool (*Matches)(const QObject* Comp);
    void (*Write)(TIniFile& Ini, const QObject* Comp, const QString& Section, const QString& Key);
    void (*Read)(const TIniFile& Ini, QObject* Comp, const QString& Section, const QString& Key);
};

template <typename T> bool Is(const QObject* Comp) {
    return qobject_cast<const T*>(Comp) != nullptr;
}

void WritePathEdit(TIniFile& Ini, const QObject* Comp, const QString& Section, const QString& Key) {
    Ini.WriteString(Section, Key, qobject_cast<const TOvaloPathEdit*>(Comp)->Path());
}

void ReadPathEdit(const TIniFile& Ini, QObject* Comp, const QString& Section, const QString& Key) {
    auto* edit = qobject_cast<TOvaloPathEdit*>(Comp);
    edit->setPath(Ini.ReadString(Section, Key, edit->Path()));
}

void WriteSpinEditSplit(TIniFile& Ini, const QObject* Comp, const QString& Section,
                        const QString& Key) {
    Ini.WriteInteger(Section, Key, qobject_cast<const TOvaloSpinEditSplit*>(Comp)->Value());
}

void ReadSpinEditSplit(const TIniFile& Ini, QObject* Comp, const QString& Section,
                       const QString& Key) {
    // A stored text that is no integer reads as 0; writing Value clamps into the spin's range.
    qobject_cast<TOvaloSpinEditSplit*>(Comp)->SetValue(Ini.ReadInteger(Section, Key, 0));
}

// The library's kinds. The kinds are unrelated classes, so their order does not decide which
// entry applies.
// Further kinds (the float spin edit, the file list box's reading, the rich log's track bar)
// are added here, one entry each.
constexpr std::array<OvaloKind, 2> Kinds{{
    {&Is<TOvaloPathEdit>, &WritePathEdit, &ReadPathEdit},
    {&Is<TOvaloSpinEditSplit>, &WriteSpinEditSplit, &ReadSpinEditSplit},
}};

const OvaloKind& KindOf(const QObject* Comp) {
    for (const OvaloKind& kind : Kinds)
        if (kind.Matches(Comp))
            return kind;
    throw Exception(QStringLiteral("Unsupported control: ") +
                    QString::fromLatin1(Comp->metaObject()->className()) + QStringLiteral(", ") +
                    Comp->objectName());
}

} // namespace

bool TIniFileOvalo::IsSupported(const QObject* WinCtrl) const {
    if (TIniFileVcl::IsSupported(WinCtrl))
        return true;
    for (const OvaloKind& kind : Kinds)
        if (kind.Matches(WinCtrl))
            return true;
    return false;
}

bool TIniFileOvalo::WriteComp(QObject* Comp) {
    if (TIniFileVcl::WriteComp(Comp))
        return true;
    KindOf(Comp).Write(*this, Comp, OwnerSection(Comp), Comp->objectName());
    return false;
}

bool TIniFileOvalo::ReadComp(QObject* Comp) {
    if (TIniFileVcl::ReadComp(Comp))
        return true;
    const QString section = OwnerSection(Comp);
    const QString key = Comp->objectName();
    if (!ValueExists(section, key))
        return false;
    KindOf(Comp).Read(*this, Comp, section, key);
    return false;
}
