/*
 * Helpers for running a program under test: a run with a time limit that keeps its output and says
 * why it did not finish, an environment without a display, and a check of printed output against
 * expected texts.
 */
#include "ProgramRuns.h"

#include <QProcess>

ProcessResult RunProgram(const QString& Program, const QStringList& Arguments,
                         const QProcessEnvironment& Environment, int TimeoutMs) {
    QProcess process;
    process.setProcessEnvironment(Environment);
    process.start(Program, Arguments);
    ProcessResult result;
    // A crash counts as not finished, just as a timeout does; the exit code and output are read
    // either way.
    result.finished =
        process.waitForFinished(TimeoutMs) && process.exitStatus() == QProcess::NormalExit;
    result.exitCode = process.exitCode();
    result.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    result.err = QString::fromLocal8Bit(process.readAllStandardError());
    if (!result.finished)
        result.whyNotFinished = QStringLiteral("%1 %2: %3 (exit status %4, code %5)")
                                    .arg(Program, Arguments.join(u' '), process.errorString())
                                    .arg(int(process.exitStatus()))
                                    .arg(process.exitCode());
    return result;
}

QProcessEnvironment WithoutDisplay() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    return environment;
}

QString AnswerProblem(const QString& Out, const QStringList& Expected) {
    for (const QString& text : Expected)
        if (!Out.contains(text))
            return text + QStringLiteral(" missing in:\n") + Out;
    // With one expected text, the output must equal it exactly, so "a\n" fails for "a"; with
    // several, containing each one is enough.
    if (Expected.size() == 1 && Out != Expected.first())
        return QStringLiteral("Expected exactly:\n") + Expected.first() +
               QStringLiteral("\nbut got:\n") + Out;
    return QString();
}
