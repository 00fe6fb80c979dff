#pragma once

#include <QString>

// The registry hives the library uses. Only the current user's exists here: the store is a
// per-user file.
enum class TRootKey { HKEY_CURRENT_USER };

// The current user's registry, kept in one per-user file, TRegistry::StoreFile(). Keys are paths
// of names joined by backslashes ("Software\OvaloDesign\Pelliwick"); each key holds named string
// values. Key and value names are matched without regard to case, as the registry does, and keep
// the spelling of their first write.
//
// A key given with a leading backslash, or while no key is open, is taken from the root; any other
// from the open key. Reading never creates anything. Every write reaches the file at once and
// replaces it atomically under a lock file, so that several programs sharing the store never lose
// each other's values and a crash never leaves a half-written file.
//
// An unreadable or damaged store opens no key: reads give nothing, and nothing is written over it.
class TRegistry {
public:
    enum class Access { Read, Write, All };

    explicit TRegistry(Access access = Access::All);
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;
    ~TRegistry() = default;

    // $XDG_CONFIG_HOME/pelliwick-registry.json (normally ~/.config).
    static QString StoreFile();

    TRootKey RootKey() const { return FRootKey; }
    void SetRootKey(TRootKey Value);
    // Every write is flushed at once here, so lazy writing changes nothing; kept for callers that
    // set it.
    bool LazyWrite() const { return FLazyWrite; }
    void SetLazyWrite(bool Value) { FLazyWrite = Value; }

    // Opens Key, creating it (and its parents) when CanCreate and the access allows writing.
    // False when the key is missing and not created, or the store cannot be read or written.
    bool OpenKey(const QString& Key, bool CanCreate);
    bool OpenKeyReadOnly(const QString& Key);
    void CloseKey();
    bool HasCurrentKey() const { return FKeyOpen; }
    // The open key's path from the root, without a leading backslash.
    const QString& CurrentPath() const { return FCurrentPath; }

    // Whether the key exists, as a stored key or as the parent of one; it is not opened.
    bool KeyExists(const QString& Key) const;
    // About the open key; false, or empty, while none is open.
    bool ValueExists(const QString& Name) const;
    QString ReadString(const QString& Name) const;
    // Raises ERegistryException when no key is open, the access is read-only, or the store
    // cannot be written.
    void WriteString(const QString& Name, const QString& Value);

private:
    QString ResolveKey(const QString& Key) const;

    Access FAccess;
    TRootKey FRootKey = TRootKey::HKEY_CURRENT_USER;
    bool FLazyWrite = true;
    bool FKeyOpen = false;
    bool FReadOnly = false;
    QString FCurrentPath;
};
