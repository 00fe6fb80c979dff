#include "ShellActions.h"

#include "MessageBoxPresenter.h"
#include "MessageBoxes.h"
#include "PathChecks.h"
#include "ShellPresenter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QUrl>

namespace {

// A dangling link is still an item of its own that can be shown or deleted.
bool itemExists(const QFileInfo& item) {
    return item.exists() || item.isSymLink();
}

bool userConfirms(const QString& path, bool toTrash) {
    const QString title = QGuiApplication::applicationDisplayName();
    const QString caption = title + QStringLiteral(" - Confirm");
    const QString question = toTrash ? QStringLiteral("Move this item to the trash?\r\n")
                                     : QStringLiteral("Delete this item permanently?\r\n");
    const int answer = MessageBoxPresenter::current().showMessageBox(
        caption, question + path,
        MessageBoxPresenter::mbYesNo | MessageBoxPresenter::mbIconQuestion);
    return answer == MessageBoxPresenter::idYes;
}

bool deleteOutright(const QFileInfo& item) {
    // A link to a folder goes alone; walking into it would empty its target.
    if (item.isDir() && !item.isSymLink())
        return QDir(item.absoluteFilePath()).removeRecursively();
    return QFile::remove(item.absoluteFilePath());
}

} // namespace

// The desktop's failures are reported here rather than by callers: only this code can tell them
// apart from a missing folder, which DirectoryExistMsg has already reported.
bool ExploreFolder(const QString& Path) {
    if (!DirectoryExistMsg(Path))
        return false;
    if (ShellPresenter::current().openUrl(QUrl::fromLocalFile(Path)))
        return true;
    MsgError(QStringLiteral("Cannot open the folder in the file manager:\r\n") + Path);
    return false;
}

bool ShowInExplorer(const QString& Path) {
    if (Path.isEmpty())
        return false;
    const QFileInfo item(Path);
    if (!itemExists(item))
        return false;
    if (ShellPresenter::current().showItem(item.absoluteFilePath()))
        return true;
    MsgError((item.isDir() ? QStringLiteral("Cannot show the folder in the file manager:\r\n")
                           : QStringLiteral("Cannot show the file in the file manager:\r\n")) +
             Path);
    return false;
}

bool ShellDeleteItem(const QString& Path, bool AllowUndo, bool Confirm, bool Silent) {
    if (Path.isEmpty())
        return false;
    const QFileInfo item(Path);
    if (!itemExists(item))
        return false;
    if (Confirm && !Silent && !userConfirms(Path, AllowUndo))
        return false;
    if (AllowUndo)
        return QFile::moveToTrash(item.absoluteFilePath());
    return deleteOutright(item);
}
