// The application object's single-instance part: a second copy finds the running one, hands it
// its command line and brings its main window to the front.
#include "TAppData.h"

#include "Assert.h"
#include "SingleInstanceServer.h"

#include <QDeadlineTimer>
#include <QLocalSocket>

namespace {

// FNV-1a, 64 bits, over the bytes of an ASCII text: a value that every copy computes alike, in
// every process and every run, as the registered window message was on the original platform.
constexpr quint64 Fnv1a64(const char* Text) {
    quint64 hash = 0xcbf29ce484222325ULL;
    for (; *Text; ++Text) {
        hash ^= quint8(*Text);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

int Remaining(const QDeadlineTimer& Deadline) {
    return int(qMax<qint64>(Deadline.remainingTime(), 0));
}

// Blocks without an event loop: the sender is a second copy that has nothing else to do, and a
// nested loop would let its own events run in the middle.
quint32 Send(const QString& ServerName, const TWMCopyData& Msg) {
    const QDeadlineTimer deadline(SingleInstanceServer::Timeout);
    QLocalSocket socket;
    socket.connectToServer(ServerName);
    if (!socket.waitForConnected(Remaining(deadline)))
        return 0;
    socket.write(Msg.Serialized());
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(Remaining(deadline)))
            return 0;
    while (socket.bytesAvailable() < TWMCopyData::ReplySize)
        if (!socket.waitForReadyRead(Remaining(deadline)))
            return 0;
    return TWMCopyData::DeserializedReply(socket.read(TWMCopyData::ReplySize));
}

} // namespace

const quint64 TAppData::CopyDataID = Fnv1a64("OvaloCopyDataID");

void TAppData::SetSingleInstanceName(QString& ServerName) const {
    ServerName = SingleInstanceServer::ServerNameFor(FSingleInstClassName);
}

bool TAppData::InstanceRunning() const {
    return InstanceRunning(FSingleInstClassName);
}

bool TAppData::InstanceRunning(const QString& ClassName) {
    return SingleInstanceServer::Answering(SingleInstanceServer::ServerNameFor(ClassName),
                                           SingleInstanceServer::Timeout);
}

quint32 TAppData::ResurectInstance(const QString& CommandLine) const {
    return ResurectInstance(FSingleInstClassName, CommandLine);
}

quint32 TAppData::ResurectInstance(const QString& ClassName, const QString& CommandLine) {
    const QString serverName = SingleInstanceServer::ServerNameFor(ClassName);
    TWMCopyData msg = TWMCopyData::ForText(CopyDataID, CommandLine);
    if (SingleInstanceServer::HandledInThisThread(serverName, msg))
        return msg.Result;
    return Send(serverName, msg);
}

bool TAppData::ListenForOtherInstances(std::function<void(const QString&)> OnResurected) {
    Assert(!FInstanceServer || !FInstanceServer->IsListening(),
           QStringLiteral("Already listening for other instances!"));
    QString serverName;
    SetSingleInstanceName(serverName);
    auto server = std::make_unique<SingleInstanceServer>(
        serverName, [this, OnResurected = std::move(OnResurected)](TWMCopyData& Msg) {
            QString commandLine;
            if (ExtractData(Msg, commandLine) && OnResurected)
                OnResurected(commandLine);
        });
    if (!server->Listen())
        return false;
    FInstanceServer = std::move(server);
    return true;
}

void TAppData::StopListeningForOtherInstances() {
    // Closed rather than freed: this may run inside the server's own handler.
    if (FInstanceServer)
        FInstanceServer->Close();
}

bool TAppData::ExtractData(TWMCopyData& Msg, QString& s) {
    s.clear();
    if (Msg.dwData != CopyDataID)
        return false;
    bool accepted = false;
    if (Msg.cbData > 0) {
        s = Msg.Text();
        Msg.Result = TWMCopyData::Accepted;
        accepted = true;
    }
    Restore();
    return accepted;
}

void TAppData::Restore() {
    TForm* form = TForm::ApplicationMainForm();
    if (!form)
        return;
    form->show();
    // Only the minimised flag goes: a window minimised from maximised comes back maximised, as
    // the window manager's own restore brings it back.
    if (form->isMinimized())
        form->setWindowState(form->windowState() & ~Qt::WindowMinimized);
    // Each window is restored on its own here; there is no application window to restore.
    form->activateWindow();
    form->raise();
}
