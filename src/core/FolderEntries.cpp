#include "FolderEntries.h"

#include "DirHandle.h"
#include "UniqueFd.h"

#include <cerrno>
#include <fcntl.h>

bool ForEachEntryIn(int Folder, const std::function<void(const dirent& Entry)>& Visit) {
    // A listing of its own: the caller's descriptor keeps its position and stays open.
    UniqueFd listing(openat(Folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const DirHandle dir(listing.valid() ? fdopendir(listing.get()) : nullptr);
    if (!dir)
        return false;
    listing.release();
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(dir.get());
        if (entry == nullptr)
            return errno == 0;
        if (!IsDotOrDotDot(entry->d_name))
            Visit(*entry);
    }
}
