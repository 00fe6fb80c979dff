#pragma once

#include "TWMCopyData.h"

#include <QFile>
#include <QLocalServer>
#include <QString>

#include <functional>

class QLocalSocket;
class QTimer;

// The listening side of the rendezvous where a second copy of a program finds the first: a local
// socket that only this user can reach. Each connection carries one message; the handler handles
// it and sets its Result, which goes back before the connection closes, so that the sender knows
// the message was handled when the answer arrives.
//
// A lock file beside the socket, held while listening, lets only one server hold a name: Qt
// replaces the socket file of a live server when access is restricted, which would leave the
// first copy running where nobody can reach it.
//
// A server stops listening when the application's event loop ends: no message could be handled
// after that, and a copy that is ending must not take in a sender that will then find no window.
class SingleInstanceServer {
public:
    using THandler = std::function<void(TWMCopyData& Msg)>;

    // How long a connection may take to deliver its message, and how long a sender waits for the
    // answer, in milliseconds, so that a hung copy cannot hang another.
    static inline int Timeout = 5000;
    // A longer message is refused unread: no command line comes near it.
    static constexpr quint32 MaxByteCount = 8 * 1024 * 1024;

    SingleInstanceServer(const QString& ServerName, THandler Handler);
    SingleInstanceServer(const SingleInstanceServer&) = delete;
    SingleInstanceServer& operator=(const SingleInstanceServer&) = delete;
    ~SingleInstanceServer();

    // True once this server listens on its name. False when another live server holds the name
    // or the socket cannot be created. A socket file left by a copy that crashed is replaced.
    bool Listen();
    bool IsListening() const { return FServer.isListening(); }
    // Gives the name up: the socket goes, connections whose message has not been answered end
    // without an answer, and the name is free for another server.
    void Close();
    const QString& ServerName() const { return FServerName; }

    // The socket for a class name: on Unix a path in the user's runtime folder (else the temporary
    // folder), named after the class name and the user's id. A class name that is too long for a
    // socket path, or holds a slash or control character, is cut to a prefix followed by a hash
    // of the whole name, so that different names still get different sockets.
    static QString ServerNameFor(const QString& ClassName);
    // True when a server accepts a connection on ServerName within TimeoutMs.
    static bool Answering(const QString& ServerName, int TimeoutMs);
    // Hands Msg straight to the handler of the server that listens on ServerName in this thread,
    // as a window handles a message sent to it from its own thread: the socket would be read
    // only by the event loop that the sender blocks. False, Msg untouched, when there is none.
    static bool HandledInThisThread(const QString& ServerName, TWMCopyData& Msg);

private:
    bool TakeLock();
    void Register();
    void Unregister();
    void AcceptConnections();
    void ReadMessage(QLocalSocket* Socket, QTimer* Deadline);

    QString FServerName;
    THandler FHandler;
    // Declared before the server, so that the socket file is gone before the lock is released.
    QFile FLockFile;
    QLocalServer FServer;
};
