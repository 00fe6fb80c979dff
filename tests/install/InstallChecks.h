#pragma once

#include "ProgramRuns.h"

#include <QDir>
#include <QDirIterator>
#include <QString>
#include <QStringList>
#include <QTest>

// What an installation of Pelliwick holds, relative to its prefix, and the checks the installation
// and package tests share.

// The sizes the PNG icon is installed in.
inline constexpr int IconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

inline QStringList ExpectedInstalledFiles() {
    const QString id = QStringLiteral(PELLIWICK_APP_ID);
    QStringList files{QStringLiteral("bin/pelliwick"),
                      QStringLiteral("bin/pelliwick-backup"),
                      QStringLiteral("lib/systemd/user/pelliwick-backup.service"),
                      QStringLiteral("lib/systemd/user/pelliwick-backup.timer"),
                      QStringLiteral("share/applications/") + id + QStringLiteral(".desktop"),
                      QStringLiteral("share/metainfo/") + id + QStringLiteral(".metainfo.xml"),
                      QStringLiteral("share/icons/hicolor/scalable/apps/") + id +
                          QStringLiteral(".svg")};
    for (const int size : IconSizes)
        files << QStringLiteral("share/icons/hicolor/%1x%1/apps/").arg(size) + id +
                     QStringLiteral(".png");
    files.sort();
    return files;
}

// Every file and link below Root, relative to it, sorted.
inline QStringList FilesUnder(const QString& Root) {
    QStringList files;
    QDirIterator it(Root, QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(Root).relativeFilePath(it.next());
    files.sort();
    return files;
}

// One row per installed executable, named by its file name in the "program" column.
inline void AddProgramRows() {
    QTest::addColumn<QString>("program");
    QTest::newRow("window program") << "pelliwick";
    QTest::newRow("command line") << "pelliwick-backup";
}

// Empty when the executable in BinFolder starts without a display and prints its name and the
// compiled-in version; otherwise what went wrong.
inline QString VersionAnswerProblem(const QString& BinFolder, const QString& Program) {
    const ProcessResult version =
        RunProgram(BinFolder + u'/' + Program, {QStringLiteral("--version")}, WithoutDisplay());
    const QString expected = Program + QStringLiteral(" " PELLIWICK_VERSION "\n");
    if (version.finished && version.exitCode == 0 && version.out == expected)
        return QString();
    return Program + QStringLiteral(" --version gave exit code %1, output \"%2\", errors:\n%3")
                         .arg(version.exitCode)
                         .arg(version.out, version.err);
}
