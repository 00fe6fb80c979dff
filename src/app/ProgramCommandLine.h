#pragma once

#include <QCommandLineParser>
#include <QString>

// What both executables answer on the command line: --help (usage, options, arguments and exit
// codes) and --version (the compiled-in version). The caller adds its own options and arguments
// to Parser, then parses with it.
class ProgramCommandLine {
public:
    ProgramCommandLine(const QString& ProgramName, const QString& Description,
                       const QString& ExitCodes);

    QCommandLineParser Parser;

    // With --help or --version given, writes the answer to standard output and returns true.
    bool AnswerHelpOrVersion() const;

    QString HelpText() const;
    QString VersionText() const;

private:
    QString FProgramName;
    QString FExitCodes;
    QCommandLineOption FHelp;
    QCommandLineOption FVersion;
};
