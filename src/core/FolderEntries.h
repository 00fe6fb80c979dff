#pragma once

#include <dirent.h>

#include <functional>

// Calls Visit with each entry of the open folder Folder but "." and "..", in the order the file
// system lists them; Folder's descriptor is not taken over. Returns false, with errno set, when
// the folder cannot be read to the end.
bool ForEachEntryIn(int Folder, const std::function<void(const dirent& Entry)>& Visit);
