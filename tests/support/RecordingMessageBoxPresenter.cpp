#include "RecordingMessageBoxPresenter.h"

RecordingMessageBoxPresenter::RecordingMessageBoxPresenter(int answer)
    : FAnswer(answer), FPrevious(MessageBoxPresenter::install(this)) {}

RecordingMessageBoxPresenter::~RecordingMessageBoxPresenter() {
    MessageBoxPresenter::install(FPrevious);
}

int RecordingMessageBoxPresenter::showMessageBox(const QString& caption, const QString& text,
                                                 int flags) {
    FBoxes.append({caption, text, flags});
    return FAnswer;
}
