/*
 * Watches the folder with a non-blocking inotify descriptor and, each time a count is asked for,
 * drains the queued events and counts those that name the file. A failed init or watch leaves
 * FWatch at -1, which isValid reports.
 */
#include "FileEventCounter.h"

#include <QFile>

#include <cstring>

#include <sys/inotify.h>
#include <unistd.h>

FileEventCounter::FileEventCounter(const QString& Folder, const QString& FileName)
    : FDescriptor(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), FFileName(FileName) {
    if (FDescriptor >= 0)
        FWatch = inotify_add_watch(FDescriptor, QFile::encodeName(Folder).constData(),
                                   IN_OPEN | IN_CREATE | IN_MOVED_TO);
}

FileEventCounter::~FileEventCounter() {
    if (FDescriptor >= 0)
        close(FDescriptor);
}

int FileEventCounter::opens() {
    Collect();
    return FOpens;
}

int FileEventCounter::replacements() {
    Collect();
    return FReplacements;
}

void FileEventCounter::Collect() {
    const QByteArray name = QFile::encodeName(FFileName);
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        // The descriptor is non-blocking, so read fails once the queue is empty and the loop ends.
        const ssize_t size = read(FDescriptor, buffer, sizeof buffer);
        if (size <= 0)
            return;
        for (ssize_t at = 0; at < size;) {
            inotify_event event;
            std::memcpy(&event, buffer + at, sizeof event);
            const char* eventName = buffer + at + sizeof event;
            // Events on the folder itself carry no name (len 0); the name is padded with zero
            // bytes, so the comparison stops at the first of them.
            if (event.len > 0 && name == eventName) {
                if (event.mask & IN_OPEN)
                    ++FOpens;
                if (event.mask & (IN_CREATE | IN_MOVED_TO))
                    ++FReplacements;
            }
            at += static_cast<ssize_t>(sizeof event + event.len);
        }
    }
}
