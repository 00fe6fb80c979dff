#pragma once

#include "MessageBoxPresenter.h"

#include <QList>
#include <QString>

#include <functional>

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
    // Recorded like any box; answered at once, or when the test calls answerHeldBack() if
    // holdBackAnswers is set.
    void askLater(const QString& caption, const QString& text, int flags,
                  std::function<void(int)> answered) override;

    const QList<Box>& boxes() const { return FBoxes; }
    void setAnswer(int answer) { FAnswer = answer; }
    // Answers the next boxes with these, one each, then with the preset answer again.
    void setNextAnswers(const QList<int>& answers) { FNextAnswers = answers; }
    void clear() { FBoxes.clear(); }
    bool holdBackAnswers = false;
    // Called as each box is shown, before it is answered: what happens while a user reads it.
    std::function<void()> onShow;
    // The questions asked with askLater and not answered yet.
    qsizetype heldBack() const { return FHeldBack.size(); }
    // Answers the oldest question held back with Answer.
    void answerHeldBack(int answer);

private:
    int nextAnswer() { return FNextAnswers.isEmpty() ? FAnswer : FNextAnswers.takeFirst(); }

    QList<Box> FBoxes;
    QList<std::function<void(int)>> FHeldBack;
    QList<int> FNextAnswers;
    int FAnswer;
    MessageBoxPresenter* FPrevious;
};
