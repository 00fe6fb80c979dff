#include "QtDialogPresenter.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

QStringList patternsOf(const QString& text) {
    QStringList patterns;
    const QStringList parts = text.split(QRegularExpression(QStringLiteral("[;\\s]+")));
    for (const QString& part : parts)
        if (!part.isEmpty())
            patterns.append(part);
    return patterns;
}

// Windows matches "*.*" against every name; here it would miss names without a dot, such as
// the mail folders of a profile.
QString qtPatternOf(const QString& pattern) {
    return pattern == QStringLiteral("*.*") ? QStringLiteral("*") : pattern;
}

// Qt reads the patterns from the parentheses at the end of a name filter, so a description
// that already shows its own patterns there loses them before the converted ones are added.
QString descriptionWithoutPatterns(const QString& description, const QStringList& patterns) {
    const QString trimmed = description.trimmed();
    const qsizetype open = trimmed.lastIndexOf(u'(');
    if (!trimmed.endsWith(u')') || open < 0)
        return trimmed;
    const QString inner = trimmed.mid(open + 1, trimmed.size() - open - 2);
    return patternsOf(inner) == patterns ? trimmed.left(open).trimmed() : trimmed;
}

std::optional<QString> chosenPath(QFileDialog& dialog) {
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return std::nullopt;
    return QDir::toNativeSeparators(chosen.first());
}

void showHidden(QFileDialog& dialog) {
    dialog.setFilter(dialog.filter() | QDir::Hidden);
}

} // namespace

QStringList QtDialogPresenter::nameFiltersOf(const QString& filter) {
    QStringList result;
    const QStringList parts = filter.split(u'|');
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QStringList patterns = patternsOf(parts[i + 1]);
        if (patterns.isEmpty())
            continue;
        QStringList qtPatterns;
        for (const QString& pattern : patterns)
            qtPatterns.append(qtPatternOf(pattern));
        QString description = descriptionWithoutPatterns(parts[i], patterns);
        if (!description.isEmpty())
            description += u' ';
        result.append(description + u'(' + qtPatterns.join(u' ') + u')');
    }
    return result;
}

std::optional<QString> QtDialogPresenter::promptForFile(const FileRequest& request) {
    QFileDialog dialog(QApplication::activeWindow(), request.title);
    const FileOptions options = request.options;
    dialog.setAcceptMode(request.saveDialog ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(options.testFlag(ofFileMustExist) ? QFileDialog::ExistingFile
                                                         : QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !options.testFlag(ofOverwritePrompt));
    dialog.setSizeGripEnabled(options.testFlag(ofEnableSizing));
    if (options.testFlag(ofForceShowHidden))
        showHidden(dialog);
    const QStringList filters = nameFiltersOf(request.filter);
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    QString suffix = request.defaultExt;
    if (suffix.startsWith(u'.'))
        suffix.remove(0, 1);
    dialog.setDefaultSuffix(suffix);
    if (!request.initialDir.isEmpty())
        dialog.setDirectory(request.initialDir);
    // A folder offered as the file name only says where to start, which the directory does.
    if (!request.fileName.isEmpty() && !QFileInfo(request.fileName).isDir())
        dialog.selectFile(request.fileName);
    return chosenPath(dialog);
}

std::optional<QString> QtDialogPresenter::promptForFolder(const FolderRequest& request) {
    QFileDialog dialog(QApplication::activeWindow(), request.title);
    const FolderOptions options = request.options;
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (options.testFlag(fdoPickFolders)) {
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
    } else {
        dialog.setFileMode(options.testFlag(fdoFileMustExist) ? QFileDialog::ExistingFile
                                                              : QFileDialog::AnyFile);
    }
    dialog.setOption(QFileDialog::DontResolveSymlinks, options.testFlag(fdoNoDereferenceLinks));
    if (options.testFlag(fdoForceShowHidden))
        showHidden(dialog);
    if (!request.defaultFolder.isEmpty())
        dialog.setDirectory(request.defaultFolder);
    // Confirming without a selection returns the folder shown, so a name equal to the default
    // folder needs no selection; selecting it would step out to its parent.
    if (!request.fileName.isEmpty() &&
        QDir::cleanPath(request.fileName) != QDir::cleanPath(request.defaultFolder))
        dialog.selectFile(request.fileName);
    return chosenPath(dialog);
}
