/*
 * Tests single-instance handover: a running copy listens on a local socket named after the class
 * name and the user id, and a new copy sends it a command line and reads a four-byte answer.
 * Messages are checked byte for byte against a layout built here independently (an 8-byte tag, a
 * 4-byte byte count and UTF-16 text, all lowest byte first), then through a server in this process
 * and through a helper child process that listens, sends or ends on command. init moves the
 * runtime and temporary folders into a private temporary tree and raises the server time-out;
 * cleanup kills any child and restores the environment, so tests cannot meet each other's sockets.
 */
#include "SingleInstanceServer.h"
#include "TAppData.h"
#include "TWMCopyData.h"
#include "TemporaryHome.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <cstring>
#include <memory>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// FNV-1a 64 of "OvaloCopyDataID", spelt out so that a tag that differs between builds, runs or
// processes fails here.
constexpr quint64 OurTag = 0x55dabc6e66c92ac6ULL;
// Any tag other than OurTag; messages carrying it must be refused.
constexpr quint64 ForeignTag = 0x0123456789abcdefULL;

const QString ClassName = QStringLiteral("Pelliwick");

// Value's lowest Size bytes, lowest first: LittleEndian(6, 4) gives 06 00 00 00.
QByteArray LittleEndian(quint64 Value, int Size) {
    QByteArray bytes;
    for (int i = 0; i < Size; ++i)
        bytes += char((Value >> (8 * i)) & 0xFF);
    return bytes;
}

// A message as the layout fixes it, built without the code under test.
QByteArray Message(quint64 Tag, quint32 ByteCount, const QByteArray& Data) {
    // The byte count is written as given, not taken from Data, so tests can send counts that
    // disagree with the data.
    return LittleEndian(Tag, 8) + LittleEndian(ByteCount, 4) + Data;
}

QString UserId() {
    // Server names end in a dash and this user's id.
    return QString::number(::getuid());
}

// A socket file that nobody listens on, as a copy that crashed leaves it.
bool CreateStaleSocket(const QString& Path) {
    // Zero-initialised so sun_path stays terminated; a path that leaves no room for the
    // terminating zero is refused.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(Path);
    if (encoded.size() >= qsizetype(sizeof(address.sun_path)))
        return false;
    std::memcpy(address.sun_path, encoded.constData(), encoded.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    // Binding creates the socket file; closing without listen or unlink leaves the file behind
    // with no listener.
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return bound;
}

// Sends Bytes in two parts, so that the receiver has to put the message together, and returns
// the answer; -1 when none came.
qint64 Exchange(const QString& Name, const QByteArray& Bytes) {
    QLocalSocket client;
    client.connectToServer(Name);
    if (!client.waitForConnected(1000))
        return -1;
    // Splitting after five bytes cuts the tag in half; processEvents lets a server in this thread
    // read the first part alone, so it must wait for the rest. Every message sent here has at
    // least twelve bytes.
    client.write(Bytes.first(5));
    client.flush();
    QCoreApplication::processEvents();
    client.write(Bytes.sliced(5));
    client.flush();
    // Waits up to 30 s for the whole answer or for the server to hang up; a hang-up or a short
    // answer gives -1.
    const bool ended = QTest::qWaitFor(
        [&client] {
            return client.bytesAvailable() >= 4 || client.state() == QLocalSocket::UnconnectedState;
        },
        30000);
    const QByteArray reply = client.read(4);
    if (!ended || reply.size() != 4)
        return -1;
    // The top byte is widened to qint64 before the shift so a byte of 0x80 or more cannot make the
    // value negative; 2006 arrives as d6 07 00 00.
    return quint8(reply[0]) | quint8(reply[1]) << 8 | quint8(reply[2]) << 16 |
           qint64(quint8(reply[3])) << 24;
}

} // namespace

class TestSingleInstance : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void noRunningCopy_data();
    void noRunningCopy();
    void serializedLayout_data();
    void serializedLayout();
    void extractData_data();
    void extractData();
    void restore_data();
    void restore();
    void answerTravelsBack_data();
    void answerTravelsBack();
    void unfinishedMessagesAreDropped_data();
    void unfinishedMessagesAreDropped();
    void serverNames_data();
    void serverNames();
    void staleSocketDoesNotBlockListening();
    void secondServerCannotTakeTheName();
    void hungPeerTimesOut();
    void resurrectsACopyInThisProcess_data();
    void resurrectsACopyInThisProcess();
    void resurrectsAnotherProcess();
    void anotherProcessResurrectsThisOne();
    void runningCopyKeepsTheNameUntilItCrashes();
    void endingCopyGivesUpTheName();

private:
    std::unique_ptr<TemporaryHome> FHome;
    std::unique_ptr<QTemporaryDir> FTemp;
    // The private folder XDG_RUNTIME_DIR points at, where server sockets are expected.
    QString FRuntime;
    // Each variable SetEnvironment changed, with its earlier value or nullopt when it was unset,
    // for cleanup to put back.
    QList<QPair<QByteArray, std::optional<QByteArray>>> FSavedEnvironment;
    // The helper process of the current test, if any.
    std::unique_ptr<QProcess> FChild;

    void SetEnvironment(const char* Name, const QString& Value);
    bool MakePrivateFolder(const QString& Path);
    void StartChild(const QStringList& Arguments);
    bool ChildSays(const QByteArray& Line);
};

namespace {

// The running copy of a test: a minimised main form, listening; accepted command lines go to
// Got. Null when it could not listen.
TForm* ListenMinimised(TAppData& App, QStringList& Got) {
    // Returns the form only when listening succeeded; the callback collects each accepted command
    // line into Got.
    TForm* form = App.CreateMainForm<TForm>(true, false, flNone);
    form->showMinimized();
    return App.ListenForOtherInstances([&Got](const QString& CommandLine) { Got << CommandLine; })
               ? form
               : nullptr;
}

} // namespace

void TestSingleInstance::init() {
    FHome = std::make_unique<TemporaryHome>();
    FTemp = std::make_unique<QTemporaryDir>();
    QVERIFY(FHome->isValid() && FTemp->isValid());
    // The rendezvous must not meet a copy that runs outside the test, not even in the temporary
    // folder that serves when the runtime folder cannot.
    FRuntime = FTemp->filePath(QStringLiteral("runtime"));
    QVERIFY(MakePrivateFolder(FRuntime));
    QVERIFY(MakePrivateFolder(FTemp->filePath(QStringLiteral("tmp"))));
    SetEnvironment("XDG_RUNTIME_DIR", FRuntime);
    // TMPDIR also points into the tree, as the folder used when a socket path would not fit under
    // the runtime folder (see serverNames).
    SetEnvironment("TMPDIR", FTemp->filePath(QStringLiteral("tmp")));
    // Long enough for a child process under the sanitizers on a busy machine; only the hung peer
    // needs a short one.
    SingleInstanceServer::Timeout = 30000;
}

void TestSingleInstance::cleanup() {
    if (FChild) {
        // The child is killed first, so a leftover listener cannot outlive its test.
        FChild->kill();
        FChild->waitForFinished();
        FChild.reset();
    }
    for (const auto& [name, value] : FSavedEnvironment) {
        // A variable that was unset before is unset again rather than left empty.
        if (value)
            qputenv(name.constData(), *value);
        else
            qunsetenv(name.constData());
    }
    FSavedEnvironment.clear();
    FTemp.reset();
    FHome.reset();
}

void TestSingleInstance::SetEnvironment(const char* Name, const QString& Value) {
    // The earlier value is recorded before the change.
    FSavedEnvironment.append({QByteArray(Name), qEnvironmentVariableIsSet(Name)
                                                    ? std::optional<QByteArray>(qgetenv(Name))
                                                    : std::nullopt});
    qputenv(Name, QFile::encodeName(Value));
}

bool TestSingleInstance::MakePrivateFolder(const QString& Path) {
    // Owner read, write and search only; false when either making or restricting the folder fails.
    return QDir().mkpath(Path) &&
           QFile::setPermissions(Path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestSingleInstance::StartChild(const QStringList& Arguments) {
    FChild = std::make_unique<QProcess>();
    // The child's error output goes straight to the test log; its standard output is kept for
    // ChildSays.
    FChild->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // SINGLE_INSTANCE_CHILD is the helper's path given by the build; the first argument picks its
    // mode: listen, send or end.
    FChild->start(QStringLiteral(SINGLE_INSTANCE_CHILD), Arguments);
}

// True when the child's next line of output is Line.
bool TestSingleInstance::ChildSays(const QByteArray& Line) {
    const auto lineOrEnd = [this] {
        return FChild->canReadLine() || FChild->state() == QProcess::NotRunning;
    };
    // Waits up to 60 s; false on a time-out, an ended child with no line left, or any other line.
    // Each call consumes one line, so calls must follow the child's output in order.
    return QTest::qWaitFor(lineOrEnd, 60000) && FChild->readLine() == Line + '\n';
}

void TestSingleInstance::noRunningCopy_data() {
    QTest::addColumn<bool>("staleSocket");
    QTest::newRow("nothing there") << false;
    QTest::newRow("socket left by a crash") << true;
}

void TestSingleInstance::noRunningCopy() {
    QFETCH(bool, staleSocket);
    if (staleSocket)
        QVERIFY(CreateStaleSocket(SingleInstanceServer::ServerNameFor(ClassName)));
    // Taken after the stale socket is made, so the comparison shows that neither call created or
    // removed a file, the stale socket included.
    const QStringList before = QDir(FRuntime).entryList(QDir::System | QDir::Files);
    // A sender that waited for an answer here would make the test run into its own time-out.
    SingleInstanceServer::Timeout = 600000;
    QVERIFY(!TAppData::InstanceRunning(ClassName));
    // With nobody answering, resurrection reports 0.
    QCOMPARE(TAppData::ResurectInstance(ClassName, QStringLiteral("abc")), 0u);
    QCOMPARE(QDir(FRuntime).entryList(QDir::System | QDir::Files), before);
}

void TestSingleInstance::serializedLayout_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    // Count 6 for three UTF-16 units of two bytes each; the first eight bytes are OurTag lowest
    // byte first.
    QTest::newRow("three characters")
        << QStringLiteral("abc") << QByteArray::fromHex("c62ac9666ebcda55 06000000 610062006300");
    // One character outside the basic plane is two UTF-16 units, so the count is 4.
    QTest::newRow("surrogate pair") << QStringLiteral("\U0001F600")
                                    << QByteArray::fromHex("c62ac9666ebcda55 04000000 3dd800de");
    // An empty text is a count of 0 and no data bytes.
    QTest::newRow("empty") << QString() << QByteArray::fromHex("c62ac9666ebcda55 00000000");
}

void TestSingleInstance::serializedLayout() {
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    const TWMCopyData msg = TWMCopyData::ForText(OurTag, text);
    QCOMPARE(msg.Serialized(), bytes);
    const TWMCopyData back = TWMCopyData::Deserialized(bytes);
    QCOMPARE(back.dwData, OurTag);
    QCOMPARE(back.Text(), text);
    // The reply is the answer number alone, four bytes lowest first: 2006 is 0x07D6.
    QCOMPARE(TWMCopyData::SerializedReply(2006), QByteArray::fromHex("d6070000"));
}

void TestSingleInstance::extractData_data() {
    QTest::addColumn<quint64>("tag");
    QTest::addColumn<quint32>("byteCount");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("text");
    QTest::addColumn<quint32>("result");
    QTest::addColumn<bool>("restored");
    const QByteArray abc = QByteArray::fromHex("610062006300");
    // Accepted messages set Result to 2006 and restore the form; refused ones leave Result at 7.
    QTest::newRow("three characters")
        << OurTag << 6u << abc << true << QStringLiteral("abc") << 2006u << true;
    QTest::newRow("surrogate pair") << OurTag << 4u << QByteArray::fromHex("3dd800de") << true
                                    << QStringLiteral("\U0001F600") << 2006u << true;
    // An odd count keeps only whole units: 5 bytes give two units, "ab".
    QTest::newRow("odd byte count")
        << OurTag << 5u << abc << true << QStringLiteral("ab") << 2006u << true;
    // A count beyond the data is cut to the data present: 2 bytes give "a".
    QTest::newRow("count beyond the data")
        << OurTag << 6u << abc.first(2) << true << QStringLiteral("a") << 2006u << true;
    // An empty message is refused yet still brings the form back, unlike a foreign tag, which
    // changes nothing.
    QTest::newRow("empty") << OurTag << 0u << QByteArray() << false << QString() << 7u << true;
    QTest::newRow("foreign tag") << ForeignTag << 6u << abc << false << QString() << 7u << false;
}

void TestSingleInstance::extractData() {
    QFETCH(quint64, tag);
    QFETCH(quint32, byteCount);
    QFETCH(QByteArray, data);
    QFETCH(bool, accepted);
    QFETCH(QString, text);
    QFETCH(quint32, result);
    QFETCH(bool, restored);
    TAppData app(ClassName);
    TForm* form = app.CreateMainForm<TForm>(true, false, flNone);
    form->showMinimized();

    TWMCopyData msg;
    msg.dwData = tag;
    msg.cbData = byteCount;
    msg.lpData = data;
    // A result that nobody sets must stay as it was.
    msg.Result = 7;
    QString s = QStringLiteral("left over");
    // s is overwritten in every row, with an empty string when the message is refused.
    QCOMPARE(app.ExtractData(msg, s), accepted);
    QCOMPARE(s, text);
    QCOMPARE(msg.Result, result);
    QCOMPARE(form->isMinimized(), !restored);
}

void TestSingleInstance::restore_data() {
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    // With -1 the form is never shown before Restore, which must then show it in its normal state.
    QTest::newRow("never shown") << -1 << int(Qt::WindowNoState);
    QTest::newRow("minimised") << int(Qt::WindowMinimized) << int(Qt::WindowNoState);
    // A form minimised from the maximised state goes back to maximised, not to normal.
    QTest::newRow("minimised from maximised")
        << int(Qt::WindowMinimized | Qt::WindowMaximized) << int(Qt::WindowMaximized);
}

void TestSingleInstance::restore() {
    QFETCH(int, before);
    QFETCH(int, after);
    TAppData app(ClassName);
    TForm* form = app.CreateMainForm<TForm>(true, false, flNone);
    if (before >= 0) {
        form->setWindowState(Qt::WindowStates(before));
        form->show();
    }
    // Another window of the program has the focus, as when the user worked in the log window.
    QWidget other;
    other.show();
    other.activateWindow();
    QTRY_VERIFY(other.isActiveWindow());
    app.Restore();
    QVERIFY(form->isVisible());
    // WindowActive is masked out because it follows the focus, checked separately below.
    QCOMPARE(int(form->windowState() & ~Qt::WindowActive), after);
    // Restore must also take the focus from the other window.
    QTRY_VERIFY(form->isActiveWindow());
}

void TestSingleInstance::answerTravelsBack_data() {
    QTest::addColumn<quint64>("tag");
    QTest::addColumn<qint64>("reply");
    QTest::addColumn<QStringList>("received");
    QTest::newRow("accepted") << OurTag << qint64(2006) << QStringList{QStringLiteral("abc")};
    // A foreign tag is still answered, with 0, and neither passes the text on nor restores the
    // form.
    QTest::newRow("foreign tag") << ForeignTag << qint64(0) << QStringList();
}

void TestSingleInstance::answerTravelsBack() {
    QFETCH(quint64, tag);
    QFETCH(qint64, reply);
    QFETCH(QStringList, received);
    TAppData app(ClassName);
    QStringList got;
    TForm* form = ListenMinimised(app, got);
    QVERIFY(form != nullptr);
    QString name;
    // Fills name with the socket name the app listens on.
    app.SetSingleInstanceName(name);

    QCOMPARE(Exchange(name, Message(tag, 6, QByteArray::fromHex("610062006300"))), reply);
    QCOMPARE(got, received);
    QCOMPARE(form->isMinimized(), received.isEmpty());
}

void TestSingleInstance::unfinishedMessagesAreDropped_data() {
    QTest::addColumn<QByteArray>("bytes");
    // The count promises six bytes but only two arrive; the server must give up after Timeout.
    QTest::newRow("data never completed") << Message(OurTag, 6, QByteArray::fromHex("6100"));
    // A count above MaxByteCount must be refused from the header alone, however little data
    // follows.
    QTest::newRow("more than a command line")
        << Message(OurTag, SingleInstanceServer::MaxByteCount + 1, QByteArray::fromHex("6100"));
}

void TestSingleInstance::unfinishedMessagesAreDropped() {
    QFETCH(QByteArray, bytes);
    SingleInstanceServer::Timeout = 200;
    TAppData app(ClassName);
    QStringList got;
    TForm* form = ListenMinimised(app, got);
    QVERIFY(form != nullptr);
    QString name;
    app.SetSingleInstanceName(name);

    QLocalSocket client;
    client.connectToServer(name);
    QVERIFY(client.waitForConnected(1000));
    client.write(bytes);
    client.flush();
    // The server hangs up without writing anything, so nothing reaches got and the form stays
    // minimised.
    QTRY_COMPARE(client.state(), QLocalSocket::UnconnectedState);
    QCOMPARE(client.bytesAvailable(), 0);
    QVERIFY(got.isEmpty());
    QVERIFY(form->isMinimized());
}

void TestSingleInstance::serverNames_data() {
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("neighbour");
    QTest::addColumn<int>("runtimeLength");
    QTest::addColumn<bool>("asIs");
    // neighbour is a class name close to className whose server name must differ; asIs says
    // whether className appears unchanged in the socket name.
    QTest::newRow("short") << ClassName << QStringLiteral("Pelliwicks") << 0 << true;
    // Names too long for a socket path must be shortened, yet a change in the last character must
    // still give another name.
    QTest::newRow("long") << QString(300, u'x') << QString(299, u'x') + u'y' << 0 << false;
    // 200 é are 400 bytes in UTF-8, so the limit that matters is in bytes, not characters.
    QTest::newRow("long, not ASCII")
        << QString(200, QChar(0xE9)) << QString(199, QChar(0xE9)) + u'e' << 0 << false;
    // A slash cannot stay in a file name; the result must still differ from the name that already
    // has an underscore.
    QTest::newRow("slash") << QStringLiteral("Ostrevan/Pelliwick")
                           << QStringLiteral("Ostrevan_Pelliwick") << 0 << false;
    // With a 100-byte runtime folder, a slash, the class name, a dash and the user id no longer
    // fit sun_path, so the name is expected in the tmp folder under TMPDIR.
    QTest::newRow("runtime folder too deep")
        << ClassName << QStringLiteral("Pelliwicks") << 100 << true;
}

void TestSingleInstance::serverNames() {
    QFETCH(QString, className);
    QFETCH(QString, neighbour);
    QFETCH(int, runtimeLength);
    QFETCH(bool, asIs);
    QString folder = FRuntime;
    if (runtimeLength > 0) {
        // Makes FRuntime, a slash and the padding exactly runtimeLength bytes: a 40-byte FRuntime
        // gets 59 d's.
        const int padding = runtimeLength - int(QFile::encodeName(FRuntime).size()) - 1;
        QVERIFY(padding > 0);
        const QString deep = FRuntime + u'/' + QString(padding, u'd');
        QVERIFY(MakePrivateFolder(deep));
        SetEnvironment("XDG_RUNTIME_DIR", deep);
        folder = FTemp->filePath(QStringLiteral("tmp"));
    }

    const QString name = SingleInstanceServer::ServerNameFor(className);
    // Every name must fit sun_path with room for the terminating zero, lie in the expected folder
    // and end in the user id.
    QVERIFY(QFile::encodeName(name).size() < qsizetype(sizeof(sockaddr_un::sun_path)));
    QCOMPARE(QFileInfo(name).path(), folder);
    QVERIFY(name.endsWith(u'-' + UserId()));
    if (asIs)
        QCOMPARE(name, folder + u'/' + className + u'-' + UserId());
    QCOMPARE_NE(SingleInstanceServer::ServerNameFor(neighbour), name);

    // A real server on the name must be reachable, and its socket file must give group and others
    // no access.
    SingleInstanceServer server(name, {});
    QVERIFY(server.Listen());
    QVERIFY(SingleInstanceServer::Answering(name, 1000));
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    QCOMPARE(QFileInfo(name).permissions() & others, QFile::Permissions());
}

void TestSingleInstance::staleSocketDoesNotBlockListening() {
    TAppData app(ClassName);
    QString name;
    app.SetSingleInstanceName(name);
    QVERIFY(CreateStaleSocket(name));
    // A socket file with no listener does not count as a running copy, and listening must succeed
    // over it.
    QVERIFY(!app.InstanceRunning());
    QVERIFY(app.ListenForOtherInstances());
    QVERIFY(app.InstanceRunning());
}

void TestSingleInstance::secondServerCannotTakeTheName() {
    const QString name = SingleInstanceServer::ServerNameFor(ClassName);
    // The two handlers set different results, so the answer shows which server replied.
    SingleInstanceServer first(name, [](TWMCopyData& Msg) { Msg.Result = 1; });
    QVERIFY(first.Listen());
    {
        SingleInstanceServer second(name, [](TWMCopyData& Msg) { Msg.Result = 2; });
        QVERIFY(!second.Listen());
        QVERIFY(!second.IsListening());
    }
    // Neither the attempt nor the end of the second server took the first one's socket away.
    QCOMPARE(Exchange(name, Message(OurTag, 2, QByteArray::fromHex("6100"))), 1);
}

void TestSingleInstance::hungPeerTimesOut() {
    SingleInstanceServer::Timeout = 200;
    // Nothing runs this server's event loop while the test waits: the system accepts the
    // connection, and nobody ever reads or answers.
    QLocalServer hung;
    // InstanceRunning needs only a connection; resurrection waits for an answer and gives 0 after
    // the 200 ms time-out.
    QVERIFY(hung.listen(SingleInstanceServer::ServerNameFor(ClassName)));
    QVERIFY(TAppData::InstanceRunning(ClassName));
    QCOMPARE(TAppData::ResurectInstance(ClassName, QStringLiteral("abc")), 0u);
}

void TestSingleInstance::resurrectsACopyInThisProcess_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<quint32>("reply");
    QTest::addColumn<QStringList>("received");
    QTest::newRow("three characters")
        << QStringLiteral("abc") << 2006u << QStringList{QStringLiteral("abc")};
    // An empty text is answered with 0 and not passed on, yet the form is still restored.
    QTest::newRow("empty") << QString() << 0u << QStringList();
}

// The listener is this thread's own: nobody else could read the message while the call waits.
void TestSingleInstance::resurrectsACopyInThisProcess() {
    QFETCH(QString, text);
    QFETCH(quint32, reply);
    QFETCH(QStringList, received);
    TAppData app(ClassName);
    QStringList got;
    TForm* form = ListenMinimised(app, got);
    QVERIFY(form != nullptr);

    QCOMPARE(app.ResurectInstance(text), reply);
    QCOMPARE(got, received);
    QVERIFY(!form->isMinimized());
}

void TestSingleInstance::resurrectsAnotherProcess() {
    StartChild({QStringLiteral("listen"), ClassName});
    // The child prints listening once its server is up, then the text it received and restored,
    // and must end with exit code 0.
    QVERIFY(ChildSays("listening"));
    QVERIFY(TAppData::InstanceRunning(ClassName));
    QCOMPARE(TAppData::ResurectInstance(ClassName, QStringLiteral("abc")), 2006u);
    QVERIFY(ChildSays("abc"));
    QVERIFY(ChildSays("restored"));
    QVERIFY(FChild->waitForFinished(60000));
    QCOMPARE(FChild->exitStatus(), QProcess::NormalExit);
    QCOMPARE(FChild->exitCode(), 0);
}

void TestSingleInstance::anotherProcessResurrectsThisOne() {
    TAppData app(ClassName);
    QStringList got;
    TForm* form = ListenMinimised(app, got);
    QVERIFY(form != nullptr);

    StartChild({QStringLiteral("send"), ClassName, QStringLiteral("abc")});
    // The child prints the answer number it got back.
    QVERIFY(ChildSays("2006"));
    QCOMPARE(got, QStringList{QStringLiteral("abc")});
    QVERIFY(!form->isMinimized());
}

void TestSingleInstance::runningCopyKeepsTheNameUntilItCrashes() {
    StartChild({QStringLiteral("listen"), ClassName});
    QVERIFY(ChildSays("listening"));
    {
        TAppData second(ClassName);
        // While the child listens, a second copy cannot take the name.
        QVERIFY(!second.ListenForOtherInstances());
    }
    QVERIFY(TAppData::InstanceRunning(ClassName));

    // Killing leaves the socket file behind with nobody listening; that must read as no running
    // copy, and a new copy must be able to listen on the name.
    FChild->kill();
    QVERIFY(FChild->waitForFinished(60000));
    QVERIFY(QFileInfo::exists(SingleInstanceServer::ServerNameFor(ClassName)));
    QVERIFY(!TAppData::InstanceRunning(ClassName));
    TAppData app(ClassName);
    QVERIFY(app.ListenForOtherInstances());
    QVERIFY(app.InstanceRunning());
}

// A copy whose window has closed takes a while to save and go: meanwhile a new copy neither
// hands over to it nor waits for it.
void TestSingleInstance::endingCopyGivesUpTheName() {
    StartChild({QStringLiteral("end"), ClassName});
    QVERIFY(ChildSays("listening"));
    FChild->write("close\n");
    // ending marks that the child's window has closed while its process keeps running.
    QVERIFY(ChildSays("ending"));

    QVERIFY(!TAppData::InstanceRunning(ClassName));
    TAppData app(ClassName);
    QVERIFY(app.ListenForOtherInstances());
    QCOMPARE(FChild->state(), QProcess::Running);
    // Closing the child's input lets it finish; it must then end normally.
    FChild->closeWriteChannel();
    QVERIFY(FChild->waitForFinished(60000));
    QCOMPARE(FChild->exitStatus(), QProcess::NormalExit);
    QCOMPARE(FChild->exitCode(), 0);
}

QTEST_MAIN(TestSingleInstance)
#include "TestSingleInstance.moc"
