#pragma once

#include <QString>

// Counts, through inotify, what happens to one file name in a folder from its creation on:
// how often the file was opened, and how often the name came to stand for a new file, created
// or renamed onto it, as each atomic save does. Events are collected when a count is asked for.
class FileEventCounter {
public:
    FileEventCounter(const QString& Folder, const QString& FileName);
    ~FileEventCounter();
    FileEventCounter(const FileEventCounter&) = delete;
    FileEventCounter& operator=(const FileEventCounter&) = delete;

    bool isValid() const { return FWatch >= 0; }
    int opens();
    int replacements();

private:
    void Collect();

    int FDescriptor = -1;
    int FWatch = -1;
    QString FFileName;
    int FOpens = 0;
    int FReplacements = 0;
};
