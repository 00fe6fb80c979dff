#include "TreeSize.h"

#include "DirHandle.h"
#include "UniqueFd.h"
#include "WorkerThreads.h"

#include <QFile>
#include <QHash>
#include <QPair>

#include <condition_variable>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

// Folders opened and waiting for a thread to measure them; beyond this, a thread measures a
// sub-folder itself, so that a wide tree never has thousands of folders open at once.
constexpr size_t MaxWaiting = 64;

using InodeKey = QPair<quint64, quint64>;

// What one thread counted. A file with several names counts its bytes once over all threads.
struct Part {
    qint64 files = 0;
    qint64 bytes = 0;
    QHash<InodeKey, qint64> linked;
};

// Looking at each file is most of the count's cost, and the kernel does it as well on several
// processors at once: threads take the folders in turn.
class TreeMeasurer {
public:
    TreeSize run(const QString& Folder) {
        UniqueFd root(
            open(QFile::encodeName(Folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!root.valid())
            return {};
        FWaiting.push_back(std::move(root));
        std::vector<Part> parts(static_cast<size_t>(WorkerThreads()));
        std::vector<std::thread> helpers;
        for (size_t i = 1; i < parts.size(); ++i)
            helpers.emplace_back([this, &parts, i] { measureInTurn(parts[i]); });
        measureInTurn(parts[0]);
        for (std::thread& helper : helpers)
            helper.join();
        return Total(parts);
    }

private:
    static TreeSize Total(const std::vector<Part>& Parts) {
        TreeSize size;
        QHash<InodeKey, qint64> linked;
        for (const Part& part : Parts) {
            size.files += part.files;
            size.bytes += part.bytes;
            linked.insert(part.linked);
        }
        for (const qint64 bytes : std::as_const(linked))
            size.bytes += bytes;
        return size;
    }

    // Measures waiting folders until there are none, and no thread is measuring one that could
    // add more.
    void measureInTurn(Part& Into) {
        for (;;) {
            UniqueFd folder;
            {
                std::unique_lock<std::mutex> lock(FMutex);
                FChanged.wait(lock, [this] { return !FWaiting.empty() || FBusy == 0; });
                if (FWaiting.empty())
                    return;
                folder = std::move(FWaiting.front());
                FWaiting.pop_front();
                ++FBusy;
            }
            measure(std::move(folder), Into);
            {
                const std::lock_guard<std::mutex> lock(FMutex);
                --FBusy;
            }
            FChanged.notify_all();
        }
    }

    void measure(UniqueFd Folder, Part& Into) {
        const DirHandle dir(fdopendir(Folder.get()));
        if (!dir)
            return;
        Folder.release();
        while (const dirent* entry = readdir(dir.get())) {
            const char* name = entry->d_name;
            if (IsDotOrDotDot(name))
                continue;
            // The listing's type spares a look at every folder and link.
            if (entry->d_type == DT_DIR)
                measureFolder(dirfd(dir.get()), name, Into);
            else if (entry->d_type == DT_REG || entry->d_type == DT_UNKNOWN)
                measureEntry(dirfd(dir.get()), name, Into);
        }
    }

    // Hands the sub-folder Name to the next free thread, or measures it here when enough wait.
    void measureFolder(int Folder, const char* Name, Part& Into) {
        UniqueFd sub(openat(Folder, Name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!sub.valid())
            return;
        {
            const std::lock_guard<std::mutex> lock(FMutex);
            if (FWaiting.size() < MaxWaiting) {
                FWaiting.push_back(std::move(sub));
                FChanged.notify_one();
                return;
            }
        }
        measure(std::move(sub), Into);
    }

    void measureEntry(int Folder, const char* Name, Part& Into) {
        struct stat status {};
        if (fstatat(Folder, Name, &status, AT_SYMLINK_NOFOLLOW) != 0)
            return;
        if (S_ISDIR(status.st_mode))
            return measureFolder(Folder, Name, Into);
        if (!S_ISREG(status.st_mode))
            return;
        ++Into.files;
        if (status.st_nlink > 1)
            Into.linked.insert({quint64(status.st_dev), quint64(status.st_ino)}, status.st_size);
        else
            Into.bytes += status.st_size;
    }

    std::mutex FMutex;
    std::condition_variable FChanged;
    std::deque<UniqueFd> FWaiting;
    // Threads measuring a folder, which may add more.
    int FBusy = 0;
};

} // namespace

TreeSize MeasureTree(const QString& Folder) {
    return TreeMeasurer().run(Folder);
}
