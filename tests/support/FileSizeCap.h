#pragma once

#include <csignal>
#include <sys/resource.h>

// Caps the size of files this process may write, as a full disk would, for one scope. A file
// size limit stops writes even for root; the signal it sends is ignored, so the failure comes
// back as an error.
class FileSizeCap {
public:
    explicit FileSizeCap(rlim_t Bytes) {
        getrlimit(RLIMIT_FSIZE, &FSaved);
        FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit capped = FSaved;
        capped.rlim_cur = Bytes;
        FActive = setrlimit(RLIMIT_FSIZE, &capped) == 0;
    }
    ~FileSizeCap() {
        setrlimit(RLIMIT_FSIZE, &FSaved);
        std::signal(SIGXFSZ, FOldHandler);
    }
    FileSizeCap(const FileSizeCap&) = delete;
    FileSizeCap& operator=(const FileSizeCap&) = delete;

    bool active() const { return FActive; }

private:
    rlimit FSaved{};
    void (*FOldHandler)(int) = nullptr;
    bool FActive = false;
};
