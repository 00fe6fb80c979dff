#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Folder enumeration. Entries come in the order the file system gives them (nothing is sorted),
// hidden entries included. A folder that cannot be enumerated raises Exception naming the folder
// and the system's reason.
class TDirectory {
public:
    TDirectory() = delete;

    // The files directly inside Folder whose bare names the filter accepts, each as Folder joined
    // with the name by one '/'. A link counts by what it points to: a link to a regular file is
    // a file, a dangling link is not. FIFOs, sockets and devices are never files here.
    static QStringList GetFiles(const QString& Folder,
                                const std::function<bool(const QString& Name)>& Filter);

    // Every folder below Folder at any depth, depth first, each one before its own sub-folders,
    // without a trailing '/'. Links to folders are neither listed nor entered, so a link cycle
    // cannot make the walk endless.
    static QStringList GetDirectories(const QString& Folder);
};
