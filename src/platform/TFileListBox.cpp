#include "TFileListBox.h"

#include "MatchesMask.h"

#include <QDir>

TFileListBox::TFileListBox(QWidget* parent) : QListWidget(parent) {}

void TFileListBox::SetDirectory(const QString& Value) {
    FDirectory = Value;
    if (!FDirectory.isEmpty() && !FDirectory.endsWith(u'/'))
        FDirectory += u'/';
    Update();
}

void TFileListBox::SetMask(const QString& Value) {
    FMask = Value;
    Update();
}

QString TFileListBox::FileName() const {
    const QListWidgetItem* item = currentItem();
    return item ? FDirectory + item->text() : QString();
}

void TFileListBox::Update() {
    clear();
    if (FDirectory.isEmpty())
        return;
    const QStringList masks = FMask.split(u';', Qt::SkipEmptyParts);
    const QStringList names =
        QDir(FDirectory).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& name : names) {
        for (const QString& mask : masks) {
            if (MatchesMask(name, mask.trimmed())) {
                addItem(name);
                break;
            }
        }
    }
}
