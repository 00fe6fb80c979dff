/*
 * Keeps a registry-like tree of string values in one JSON file: hive names map to objects whose
 * members are key paths, each mapping value names to strings. Reads load the whole file afresh
 * with no lock. Writes go through UpdateHive, which takes a lock file, reloads, applies a change
 * and saves through QSaveFile, so each write starts from what is on disk. TRegistry only remembers
 * the open key's path and access, so every call sees changes made by other programs.
 */
#include "TRegistry.h"

#include "ERegistryException.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>

#include <functional>
#include <optional>

namespace {

const QString keyDelimiter = QStringLiteral("\\");

QString HiveName(TRootKey root) {
    switch (root) {
    case TRootKey::HKEY_CURRENT_USER:
        return QStringLiteral("HKEY_CURRENT_USER");
    }
    return QString();
}

// Empty parts ("A\\B", a trailing backslash) name the same key as the plain path.
QString NormalizedKey(const QString& Key) {
    // Example: "\\A\\\\B\\" splits into "A" and "B" and gives "A\\B".
    return Key.split(keyDelimiter, Qt::SkipEmptyParts).join(keyDelimiter);
}

// The stored spelling of a name matched without regard to case; a null text when absent.
QString StoredName(const QJsonObject& object, const QString& name) {
    // Linear scan, because QJsonObject keys are matched with case; the first matching member wins.
    for (auto it = object.constBegin(); it != object.constEnd(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.key();
    return QString();
}

// Only hive objects holding key objects holding string values are accepted, so later toObject and
// toString calls never meet another type.
bool WellFormed(const QJsonObject& store) {
    for (const QJsonValue& hive : store) {
        if (!hive.isObject())
            return false;
        for (const QJsonValue& key : hive.toObject()) {
            if (!key.isObject())
                return false;
            for (const QJsonValue& value : key.toObject())
                if (!value.isString())
                    return false;
        }
    }
    return true;
}

// A missing or empty file is an empty store; anything unreadable is no store at all, so that
// nothing is ever written over a file the user may still want to repair.
std::optional<QJsonObject> LoadStore(const QString& fileName) {
    if (!QFileInfo::exists(fileName))
        return QJsonObject();
    QFile file(fileName);
    // A file that exists but cannot be opened or read is not taken as empty; it would otherwise be
    // overwritten.
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    // Blanks only count as empty, so a file holding just a newline still opens.
    if (data.trimmed().isEmpty())
        return QJsonObject();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject() ||
        !WellFormed(document.object()))
        return std::nullopt;
    return document.object();
}

bool SaveStore(const QString& fileName, const QJsonObject& store) {
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray data = QJsonDocument(store).toJson(QJsonDocument::Indented);
    // On a short write no commit happens; QSaveFile then drops its temporary file and the old
    // store stays.
    if (file.write(data) != data.size())
        return false;
    return file.commit();
}

// The values of a key; empty for a key that exists only as the parent of others. A null name
// must not reach QJsonObject::value, which would take it for the empty (default) name.
QJsonObject KeyValues(const QJsonObject& hive, const QString& path) {
    const QString stored = StoredName(hive, path);
    return stored.isNull() ? QJsonObject() : hive.value(stored).toObject();
}

// A key exists when it is stored itself or is a prefix of a stored path. Example: with only
// "Software\\X\\Y" stored, "software\\x" exists through the "software\\x\\" prefix, while
// "Software\\Xa" does not. The empty path is the root.
bool KeyExistsInHive(const QJsonObject& hive, const QString& path) {
    if (path.isEmpty())
        return true;
    const QString parentOf = path + keyDelimiter;
    for (auto it = hive.constBegin(); it != hive.constEnd(); ++it)
        if (it.key().compare(path, Qt::CaseInsensitive) == 0 ||
            it.key().startsWith(parentOf, Qt::CaseInsensitive))
            return true;
    return false;
}

// Reads, changes and replaces the store while holding its lock, so that a write of another
// program between our read and our write is not lost.
bool UpdateHive(TRootKey root, const std::function<void(QJsonObject&)>& change) {
    const QString fileName = TRegistry::StoreFile();
    // The lock file lives beside the store, so its folder must exist first.
    if (!QDir().mkpath(QFileInfo(fileName).absolutePath()))
        return false;
    QLockFile lock(fileName + QStringLiteral(".lock"));
    constexpr int lockTimeoutMs = 5000;
    // Waits up to five seconds for another writer; QLockFile releases the lock when it goes out of
    // scope.
    if (!lock.tryLock(lockTimeoutMs))
        return false;
    std::optional<QJsonObject> store = LoadStore(fileName);
    if (!store)
        return false;
    const QString hiveName = HiveName(root);
    QJsonObject hive = store->value(hiveName).toObject();
    change(hive);
    store->insert(hiveName, hive);
    return SaveStore(fileName, *store);
}

std::optional<QJsonObject> LoadHive(TRootKey root) {
    const std::optional<QJsonObject> store = LoadStore(TRegistry::StoreFile());
    if (!store)
        return std::nullopt;
    // A missing hive gives an empty object, so reading an unused store finds nothing.
    return store->value(HiveName(root)).toObject();
}

} // namespace

TRegistry::TRegistry(Access access) : FAccess(access) {}

QString TRegistry::StoreFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/pelliwick-registry.json");
}

void TRegistry::SetRootKey(TRootKey Value) {
    // An open path belongs to the old hive, so it is dropped.
    CloseKey();
    FRootKey = Value;
}

// Example: with "Software\\A" open, "B" gives "Software\\A\\B" and "\\B" gives "B".
QString TRegistry::ResolveKey(const QString& Key) const {
    if (Key.startsWith(keyDelimiter) || !FKeyOpen)
        return NormalizedKey(Key);
    return NormalizedKey(FCurrentPath + keyDelimiter + Key);
}

bool TRegistry::OpenKey(const QString& Key, bool CanCreate) {
    const QString path = ResolveKey(Key);
    const std::optional<QJsonObject> hive = LoadHive(FRootKey);
    if (!hive)
        return false;
    if (!KeyExistsInHive(*hive, path)) {
        // Read access never creates, even when CanCreate asks for it.
        if (!CanCreate || FAccess == Access::Read)
            return false;
        const bool created = UpdateHive(FRootKey, [&path](QJsonObject& current) {
            // Checked again under the lock: another program may have created the key since the
            // unlocked read. Only the full path is stored; its parents exist through the prefix
            // rule.
            if (!KeyExistsInHive(current, path))
                current.insert(path, QJsonObject());
        });
        if (!created)
            return false;
    }
    FKeyOpen = true;
    // OpenKeyReadOnly overrides this after a successful open.
    FReadOnly = FAccess == Access::Read;
    FCurrentPath = path;
    return true;
}

bool TRegistry::OpenKeyReadOnly(const QString& Key) {
    if (!OpenKey(Key, false))
        return false;
    FReadOnly = true;
    return true;
}

void TRegistry::CloseKey() {
    FKeyOpen = false;
    FReadOnly = false;
    FCurrentPath.clear();
}

bool TRegistry::KeyExists(const QString& Key) const {
    const std::optional<QJsonObject> hive = LoadHive(FRootKey);
    return hive && KeyExistsInHive(*hive, ResolveKey(Key));
}

bool TRegistry::ValueExists(const QString& Name) const {
    if (!FKeyOpen)
        return false;
    const std::optional<QJsonObject> hive = LoadHive(FRootKey);
    if (!hive)
        return false;
    // A key that exists only as a parent has no values, so this gives false.
    return !StoredName(KeyValues(*hive, FCurrentPath), Name).isNull();
}

QString TRegistry::ReadString(const QString& Name) const {
    if (!FKeyOpen)
        return QString();
    const std::optional<QJsonObject> hive = LoadHive(FRootKey);
    if (!hive)
        return QString();
    const QJsonObject key = KeyValues(*hive, FCurrentPath);
    const QString stored = StoredName(key, Name);
    return stored.isNull() ? QString() : key.value(stored).toString();
}

void TRegistry::WriteString(const QString& Name, const QString& Value) {
    const QString failure = QStringLiteral("Failed to set data for '") + Name + u'\'';
    if (!FKeyOpen || FReadOnly)
        throw ERegistryException(failure);
    const QString path = FCurrentPath;
    // The path is copied so the lambda needs no access to this object.
    const bool written = UpdateHive(FRootKey, [&path, &Name, &Value](QJsonObject& hive) {
        // Reuses the stored spelling of key and value names, so a write in another case replaces
        // the value instead of adding a second one; new names keep the caller's spelling.
        QString keyName = StoredName(hive, path);
        if (keyName.isNull())
            keyName = path;
        QJsonObject key = KeyValues(hive, keyName);
        QString valueName = StoredName(key, Name);
        if (valueName.isNull())
            valueName = Name;
        key.insert(valueName, Value);
        hive.insert(keyName, key);
    });
    if (!written)
        throw ERegistryException(failure);
}
