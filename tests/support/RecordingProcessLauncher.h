#pragma once

#include "ProcessLauncher.h"

#include <QList>
#include <QString>
#include <QStringList>

// Records every start and quit request instead of acting on it, and answers starts with a preset
// result. Installed for its lifetime; the previous launcher comes back when it is destroyed.
class RecordingProcessLauncher final : public ProcessLauncher {
public:
    enum class Kind { Start, Quit };

    struct Call {
        Kind kind = Kind::Start;
        QString program;
        QStringList arguments;
    };

    explicit RecordingProcessLauncher(bool answer = true);
    ~RecordingProcessLauncher() override;

    bool startDetached(const QString& Program, const QStringList& Arguments) override;
    void quitApplication() override;

    const QList<Call>& calls() const { return FCalls; }
    void setAnswer(bool answer) { FAnswer = answer; }

private:
    QList<Call> FCalls;
    bool FAnswer;
    ProcessLauncher* FPrevious;
};
