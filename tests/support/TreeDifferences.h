#pragma once

#include <QByteArray>
#include <QSet>
#include <QStringList>

// Every difference between the tree From and its copy To, as "relative path: what": type,
// modification time, mode, owner, link count (so hard links inside the tree must stay hard
// links), extended attributes, link targets, file contents and folder entries. Items whose
// relative path is in Skipped are left out on both sides. With SharedFiles, a file of To may have
// more names than its original, outside To (a backup that shares files with older ones); the
// names of one file inside the tree must still be the names of one file.
QStringList TreeDifferences(const QString& From, const QString& To,
                            const QSet<QByteArray>& Skipped = {}, bool SharedFiles = false);

// The entry names of a folder, without "." and "..", or {"<unreadable>"}.
QSet<QByteArray> FolderNames(const QByteArray& Folder);
