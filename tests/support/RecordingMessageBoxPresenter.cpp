/*
 * Takes the place of the message box presenter while it lives and logs every box. Answers come
 * first from the queue given to setNextAnswers, then from the preset answer. askLater can instead
 * park each callback until answerHeldBack releases it.
 */
#include "RecordingMessageBoxPresenter.h"

RecordingMessageBoxPresenter::RecordingMessageBoxPresenter(int answer)
    : FAnswer(answer), FPrevious(MessageBoxPresenter::install(this)) {}

RecordingMessageBoxPresenter::~RecordingMessageBoxPresenter() {
    MessageBoxPresenter::install(FPrevious);
}

int RecordingMessageBoxPresenter::showMessageBox(const QString& caption, const QString& text,
                                                 int flags) {
    FBoxes.append({caption, text, flags});
    if (onShow)
        onShow();
    return nextAnswer();
}

void RecordingMessageBoxPresenter::askLater(const QString& caption, const QString& text, int flags,
                                            std::function<void(int)> answered) {
    FBoxes.append({caption, text, flags});
    if (holdBackAnswers)
        FHeldBack.append(std::move(answered));
    else
        answered(nextAnswer());
}

void RecordingMessageBoxPresenter::answerHeldBack(int answer) {
    if (!FHeldBack.isEmpty())
        FHeldBack.takeFirst()(answer);
}
