/*
 * Returns the documents folder if it exists, otherwise the home folder with a trailing delimiter.
 */
#include "DocumentsOrHomeFolder.h"

#include "Folders.h"
#include "PathText.h"

#include <QDir>

QString DocumentsOrHomeFolder() {
    const QString documents = DocumentsFolder();
    return FolderExists(documents) ? documents : WithTrailingDelimiter(QDir::homePath());
}
