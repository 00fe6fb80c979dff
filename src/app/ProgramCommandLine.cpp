#include "ProgramCommandLine.h"

#include <QTextStream>

#include <cstdio>

ProgramCommandLine::ProgramCommandLine(const QString& ProgramName, const QString& Description,
                                       const QString& ExitCodes)
    : FProgramName(ProgramName), FExitCodes(ExitCodes),
      FHelp({QStringLiteral("h"), QStringLiteral("help")},
            QStringLiteral("Shows this help and exits.")),
      FVersion({QStringLiteral("v"), QStringLiteral("version")},
               QStringLiteral("Shows the version and exits.")) {
    Parser.setApplicationDescription(Description);
    // Qt's own options (-platform, -name, ...) are single words with one dash.
    Parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    Parser.addOption(FHelp);
    Parser.addOption(FVersion);
}

bool ProgramCommandLine::AnswerHelpOrVersion() const {
    if (!Parser.isSet(FHelp) && !Parser.isSet(FVersion))
        return false;
    QTextStream(stdout) << (Parser.isSet(FHelp) ? HelpText() : VersionText() + u'\n');
    return true;
}

QString ProgramCommandLine::HelpText() const {
    // The parser names the program by its path, or by a placeholder before the application object
    // exists; the help names it as the user types it.
    QString text = Parser.helpText();
    const qsizetype nameStart = text.indexOf(u' ') + 1;
    const qsizetype nameEnd = text.indexOf(QStringLiteral(" [options]"));
    text.replace(nameStart, nameEnd - nameStart, FProgramName);
    return text + QStringLiteral("\nExit codes:\n") + FExitCodes;
}

QString ProgramCommandLine::VersionText() const {
    return FProgramName + u' ' + QStringLiteral(PELLIWICK_VERSION);
}
