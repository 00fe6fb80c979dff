#include "TDirectory.h"

#include "Exception.h"

#include <QFile>

#include <filesystem>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace {

fs::path ToFsPath(const QString& path) {
#ifdef Q_OS_WIN
    return fs::path(path.toStdWString());
#else
    return fs::path(QFile::encodeName(path).toStdString());
#endif
}

QString FromFsName(const fs::path& name) {
#ifdef Q_OS_WIN
    return QString::fromStdWString(name.native());
#else
    return QFile::decodeName(QByteArray::fromStdString(name.native()));
#endif
}

bool EndsInDelimiter(const QString& folder) {
#ifdef Q_OS_WIN
    return folder.endsWith(u'/') || folder.endsWith(u'\\');
#else
    return folder.endsWith(u'/');
#endif
}

QString Joined(const QString& folder, const QString& name) {
    return EndsInDelimiter(folder) ? folder + name : folder + u'/' + name;
}

[[noreturn]] void ThrowCannotList(const QString& folder, const std::error_code& error) {
    throw Exception(QStringLiteral("Cannot list the folder \"%1\": %2")
                        .arg(folder, QString::fromLocal8Bit(error.message())));
}

// Calls visit(entry) for every entry of the folder, in enumeration order.
template <typename Visitor> void ForEachEntry(const QString& folder, Visitor&& visit) {
    std::error_code error;
    fs::directory_iterator it(ToFsPath(folder), error);
    if (error)
        ThrowCannotList(folder, error);
    const fs::directory_iterator end;
    while (it != end) {
        visit(*it);
        it.increment(error);
        if (error)
            ThrowCannotList(folder, error);
    }
}

void CollectDirectories(const QString& folder, QStringList& result) {
    // The children are read in full before descending, so that only one folder is open at a time;
    // keeping each level's handle open would run deep trees into the limit of open files.
    QStringList children;
    ForEachEntry(folder, [&](const fs::directory_entry& entry) {
        std::error_code error;
        // symlink_status: a link to a folder is not a folder here, which keeps link cycles out.
        if (fs::is_directory(entry.symlink_status(error)))
            children.append(Joined(folder, FromFsName(entry.path().filename())));
    });
    for (const QString& child : std::as_const(children)) {
        result.append(child);
        CollectDirectories(child, result);
    }
}

} // namespace

QStringList TDirectory::GetFiles(const QString& Folder,
                                 const std::function<bool(const QString& Name)>& Filter) {
    QStringList result;
    ForEachEntry(Folder, [&](const fs::directory_entry& entry) {
        std::error_code error;
        // is_regular_file follows links; a dangling link reports an error and is left out.
        if (!entry.is_regular_file(error) || error)
            return;
        const QString name = FromFsName(entry.path().filename());
        if (Filter(name))
            result.append(Joined(Folder, name));
    });
    return result;
}

QStringList TDirectory::GetDirectories(const QString& Folder) {
    QStringList result;
    CollectDirectories(Folder, result);
    return result;
}
