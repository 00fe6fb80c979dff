/*
 * Takes the place of the shell presenter while it lives. Each openUrl or showItem call is logged
 * with only its own field filled, then answered with the preset result.
 */
#include "RecordingShellPresenter.h"

RecordingShellPresenter::RecordingShellPresenter(bool answer)
    : FAnswer(answer), FPrevious(ShellPresenter::install(this)) {}

RecordingShellPresenter::~RecordingShellPresenter() {
    ShellPresenter::install(FPrevious);
}

bool RecordingShellPresenter::openUrl(const QUrl& url) {
    FCalls.append({Kind::Open, url, QString()});
    return FAnswer;
}

bool RecordingShellPresenter::showItem(const QString& path) {
    FCalls.append({Kind::Show, QUrl(), path});
    return FAnswer;
}
