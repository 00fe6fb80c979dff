#include "SingleInstanceServer.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QHash>
#include <QLocalSocket>
#include <QMutex>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <optional>

#ifdef Q_OS_UNIX
#include <sys/file.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace {

// The servers that listen in this process, by name. A sender may run in any thread.
struct ListeningServers {
    QMutex Mutex;
    QHash<QString, SingleInstanceServer*> ByName;
};

ListeningServers& Listening() {
    static ListeningServers servers;
    return servers;
}

QString UserId() {
#ifdef Q_OS_UNIX
    return QString::number(::getuid());
#else
    return qEnvironmentVariable("USERNAME");
#endif
}

bool RefusedInName(QChar c) {
    return c == u'/' || c == u'\\' || c.unicode() < 32;
}

QString NameHash(const QString& ClassName) {
    const QByteArray digest =
        QCryptographicHash::hash(ClassName.toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toHex().first(16));
}

// The class name followed by Suffix when it can name a socket as it is; otherwise a prefix of
// it, with refused characters replaced, followed by a hash of the whole name and Suffix, the
// prefix as long as Fits allows for the whole leaf.
template <class TFits>
std::optional<QString> LeafName(const QString& ClassName, const QString& Suffix, TFits Fits) {
    const bool usable = std::none_of(ClassName.begin(), ClassName.end(), RefusedInName);
    if (usable && Fits(ClassName + Suffix))
        return ClassName + Suffix;
    const QString tail = u'-' + NameHash(ClassName) + Suffix;
    // Every character takes at least a byte, so a longer prefix would never fit a socket path.
    QString prefix = ClassName.first(qMin<qsizetype>(ClassName.size(), 128));
    for (QChar& c : prefix)
        if (RefusedInName(c))
            c = u'_';
    while (!prefix.isEmpty() && !Fits(prefix + tail)) {
        prefix.chop(1);
        if (!prefix.isEmpty() && prefix.back().isHighSurrogate())
            prefix.chop(1);
    }
    if (!Fits(prefix + tail))
        return std::nullopt;
    return prefix + tail;
}

} // namespace

SingleInstanceServer::SingleInstanceServer(const QString& ServerName, THandler Handler)
    : FServerName(ServerName), FHandler(std::move(Handler)),
      FLockFile(ServerName + QStringLiteral(".lock")) {
    FServer.setSocketOptions(QLocalServer::UserAccessOption);
    QObject::connect(&FServer, &QLocalServer::newConnection, &FServer,
                     [this] { AcceptConnections(); });
    // The window and the settings are taken down after the loop has ended, which takes a while;
    // a sender let in meanwhile would wait for an answer that never comes, and end.
    if (QCoreApplication* application = QCoreApplication::instance())
        QObject::connect(application, &QCoreApplication::aboutToQuit, &FServer,
                         [this] { Close(); });
}

SingleInstanceServer::~SingleInstanceServer() {
    Close();
}

void SingleInstanceServer::Close() {
    Unregister();
    // The socket file goes first: once the lock is free a new copy may create its own.
    FServer.close();
    // A sender waiting for its answer learns at once that none will come.
    for (QLocalSocket* socket : FServer.findChildren<QLocalSocket*>(Qt::FindDirectChildrenOnly))
        socket->abort();
    FLockFile.close();
}

QString SingleInstanceServer::ServerNameFor(const QString& ClassName) {
    const QString suffix = u'-' + UserId();
#ifdef Q_OS_UNIX
    constexpr qsizetype addressBytes = sizeof(sockaddr_un::sun_path);
    // Qt refuses a name that leaves less than two bytes of the address free.
    constexpr qsizetype maxNameBytes = addressBytes - 2;
    // Qt binds a restricted socket first as "s" in a new folder "." + six characters beside the
    // name, then moves it into place; that path needs only the terminating zero.
    constexpr qsizetype maxFolderBytes = addressBytes - 1 - qsizetype(sizeof("/.XXXXXX/s") - 1);
    // The runtime folder belongs to the user alone; the temporary folders serve when it is
    // missing or too deep for a socket path.
    const QStringList folders = {QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation),
                                 QDir::tempPath(), QStringLiteral("/tmp")};
    for (const QString& folder : folders) {
        const qsizetype folderBytes = QFile::encodeName(folder).size();
        if (folder.isEmpty() || folderBytes > maxFolderBytes)
            continue;
        const auto fits = [&](const QString& leaf) {
            return folderBytes + 1 + QFile::encodeName(leaf).size() <= maxNameBytes;
        };
        if (const std::optional<QString> leaf = LeafName(ClassName, suffix, fits))
            return folder + u'/' + *leaf;
    }
    return QStringLiteral("/tmp/") + NameHash(ClassName) + suffix;
#else
    // Qt turns the name into a pipe name; such names are long enough for any class name.
    return *LeafName(ClassName, suffix, [](const QString&) { return true; });
#endif
}

bool SingleInstanceServer::Answering(const QString& ServerName, int TimeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(ServerName);
    return socket.waitForConnected(TimeoutMs);
}

bool SingleInstanceServer::HandledInThisThread(const QString& ServerName, TWMCopyData& Msg) {
    SingleInstanceServer* server = nullptr;
    {
        ListeningServers& listening = Listening();
        const QMutexLocker lock(&listening.Mutex);
        server = listening.ByName.value(ServerName);
        // A server of another thread handles the message in its own loop, through the socket.
        if (!server || server->FServer.thread() != QThread::currentThread())
            return false;
    }
    // Only this thread can close or free the server, so it outlives the handler's call.
    if (server->FHandler)
        server->FHandler(Msg);
    return true;
}

void SingleInstanceServer::Register() {
    ListeningServers& listening = Listening();
    const QMutexLocker lock(&listening.Mutex);
    listening.ByName.insert(FServerName, this);
}

void SingleInstanceServer::Unregister() {
    ListeningServers& listening = Listening();
    const QMutexLocker lock(&listening.Mutex);
    if (listening.ByName.value(FServerName) == this)
        listening.ByName.remove(FServerName);
}

bool SingleInstanceServer::Listen() {
    if (FServer.isListening())
        return true;
    if (!TakeLock())
        return false;
    // Listening cannot tell a live server from a leftover: with restricted access Qt replaces
    // whatever file has the name. So ask first; only a name that nobody answers on may go.
    if (!Answering(FServerName, Timeout)) {
        QLocalServer::removeServer(FServerName);
        if (FServer.listen(FServerName)) {
            Register();
            return true;
        }
    }
    FLockFile.close();
    return false;
}

bool SingleInstanceServer::TakeLock() {
#ifdef Q_OS_UNIX
    // The kernel drops the lock when its holder ends, even by a crash, so it never goes stale.
    // The file itself stays: removing it would let a new copy lock a new file while an old copy
    // still holds the removed one.
    if (!FLockFile.open(QIODevice::ReadWrite))
        return false;
    if (::flock(FLockFile.handle(), LOCK_EX | LOCK_NB) == 0)
        return true;
    FLockFile.close();
    return false;
#else
    return true;
#endif
}

void SingleInstanceServer::AcceptConnections() {
    while (QLocalSocket* socket = FServer.nextPendingConnection()) {
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // A peer that never completes its message must not keep its connection for ever.
        auto* deadline = new QTimer(socket);
        deadline->setSingleShot(true);
        QObject::connect(deadline, &QTimer::timeout, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        QObject::connect(socket, &QLocalSocket::readyRead, deadline,
                         [this, socket, deadline] { ReadMessage(socket, deadline); });
        deadline->start(Timeout);
        ReadMessage(socket, deadline);
    }
}

void SingleInstanceServer::ReadMessage(QLocalSocket* Socket, QTimer* Deadline) {
    if (Socket->bytesAvailable() < TWMCopyData::HeaderSize)
        return;
    const quint32 count = TWMCopyData::AnnouncedByteCount(Socket->peek(TWMCopyData::HeaderSize));
    if (count > MaxByteCount) {
        Socket->abort();
        Socket->deleteLater();
        return;
    }
    if (Socket->bytesAvailable() < TWMCopyData::HeaderSize + count)
        return;
    // One message per connection: what follows it is never read, and the handler never runs
    // twice for one sender, even when it runs an event loop of its own.
    Deadline->stop();
    QObject::disconnect(Socket, nullptr, Deadline, nullptr);
    TWMCopyData msg = TWMCopyData::Deserialized(Socket->read(TWMCopyData::HeaderSize + count));
    const QPointer<QLocalSocket> socket(Socket);
    if (FHandler)
        FHandler(msg);
    // A server closed meanwhile belongs to a copy that is ending: its answer would promise a
    // window that is about to go.
    if (!socket || socket->state() != QLocalSocket::ConnectedState)
        return;
    socket->write(TWMCopyData::SerializedReply(msg.Result));
    // Written at once rather than from the event loop, so that the answer leaves even when the
    // handler ends the program.
    socket->flush();
    socket->disconnectFromServer();
}
