#pragma once

#include "TreeCopyOptions.h"
#include "TreeCopyResult.h"

#include <functional>

// Writes what was copied into Folder to the disk with Flush (syncfs: one flush of the whole file
// system costs far less than one for each of thousands of files, and it also reports a write that
// failed on the way to the device). The flush call cannot be interrupted, so it runs beside this
// thread, which reports every 100 ms through Options.onProgress (Result.writingToDisk, and
// roughly what is still unwritten) and notes a cancel; a cancel raises ECopyCancelled once the
// flush has returned. Returns 0 or the flush's error number.
int FlushWithProgress(int Folder, const std::function<int(int Folder)>& Flush,
                      const TreeCopyOptions& Options, TreeCopyResult& Result);
