#pragma once

#include <cerrno>
#include <unistd.h>
#include <utility>

// Owns one POSIX file descriptor. A descriptor written to must be closed through close(): on some
// file systems (NFS, FUSE) a failed write surfaces only there, and the destructor cannot report it.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : FFd(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : FFd(std::exchange(other.FFd, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            reset();
            FFd = std::exchange(other.FFd, -1);
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const noexcept { return FFd; }
    bool valid() const noexcept { return FFd >= 0; }
    int release() noexcept { return std::exchange(FFd, -1); }

    // 0, or the errno of a failed close. The descriptor is gone either way: retrying close after
    // EINTR on Linux could close a descriptor another thread has just been given.
    int close() noexcept {
        if (FFd < 0)
            return 0;
        const int result = ::close(std::exchange(FFd, -1));
        return result == 0 || errno == EINTR ? 0 : errno;
    }

private:
    void reset() noexcept {
        if (FFd >= 0)
            ::close(std::exchange(FFd, -1));
    }

    int FFd = -1;
};
