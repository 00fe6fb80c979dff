#pragma once

// What the libFuzzer targets share: a broken property ends the run with a message, and the files
// a target works on live in one temporary folder, on tmpfs when there is one so that the many
// writes of a run do not reach a disk.

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

[[noreturn]] inline void Fail(const char* what) {
    std::fprintf(stderr, "broken property: %s\n", what);
    std::abort();
}

inline void Check(bool holds, const char* what) {
    if (!holds)
        Fail(what);
}

// One folder for the whole run, named after the target.
inline const QTemporaryDir& FuzzFolder(const QString& Target) {
    static const QString base = QFileInfo(QStringLiteral("/dev/shm")).isDir()
                                    ? QStringLiteral("/dev/shm")
                                    : QDir::tempPath();
    static QTemporaryDir folder(base + u'/' + Target + QStringLiteral("-XXXXXX"));
    if (!folder.isValid())
        Fail("no temporary folder");
    return folder;
}
