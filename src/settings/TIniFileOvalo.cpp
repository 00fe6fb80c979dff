#include "TIniFileOvalo.h"

#include "Exception.h"
#include "TFloatSpinEdit.h"
#include "TOvaloFileList.h"
#include "TOvaloPathEdit.h"
#include "TOvaloSpinEditSplit.h"
#include "TRichLogTrckbr.h"

#include <QFileInfo>
#include <QSlider>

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

void WriteFloatSpinEdit(TIniFile& Ini, const QObject* Comp, const QString& Section,
                        const QString& Key) {
    Ini.WriteFloat(Section, Key, qobject_cast<const TFloatSpinEdit*>(Comp)->Value());
}

void ReadFloatSpinEdit(const TIniFile& Ini, QObject* Comp, const QString& Section,
                       const QString& Key) {
    // Through SetValue: the stored number is clamped, and OnChange fires when it changed.
    qobject_cast<TFloatSpinEdit*>(Comp)->SetValue(Ini.ReadFloat(Section, Key, 0.0));
}

void WriteFileList(TIniFile& Ini, const QObject* Comp, const QString& Section, const QString& Key) {
    Ini.WriteString(Section, Key, qobject_cast<const TOvaloFileList*>(Comp)->FileName());
}

void ReadFileList(const TIniFile& Ini, QObject* Comp, const QString& Section, const QString& Key) {
    // The list keeps its folder: the file is selected only when the folder shown lists it.
    const QString stored = Ini.ReadString(Section, Key, QString());
    if (QFileInfo(stored).isFile())
        qobject_cast<TOvaloFileList*>(Comp)->SelectItem(stored);
}

void WriteRichLogTrackBar(TIniFile& Ini, const QObject* Comp, const QString& Section,
                          const QString& Key) {
    Ini.WriteInteger(Section, Key, qobject_cast<const TRichLogTrckbr*>(Comp)->TrackBar()->value());
}

void ReadRichLogTrackBar(const TIniFile& Ini, QObject* Comp, const QString& Section,
                         const QString& Key) {
    // A moved slider takes its log and label along, as a user's move does.
    qobject_cast<TRichLogTrckbr*>(Comp)->TrackBar()->setValue(Ini.ReadInteger(Section, Key, 0));
}

// The log view's verbosity panel sits in a library built on this one, so the store knows it by
// its class name and reaches its level through its property.
bool IsLogVisTrackBar(const QObject* Comp) {
    return Comp->inherits("TLogVisTrckbr");
}

void WriteLogVisTrackBar(TIniFile& Ini, const QObject* Comp, const QString& Section,
                         const QString& Key) {
    Ini.WriteInteger(Section, Key, Comp->property("VerbosityAsInt").toInt());
}

void ReadLogVisTrackBar(const TIniFile& Ini, QObject* Comp, const QString& Section,
                        const QString& Key) {
    // The slider moves, and its grid and label follow, as after a user's move.
    Comp->setProperty("VerbosityAsInt", Ini.ReadInteger(Section, Key, 0));
}

// The library's kinds. The kinds are unrelated classes, so their order does not decide which
// entry applies.
constexpr std::array<OvaloKind, 6> Kinds{{
    {&Is<TOvaloPathEdit>, &WritePathEdit, &ReadPathEdit},
    {&Is<TOvaloSpinEditSplit>, &WriteSpinEditSplit, &ReadSpinEditSplit},
    {&Is<TFloatSpinEdit>, &WriteFloatSpinEdit, &ReadFloatSpinEdit},
    {&Is<TOvaloFileList>, &WriteFileList, &ReadFileList},
    {&Is<TRichLogTrckbr>, &WriteRichLogTrackBar, &ReadRichLogTrackBar},
    {&IsLogVisTrackBar, &WriteLogVisTrackBar, &ReadLogVisTrackBar},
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
