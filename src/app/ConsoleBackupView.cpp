#include "ConsoleBackupView.h"

#include "PathText.h"

#include <QCoreApplication>

#include <cstdio>

ConsoleBackupView::ConsoleBackupView(const QString& inputFolder, const QString& backupRoot,
                                     int number)
    : FInputFolder(WithTrailingDelimiter(inputFolder)),
      FBackupRoot(WithTrailingDelimiter(backupRoot)), FNumber(number), FOut(stdout), FErr(stderr) {}

void ConsoleBackupView::setCaption(const QString& caption) {
    FOut << caption << Qt::endl;
}

void ConsoleBackupView::reportNotCopied(const QString& path, const QString& reason) {
    FErr << "Not copied: " << path << " (" << reason << ")" << Qt::endl;
}

void ConsoleBackupView::reportNotKept(const QString& path, const QString& what) {
    FErr << "Copied without all its metadata: " << path << " (" << what << ")" << Qt::endl;
}

void ConsoleBackupView::reportInfo(const QString& text) {
    FOut << text << Qt::endl;
}

void ConsoleBackupView::showError(const QString& text) {
    QString body = text;
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    FErr << QCoreApplication::applicationName() << " - Error: " << body << Qt::endl;
}
