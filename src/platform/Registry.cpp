/*
 * Each call builds its own TRegistry with the access and root key it needs, so no registry state
 * is shared between calls.
 */
#include "Registry.h"

bool RegWriteString(TRootKey RootKey, const QString& Key, const QString& Name, const QString& Value,
                    bool LazyWrite) {
    TRegistry registry(TRegistry::Access::Write);
    registry.SetRootKey(RootKey);
    registry.SetLazyWrite(LazyWrite);
    // True creates a missing key, and failure returns before any value is written.
    if (!registry.OpenKey(Key, true))
        return false;
    registry.WriteString(Name, Value);
    registry.CloseKey();
    return true;
}

QString RegReadString(TRootKey RootKey, const QString& Key, const QString& Name,
                      const QString& Default) {
    TRegistry registry(TRegistry::Access::Read);
    registry.SetRootKey(RootKey);
    // ValueExists keeps ReadString away from a missing value.
    if (registry.OpenKey(Key, false) && registry.ValueExists(Name))
        return registry.ReadString(Name);
    return Default;
}
