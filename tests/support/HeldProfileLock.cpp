/*
 * Forks a child that takes the write lock on .parentlock and then sleeps until it is killed, with
 * a pipe telling the parent whether the lock was taken. The destructor kills and reaps the child,
 * which releases the lock.
 */
#include "HeldProfileLock.h"

#include <QDir>
#include <QFile>

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

HeldProfileLock::HeldProfileLock(const QString& Profile) {
    const QByteArray path =
        QFile::encodeName(QDir(Profile).filePath(QStringLiteral(".parentlock")));
    int ready[2];
    if (pipe(ready) != 0)
        return;
    const pid_t child = fork();
    if (child == 0) {
        // Only async-signal-safe calls between fork and _exit.
        close(ready[0]);
        const int fd = open(path.constData(), O_RDWR | O_CREAT, 0600);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        // F_SETLK does not wait: it fails at once when another process holds a conflicting lock.
        const char held = fd >= 0 && fcntl(fd, F_SETLK, &lock) == 0 ? 1 : 0;
        if (write(ready[1], &held, 1) != 1 || held == 0)
            _exit(1);
        for (;;)
            pause();
    }
    // Closing the parent's write end lets read return 0 when the child exits without writing,
    // instead of blocking.
    close(ready[1]);
    char held = 0;
    const bool told = child > 0 && read(ready[0], &held, 1) == 1;
    close(ready[0]);
    if (told && held == 1) {
        FChild = child;
        return;
    }
    if (child > 0) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
}

HeldProfileLock::~HeldProfileLock() {
    if (FChild <= 0)
        return;
    kill(FChild, SIGKILL);
    waitpid(FChild, nullptr, 0);
}

pid_t DeadProcessId() {
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}
