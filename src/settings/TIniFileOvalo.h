#pragma once

#include "TIniFileVcl.h"

class QObject;

// The form and control state store, extended with the library's own controls: a path edit keeps
// its Path (string) and a split spin edit its Value (integer), each under the control's name in
// the section of its owner. The library's plain spin edits (TOvaloSpinEdit, TOvaloSpinEditD) are
// spin boxes and already stored by the inherited spin-edit rule through their Value property.
//
// The kinds live in one table in the source file; further kinds of the library join it there.
class TIniFileOvalo : public TIniFileVcl {
public:
    using TIniFileVcl::TIniFileVcl;

    // True when the inherited store supports the component or it is one of this class's kinds.
    bool IsSupported(const QObject* WinCtrl) const override;
    // The inherited operation first; when it declined, this class's kind writes the component
    // and the result stays false. A component of no known kind raises Exception
    // "Unsupported control: <class name>, <name>".
    bool WriteComp(QObject* Comp) override;
    // The inherited operation first; when it declined (a value is stored for a kind it does not
    // read), this class's kind reads the component and the result stays false. A component of
    // no known kind raises as WriteComp does.
    bool ReadComp(QObject* Comp) override;
};
