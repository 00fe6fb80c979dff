/*
 * Takes the place of the process launcher while it lives. Each start is logged with its program
 * and arguments and answered with the preset result, and each quit is logged with both left empty.
 */
#include "RecordingProcessLauncher.h"

RecordingProcessLauncher::RecordingProcessLauncher(bool answer)
    : FAnswer(answer), FPrevious(ProcessLauncher::install(this)) {}

RecordingProcessLauncher::~RecordingProcessLauncher() {
    ProcessLauncher::install(FPrevious);
}

bool RecordingProcessLauncher::startDetached(const QString& Program, const QStringList& Arguments) {
    FCalls.append({Kind::Start, Program, Arguments});
    return FAnswer;
}

void RecordingProcessLauncher::quitApplication() {
    FCalls.append({Kind::Quit, QString(), QStringList()});
}
