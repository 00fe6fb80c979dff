#pragma once

#include <QString>
#include <QtGlobal>

// How much a tree copy has to do: the regular files under a folder (each name counts) and their
// bytes (a file with several names counts once).
struct TreeSize {
    qint64 files = 0;
    qint64 bytes = 0;
};

// Counts by one walk of the folder's entries, reading no file contents and following no links
// below Folder. Entries that cannot be read are left out: the copy reports them.
TreeSize MeasureTree(const QString& Folder);
