#pragma once

#include <QList>
#include <QtGlobal>

// The disk space that deleting the folder Folder (an open descriptor) would free: the blocks of
// its folders, and of each file none of whose names lies outside it. A file hard-linked into
// other backups frees nothing; on a disk that clones (btrfs, XFS), only the extents of a file
// that no other file shares count. -1 when the folder cannot be read.
qint64 HeldOnlyHere(int Folder);

// The same for several folders of one disk deleted together: a file whose names all lie inside
// them counts, once. On a disk that clones, extents shared only among them are not told apart
// from those shared with files elsewhere, so the figure may fall short there.
qint64 HeldOnlyHere(const QList<int>& Folders);
