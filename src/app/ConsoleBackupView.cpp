#include "ConsoleBackupView.h"

#include "PathText.h"

#include <cstdio>

namespace {

// The same normalisation a folder path edit applies: blanks and control characters trimmed at
// both ends, one trailing delimiter.
QString FolderArgument(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] <= u' ')
        ++begin;
    while (end > begin && text[end - 1] <= u' ')
        --end;
    return WithTrailingDelimiter(text.mid(begin, end - begin));
}

} // namespace

ConsoleBackupView::ConsoleBackupView(const QString& inputFolder, const QString& backupRoot,
                                     int number)
    : FInputFolder(FolderArgument(inputFolder)), FBackupRoot(FolderArgument(backupRoot)),
      FNumber(number), FOut(stdout), FErr(stderr) {}

void ConsoleBackupView::setCaption(const QString& caption) {
    FOut << caption << Qt::endl;
}

void ConsoleBackupView::reportNotCopied(const QString& path, const QString& reason) {
    FErr << "Not copied: " << path << " (" << reason << ")" << Qt::endl;
}
