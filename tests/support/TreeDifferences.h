#pragma once

#include <QByteArray>
#include <QSet>
#include <QStringList>

// Every difference between the tree From and its copy To, as "relative path: what": type,
// modification time, mode, owner, link count (so hard links inside the tree must stay hard
// links), extended attributes, link targets, file contents and folder entries. Items whose
// relative path is in Skipped are left out on both sides.
QStringList TreeDifferences(const QString& From, const QString& To,
                            const QSet<QByteArray>& Skipped = {});

// The entry names of a folder, without "." and "..", or {"<unreadable>"}.
QSet<QByteArray> FolderNames(const QByteArray& Folder);
