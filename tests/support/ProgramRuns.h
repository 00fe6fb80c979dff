#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// Runs of the project's executables as a user starts them, and checks of what they answer.

struct ProcessResult {
    bool finished = false; // ended by itself, within the time
    int exitCode = -1;
    QString out;
    QString err;
    // Why it did not finish: it could not be started, crashed or ran out of time.
    QString whyNotFinished;
};

ProcessResult
RunProgram(const QString& Program, const QStringList& Arguments,
           const QProcessEnvironment& Environment = QProcessEnvironment::systemEnvironment(),
           int TimeoutMs = 240000);

// The environment of a machine without a display.
QProcessEnvironment WithoutDisplay();

// Empty when Out holds every expected text (and is exactly the one text when only one is
// expected); otherwise what is missing, with the output.
QString AnswerProblem(const QString& Out, const QStringList& Expected);
