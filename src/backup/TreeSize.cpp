#include "TreeSize.h"

#include "DirHandle.h"
#include "UniqueFd.h"

#include <QFile>
#include <QPair>
#include <QSet>

#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>

namespace {

class TreeMeasurer {
public:
    TreeSize run(const QString& Folder) {
        measure(open(QFile::encodeName(Folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        return FSize;
    }

private:
    // Takes over the folder descriptor Folder.
    void measure(int Folder) {
        if (Folder < 0)
            return;
        const DirHandle dir(fdopendir(Folder));
        if (!dir) {
            UniqueFd unused(Folder);
            return;
        }
        while (const dirent* entry = readdir(dir.get())) {
            const char* name = entry->d_name;
            if (IsDotOrDotDot(name))
                continue;
            // The listing's type spares a look at every folder and link.
            if (entry->d_type == DT_DIR)
                measure(openat(dirfd(dir.get()), name,
                               O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            else if (entry->d_type == DT_REG || entry->d_type == DT_UNKNOWN)
                measureEntry(dirfd(dir.get()), name);
        }
    }

    void measureEntry(int Folder, const char* Name) {
        struct stat status {};
        if (fstatat(Folder, Name, &status, AT_SYMLINK_NOFOLLOW) != 0)
            return;
        if (S_ISDIR(status.st_mode)) {
            measure(openat(Folder, Name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            return;
        }
        if (!S_ISREG(status.st_mode))
            return;
        ++FSize.files;
        if (status.st_nlink > 1) {
            const auto key = qMakePair(quint64(status.st_dev), quint64(status.st_ino));
            if (FLinked.contains(key))
                return;
            FLinked.insert(key);
        }
        FSize.bytes += status.st_size;
    }

    TreeSize FSize;
    QSet<QPair<quint64, quint64>> FLinked;
};

} // namespace

TreeSize MeasureTree(const QString& Folder) {
    return TreeMeasurer().run(Folder);
}
