/*
 * Lists the sub-folders of the folder given to SetDirectory, in name order with hidden ones
 * included; activating a row passes its text back into SetDirectory, so ".." climbs up and a name
 * goes down.
 */
#include "TDirectoryListBox.h"

#include <QDir>

TDirectoryListBox::TDirectoryListBox(QWidget* parent) : QListWidget(parent) {
    connect(this, &QListWidget::itemActivated, this, &TDirectoryListBox::Enter);
}

void TDirectoryListBox::SetDirectory(const QString& Value) {
    QString folder = QDir::cleanPath(Value);
    if (!folder.endsWith(u'/'))
        folder += u'/';
    // The cleaned path with its trailing '/' is what is compared, so setting the shown folder
    // again neither refills nor fires OnChange.
    if (folder == FDirectory)
        return;
    FDirectory = folder;
    clear();
    const QDir dir(FDirectory);
    if (!dir.isRoot())
        addItem(QStringLiteral(".."));
    addItems(dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name));
    emit OnChange(this);
}

void TDirectoryListBox::Enter(QListWidgetItem* item) {
    SetDirectory(FDirectory + item->text());
}
