/*
 * Keeps owner, group and extended attributes on copies through open descriptors. Each function
 * returns one message for each thing not kept, and an empty list when everything was kept.
 * Attribute names and values are read through ReadGrowing, which asks for the size, then for the
 * data, and asks again should the data grow. KeepingMetadata bundles the owner and attribute copy
 * into the hook a file copy calls with the original, its status and the copy.
 */
#include "FileMetadata.h"

#include "FileCopy.h"

#include <QByteArray>
#include <QList>
#include <QMap>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

bool OwnerDiffers(const struct stat& Own, const struct stat& Wanted) {
    return Own.st_uid != Wanted.st_uid || Own.st_gid != Wanted.st_gid;
}

QString OwnerNotKept(int Error) {
    return QStringLiteral("Cannot keep the owner: ") + SystemErrorText(Error);
}

// ENOTSUP means the file system keeps no attributes and ENODATA that the attribute is absent; both
// mean nothing to copy rather than a failure.
bool NoAttributes(int Error) {
    return Error == ENOTSUP || Error == ENODATA;
}

// Read(buffer, size) in the way of the attribute calls: asked first for the size, then for the
// data, and again should the data grow in between.
template <typename ReadFunction> bool ReadGrowing(ReadFunction Read, QByteArray& Data, int& Error) {
    for (;;) {
        const ssize_t size = Read(nullptr, 0);
        if (size < 0) {
            Error = errno;
            return false;
        }
        Data.resize(size);
        if (size == 0)
            return true;
        const ssize_t got = Read(Data.data(), size_t(Data.size()));
        if (got >= 0) {
            Data.resize(got);
            return true;
        }
        // ERANGE means the data outgrew the size just read, say 40 bytes became 60, so the size is
        // asked for again.
        if (errno != ERANGE) {
            Error = errno;
            return false;
        }
    }
}

// The attribute names of From, each ending in a zero byte.
bool ListAttributes(int From, QByteArray& Names, int& Error) {
    return ReadGrowing([From](char* Buffer, size_t Size) { return flistxattr(From, Buffer, Size); },
                       Names, Error);
}

bool ReadAttribute(int From, const char* Name, QByteArray& Value, int& Error) {
    return ReadGrowing(
        [From, Name](char* Buffer, size_t Size) { return fgetxattr(From, Name, Buffer, Size); },
        Value, Error);
}

// The names of a list of zero-terminated names.
QList<const char*> NameList(const QByteArray& Names) {
    QList<const char*> list;
    // Each step skips a name and its zero byte, so after user.a the next name starts 7 bytes on.
    // The pointers lead into Names and last only as long as it does.
    for (qsizetype at = 0; at < Names.size(); at += qsizetype(qstrlen(Names.constData() + at)) + 1)
        list << Names.constData() + at;
    return list;
}

QString AttributeNotKept(const char* Name, int Error) {
    return QStringLiteral("Cannot keep the extended attribute %1: %2")
        .arg(QString::fromUtf8(Name), SystemErrorText(Error));
}

QStringList RemoveAttributesNotIn(const QByteArray& Wanted, int To) {
    QByteArray present;
    int error = 0;
    // Should To's own list be unreadable, nothing is removed and nothing reported.
    if (!ListAttributes(To, present, error))
        return {};
    const QList<const char*> wanted = NameList(Wanted);
    QStringList notRemoved;
    for (const char* name : NameList(present)) {
        const bool keep = std::any_of(wanted.cbegin(), wanted.cend(), [name](const char* other) {
            return qstrcmp(name, other) == 0;
        });
        if (!keep && fremovexattr(To, name) != 0 && errno != ENODATA)
            notRemoved << QStringLiteral("Cannot remove the extended attribute %1, which the "
                                         "original no longer has: %2")
                              .arg(QString::fromUtf8(name), SystemErrorText(errno));
    }
    return notRemoved;
}

} // namespace

QStringList KeepOwner(int To, const struct stat& Status) {
    struct stat own {};
    if (fstat(To, &own) != 0)
        return {OwnerNotKept(errno)};
    // fchown is tried only when owner or group differ, so an unprivileged copy that is already the
    // user's own reports nothing.
    if (!OwnerDiffers(own, Status) || fchown(To, Status.st_uid, Status.st_gid) == 0)
        return {};
    return {OwnerNotKept(errno)};
}

QStringList KeepLinkOwner(int Folder, const char* Name, const struct stat& Status) {
    struct stat own {};
    // The link itself is examined and changed, not what it points to.
    if (fstatat(Folder, Name, &own, AT_SYMLINK_NOFOLLOW) != 0)
        return {OwnerNotKept(errno)};
    if (!OwnerDiffers(own, Status) ||
        fchownat(Folder, Name, Status.st_uid, Status.st_gid, AT_SYMLINK_NOFOLLOW) == 0)
        return {};
    return {OwnerNotKept(errno)};
}

QStringList CopyExtendedAttributes(int From, int To, bool RemoveOthers) {
    QByteArray names;
    int error = 0;
    if (!ListAttributes(From, names, error)) {
        if (!NoAttributes(error))
            return {QStringLiteral("Cannot read the extended attributes: ") +
                    SystemErrorText(error)};
        // No attribute support on From counts as no attributes; with RemoveOthers, every attribute
        // To has is then removed.
        names.clear();
    }
    QStringList notKept;
    if (RemoveOthers)
        notKept << RemoveAttributesNotIn(names, To);
    QByteArray value;
    for (const char* name : NameList(names)) {
        if (!ReadAttribute(From, name, value, error)) {
            // Removed since it was listed: nothing left to keep.
            if (error != ENODATA)
                notKept << AttributeNotKept(name, error);
            continue;
        }
        // Flags 0 create the attribute or replace its value.
        if (fsetxattr(To, name, value.constData(), size_t(value.size()), 0) != 0)
            notKept << AttributeNotKept(name, errno);
    }
    return notKept;
}

bool SameExtendedAttributes(int A, int B) {
    QMap<QByteArray, QByteArray> attributes[2];
    const int items[2] = {A, B};
    // Both attribute sets go into maps by name, so the order the system lists them in does not
    // matter; any read failure other than missing support counts as different.
    for (int i = 0; i < 2; ++i) {
        QByteArray names;
        int error = 0;
        if (!ListAttributes(items[i], names, error) && !NoAttributes(error))
            return false;
        for (const char* name : NameList(names)) {
            QByteArray value;
            if (!ReadAttribute(items[i], name, value, error))
                return false;
            attributes[i].insert(QByteArray(name), value);
        }
    }
    return attributes[0] == attributes[1];
}

FileCopyHooks KeepingMetadata() {
    FileCopyHooks hooks;
    hooks.keepMetadata = [](int In, const struct stat& InStat, int Out) {
        // The original's attributes are added to the copy without removing any it already has.
        return KeepOwner(Out, InStat) + CopyExtendedAttributes(In, Out);
    };
    return hooks;
}
