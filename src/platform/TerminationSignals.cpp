/*
 * Turns SIGTERM, SIGHUP and SIGINT into the received Qt signal. The handler only writes the signal
 * number as one byte into a socket pair, since write is async-signal-safe. A QSocketNotifier on
 * the other end wakes the event loop, which reads the bytes and emits received for each. The
 * socket pair is shared by the whole program, so only one instance may exist at a time.
 */
#include "TerminationSignals.h"

#include "Assert.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int Handled[] = {SIGTERM, SIGHUP, SIGINT};

// [0] is read in the event loop, [1] written by the handler.
int SignalPipe[2] = {-1, -1};

void WriteSignal(int Signal) {
    // errno is restored because the handler can interrupt code that is about to inspect it.
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(Signal);
    // Nothing can be done about a full pipe here; the signals already in it do the same job.
    [[maybe_unused]] const ssize_t written = ::write(SignalPipe[1], &number, 1);
    errno = saved;
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    Assert(SignalPipe[0] < 0, QStringLiteral("Only one TerminationSignals at a time"));
    // On failure no handler is installed and the signals keep their default action.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, SignalPipe) != 0)
        return;
    FNotifier = new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &TerminationSignals::readSignal);
    struct sigaction action {};
    action.sa_handler = WriteSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (const int signal : Handled)
        sigaction(signal, &action, nullptr);
}

TerminationSignals::~TerminationSignals() {
    struct sigaction action {};
    // Defaults are restored before the sockets close, so a late signal never writes to a closed
    // descriptor.
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int signal : Handled)
        sigaction(signal, &action, nullptr);
    delete FNotifier;
    for (int& end : SignalPipe) {
        if (end >= 0)
            ::close(end);
        // Reset to -1 so a later instance passes the constructor's check.
        end = -1;
    }
}

void TerminationSignals::readSignal() {
    unsigned char number = 0;
    // The socket is non-blocking, so the loop ends once every queued byte has been read.
    while (::read(SignalPipe[0], &number, 1) == 1)
        emit received(number);
}
