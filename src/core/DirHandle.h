#pragma once

#include <dirent.h>
#include <memory>

// An open directory listing, closed (with its descriptor) when the handle ends.
struct DirCloser {
    void operator()(DIR* Dir) const noexcept { closedir(Dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// "." and "..", which every listing holds and no walk wants.
inline bool IsDotOrDotDot(const char* Name) {
    return Name[0] == '.' && (Name[1] == 0 || (Name[1] == '.' && Name[2] == 0));
}
