#pragma once

#include <QObject>

class QSocketNotifier;

// Brings SIGTERM, SIGHUP and SIGINT (a logout, `kill`, Ctrl-C) into the event loop: the handler
// only writes the signal's number into a pipe, and received() is emitted from the loop. One
// instance at a time; while it lives, these signals no longer end the process by themselves.
class TerminationSignals : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

signals:
    void received(int signal);

private:
    void readSignal();

    QSocketNotifier* FNotifier = nullptr;
};
