#pragma once

#include "ShellPresenter.h"

#include <QList>
#include <QString>
#include <QUrl>

// Records every shell request instead of launching anything, and answers with a preset result.
// Installed for its lifetime; the previous presenter comes back when it is destroyed.
class RecordingShellPresenter final : public ShellPresenter {
public:
    enum class Kind { Open, Show };

    struct Call {
        Kind kind = Kind::Open;
        QUrl url;     // what was opened
        QString path; // what was shown
    };

    explicit RecordingShellPresenter(bool answer = true);
    ~RecordingShellPresenter() override;

    bool openUrl(const QUrl& url) override;
    bool showItem(const QString& path) override;

    const QList<Call>& calls() const { return FCalls; }
    void setAnswer(bool answer) { FAnswer = answer; }
    void clear() { FCalls.clear(); }

private:
    QList<Call> FCalls;
    bool FAnswer;
    ShellPresenter* FPrevious;
};
