#pragma once

#include "MessageBoxPresenter.h"

#include <QList>
#include <QString>

// Records every message box instead of showing it, and answers with a preset button code.
// Installed for its lifetime; the previous presenter comes back when it is destroyed.
class RecordingMessageBoxPresenter final : public MessageBoxPresenter {
public:
    struct Box {
        QString caption;
        QString text;
        int flags = 0;
        int icon() const { return flags & 0xF0; }
    };

    explicit RecordingMessageBoxPresenter(int answer = idOk);
    ~RecordingMessageBoxPresenter() override;

    int showMessageBox(const QString& caption, const QString& text, int flags) override;

    const QList<Box>& boxes() const { return FBoxes; }
    void setAnswer(int answer) { FAnswer = answer; }
    void clear() { FBoxes.clear(); }

private:
    QList<Box> FBoxes;
    int FAnswer;
    MessageBoxPresenter* FPrevious;
};
