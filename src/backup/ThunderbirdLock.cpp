/*
 * Decides whether a Thunderbird has a profile open from two signs: a record lock that another
 * process holds on the profile's .parentlock, and a "lock" link whose target names a live process
 * on this host. ThunderbirdUsesProfile accepts either sign, and ThunderbirdClosingProfile wants
 * the lock without the live process. Each call reads both signs again and keeps no state.
 */
#include "ThunderbirdLock.h"

#include "UniqueFd.h"

#include <QDir>
#include <QFile>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <ifaddrs.h>
#include <memory>
#include <netinet/in.h>
#include <unistd.h>

namespace {

// F_GETLK with a write-lock query over the whole file (l_start and l_len left 0) fills in any
// conflicting lock that another process holds, and leaves l_type as F_UNLCK when there is none. A
// file that is missing or cannot be opened counts as not held.
bool ParentLockHeld(const QString& Profile) {
    const UniqueFd file(
        open(QFile::encodeName(QDir(Profile).filePath(QStringLiteral(".parentlock"))).constData(),
             O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.valid())
        return false;
    struct flock query {};
    query.l_type = F_WRLCK;
    query.l_whence = SEEK_SET;
    return fcntl(file.get(), F_GETLK, &query) == 0 && query.l_type != F_UNLCK;
}

struct IfAddrsFree {
    void operator()(ifaddrs* List) const noexcept { freeifaddrs(List); }
};

// Whether Address (as Thunderbird writes it, numeric) is one of this host's.
bool IsThisHost(const QByteArray& Address) {
    // Any 127.x.x.x address is loopback, and so this host, without listing the interfaces.
    in_addr v4{};
    if (inet_pton(AF_INET, Address.constData(), &v4) == 1 && (ntohl(v4.s_addr) >> 24) == 127)
        return true;
    ifaddrs* raw = nullptr;
    if (getifaddrs(&raw) != 0)
        return false;
    const std::unique_ptr<ifaddrs, IfAddrsFree> list(raw);
    // Each interface address is turned back into text and compared as text, so Address matches
    // only in the form that inet_ntop writes.
    char text[INET6_ADDRSTRLEN] = {};
    for (const ifaddrs* item = list.get(); item != nullptr; item = item->ifa_next) {
        if (item->ifa_addr == nullptr)
            continue;
        const int family = item->ifa_addr->sa_family;
        const void* address =
            family == AF_INET ? static_cast<const void*>(
                                    &reinterpret_cast<const sockaddr_in*>(item->ifa_addr)->sin_addr)
            : family == AF_INET6
                ? static_cast<const void*>(
                      &reinterpret_cast<const sockaddr_in6*>(item->ifa_addr)->sin6_addr)
                : nullptr;
        if (address != nullptr && inet_ntop(family, address, text, sizeof text) != nullptr &&
            Address == text)
            return true;
    }
    return false;
}

bool LockLinkNamesLiveProcess(const QString& Profile) {
    const QByteArray link = QFile::encodeName(QDir(Profile).filePath(QStringLiteral("lock")));
    char target[256];
    // readlink writes no terminating zero, so the text is built from the returned length. A
    // failure or an empty target gives false.
    const ssize_t length = readlink(link.constData(), target, sizeof target - 1);
    if (length <= 0)
        return false;
    const QByteArray text(target, length);
    // The last ":+" is used, since an IPv6 address itself holds colons.
    const qsizetype separator = text.lastIndexOf(":+");
    if (separator < 0)
        return false;
    bool numeric = false;
    const qint64 pid = text.mid(separator + 2).toLongLong(&numeric);
    if (!numeric || pid <= 0 || pid != pid_t(pid) || !IsThisHost(text.left(separator)))
        return false;
    // EPERM: the process exists but belongs to someone else.
    return kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

} // namespace

bool ThunderbirdUsesProfile(const QString& Profile) {
    return ParentLockHeld(Profile) || LockLinkNamesLiveProcess(Profile);
}

bool ThunderbirdClosingProfile(const QString& Profile) {
    return ParentLockHeld(Profile) && !LockLinkNamesLiveProcess(Profile);
}
