/*
 * Tests the registry emulation that keeps keys and string values in a single JSON store file under
 * the user's config folder. Each test gets a fresh temporary folder, and init points
 * XDG_CONFIG_HOME at a config subfolder of it that does not exist yet, so StoreFile resolves there
 * and the first write has to create it. The tests use both the free functions RegReadString and
 * RegWriteString, which report failure through their return value, and TRegistry objects. A
 * TRegistry's open key and access mode decide what its reads and writes may do, and it raises
 * ERegistryException when a write fails.
 */
#include "ERegistryException.h"
#include "Registry.h"
#include "TRegistry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class TestTRegistry : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void storeLivesInTheConfigFolder();
    void writtenValuesReadBack_data();
    void writtenValuesReadBack();
    void missingKeysAndValuesGiveTheDefault();
    void readingCreatesNothing();
    void openKeyResolvesPaths();
    void damagedStoreIsNeitherReadNorOverwritten();
    void failedWritesRaise();

private:
    QByteArray StoreBytes() const;

    // Held by pointer so that init can make a new folder for each test and cleanup can delete it.
    std::unique_ptr<QTemporaryDir> FTemp;
    QString FConfig;
};

void TestTRegistry::init() {
    FTemp = std::make_unique<QTemporaryDir>();
    QVERIFY(FTemp->isValid());
    // The config subfolder is not created here; readingCreatesNothing checks that reads leave it
    // missing.
    FConfig = FTemp->path() + QStringLiteral("/config");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(FConfig));
}

void TestTRegistry::cleanup() {
    qunsetenv("XDG_CONFIG_HOME");
    FTemp.reset();
}

QByteArray TestTRegistry::StoreBytes() const {
    QFile store(TRegistry::StoreFile());
    // A missing or unreadable store gives an empty array, so before-and-after comparisons still
    // work when no store exists yet.
    return store.open(QIODevice::ReadOnly) ? store.readAll() : QByteArray();
}

void TestTRegistry::storeLivesInTheConfigFolder() {
    QCOMPARE(TRegistry::StoreFile(), FConfig + QStringLiteral("/pelliwick-registry.json"));
    // This first write creates both the config folder and the store file.
    QVERIFY(RegWriteString(TRootKey::HKEY_CURRENT_USER, QStringLiteral("Software\\OvaloDesign"),
                           QStringLiteral("Name"), QStringLiteral("Value"), true));
    QVERIFY(QFileInfo(TRegistry::StoreFile()).isFile());
}

void TestTRegistry::writtenValuesReadBack_data() {
    QTest::addColumn<QString>("writeKey");
    QTest::addColumn<QString>("writeName");
    QTest::addColumn<QString>("readKey");
    QTest::addColumn<QString>("readName");
    QTest::addColumn<QString>("value");
    const QString maker = QStringLiteral("Software\\OvaloDesign\\Pelliwick");
    const QString path = QStringLiteral("App data path");
    QTest::newRow("path") << maker << path << maker << path
                          << QStringLiteral("/home/u/.config/Pelliwick/");
    // An empty string is a stored value, so the read must return it rather than the "default"
    // fallback.
    QTest::newRow("empty value") << maker << path << maker << path << QString();
    QTest::newRow("awkward text")
        << maker << path << maker << path
        << QStringLiteral("line\nbreak \"quoted\" C:\\Tools\\ $HOME %PATH% \u00e9\u4e2d");
    // The key path and the value name differ only in case between the write and the read.
    QTest::newRow("names ignore case")
        << QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Pelliwick")
        << QStringLiteral("DisplayName")
        << QStringLiteral("software\\microsoft\\windows\\currentversion\\uninstall\\pelliwick")
        << QStringLiteral("displayname") << QStringLiteral("Pelliwick");
    // A leading, a doubled and a trailing backslash must all resolve to the same key as maker.
    QTest::newRow("leading and doubled delimiters")
        << QStringLiteral("\\Software\\\\OvaloDesign\\Pelliwick\\") << path << maker << path
        << QStringLiteral("/opt/pelliwick/");
}

void TestTRegistry::writtenValuesReadBack() {
    QFETCH(QString, writeKey);
    QFETCH(QString, writeName);
    QFETCH(QString, readKey);
    QFETCH(QString, readName);
    QFETCH(QString, value);
    const TRootKey root = TRootKey::HKEY_CURRENT_USER;
    // A value with the same name under another key must survive the writes below unchanged.
    QVERIFY(RegWriteString(root, QStringLiteral("Software\\Other"), writeName,
                           QStringLiteral("other"), false));
    // Writing twice checks that the second value replaces the first rather than sitting beside it.
    QVERIFY(RegWriteString(root, writeKey, writeName, QStringLiteral("first"), true));
    QVERIFY(RegWriteString(root, writeKey, writeName, value, true));
    QCOMPARE(RegReadString(root, readKey, readName, QStringLiteral("default")), value);
    QCOMPARE(RegReadString(root, QStringLiteral("Software\\Other"), writeName, QString()),
             QStringLiteral("other"));
}

void TestTRegistry::missingKeysAndValuesGiveTheDefault() {
    const TRootKey root = TRootKey::HKEY_CURRENT_USER;
    const QString key = QStringLiteral("Software\\OvaloDesign\\Pelliwick");
    const QString fallback = QStringLiteral("fallback");
    // Nothing has been written yet, so no store exists at all.
    QCOMPARE(RegReadString(root, key, QStringLiteral("Install path"), fallback), fallback);
    QVERIFY(
        RegWriteString(root, key, QStringLiteral("Install path"), QStringLiteral("/opt/"), true));
    // The key now exists, yet another name, an empty name and a subkey all still give the
    // fallback, so values are not inherited from a parent key.
    QCOMPARE(RegReadString(root, key, QStringLiteral("App data path"), fallback), fallback);
    QCOMPARE(RegReadString(root, key, QString(), fallback), fallback);
    QCOMPARE(RegReadString(root, key + QStringLiteral("\\Sub"), QStringLiteral("Install path"),
                           fallback),
             fallback);
}

void TestTRegistry::readingCreatesNothing() {
    const TRootKey root = TRootKey::HKEY_CURRENT_USER;
    const QString missing = QStringLiteral("Software\\OvaloDesign\\Never");
    QCOMPARE(RegReadString(root, missing, QStringLiteral("App data path"), QString()), QString());
    // The failed read did not create the config folder, let alone the store.
    QVERIFY(!QFileInfo::exists(FConfig));

    QVERIFY(RegWriteString(root, QStringLiteral("Software\\OvaloDesign\\Pelliwick"),
                           QStringLiteral("Install path"), QStringLiteral("/opt/"), true));
    const QByteArray before = StoreBytes();
    QCOMPARE(RegReadString(root, missing, QStringLiteral("App data path"), QString()), QString());
    // With Read access, OpenKey refuses a missing key even when asked to create it.
    TRegistry registry(TRegistry::Access::Read);
    QVERIFY(!registry.OpenKey(missing, true));
    QVERIFY(!registry.OpenKeyReadOnly(missing));
    QVERIFY(!registry.KeyExists(missing));
    // None of the read-side calls changed the store's bytes.
    QCOMPARE(StoreBytes(), before);
}

void TestTRegistry::openKeyResolvesPaths() {
    TRegistry registry;
    QVERIFY(registry.OpenKey(QStringLiteral("Software"), true));
    // A path without a leading backslash is taken relative to the open key, which gives the joined
    // path checked next.
    QVERIFY(registry.OpenKey(QStringLiteral("OvaloDesign\\Pelliwick"), true));
    QCOMPARE(registry.CurrentPath(), QStringLiteral("Software\\OvaloDesign\\Pelliwick"));
    registry.WriteString(QStringLiteral("Install path"), QStringLiteral("/opt/"));
    // A leading backslash makes the path absolute from the root, and CurrentPath then carries no
    // leading backslash.
    QVERIFY(registry.KeyExists(QStringLiteral("\\Software\\OvaloDesign")));
    QVERIFY(registry.OpenKey(QStringLiteral("\\Software\\OvaloDesign"), false));
    QCOMPARE(registry.CurrentPath(), QStringLiteral("Software\\OvaloDesign"));
    // The value was written under Pelliwick, so its parent key does not hold it.
    QVERIFY(!registry.ValueExists(QStringLiteral("Install path")));
    registry.CloseKey();
    QVERIFY(!registry.HasCurrentKey());
    // Reopening with different case reaches the same key, and value names also match regardless of
    // case.
    QVERIFY(registry.OpenKeyReadOnly(QStringLiteral("software\\ovalodesign\\pelliwick")));
    QVERIFY(registry.ValueExists(QStringLiteral("INSTALL PATH")));
    QCOMPARE(registry.ReadString(QStringLiteral("Install path")), QStringLiteral("/opt/"));
}

void TestTRegistry::damagedStoreIsNeitherReadNorOverwritten() {
    QVERIFY(QDir().mkpath(FConfig));
    // JSON cut off in the middle of a string.
    const QByteArray damaged = "{\"HKEY_CURRENT_USER\": {\"Software\": {\"Name\": \"Val";
    {
        QFile store(TRegistry::StoreFile());
        QVERIFY(store.open(QIODevice::WriteOnly));
        QCOMPARE(store.write(damaged), damaged.size());
    }
    const TRootKey root = TRootKey::HKEY_CURRENT_USER;
    QCOMPARE(RegReadString(root, QStringLiteral("Software"), QStringLiteral("Name"),
                           QStringLiteral("default")),
             QStringLiteral("default"));
    // The write fails instead of replacing the unreadable store with a new one, and the next check
    // proves the bytes are untouched.
    QVERIFY(!RegWriteString(root, QStringLiteral("Software"), QStringLiteral("Name"),
                            QStringLiteral("new"), true));
    QCOMPARE(StoreBytes(), damaged);
}

void TestTRegistry::failedWritesRaise() {
    const QString key = QStringLiteral("Software\\OvaloDesign\\Pelliwick");
    QVERIFY(RegWriteString(TRootKey::HKEY_CURRENT_USER, key, QStringLiteral("Install path"),
                           QStringLiteral("/opt/"), true));

    TRegistry readOnly(TRegistry::Access::Read);
    // Read access can open the existing key, but any write through it raises.
    QVERIFY(readOnly.OpenKey(key, false));
    QVERIFY_THROWS_EXCEPTION(ERegistryException,
                             readOnly.WriteString(QStringLiteral("Name"), QStringLiteral("v")));
    // A default-constructed registry has no open key, so WriteString raises.
    TRegistry closed;
    QVERIFY_THROWS_EXCEPTION(ERegistryException,
                             closed.WriteString(QStringLiteral("Name"), QStringLiteral("v")));

    // The folder of the store turns into a file between opening the key and writing the value.
    TRegistry registry;
    QVERIFY(registry.OpenKey(key, false));
    QVERIFY(QDir(FConfig).removeRecursively());
    QFile blocker(FConfig);
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    try {
        // With the config folder now a plain file, saving the store fails even though OpenKey
        // succeeded.
        registry.WriteString(QStringLiteral("Install path"), QStringLiteral("/usr/"));
        QFAIL("the write did not raise");
    } catch (const ERegistryException& e) {
        QCOMPARE(e.message(), QStringLiteral("Failed to set data for 'Install path'"));
    }
    // The free function reports the same failure as false rather than as an exception.
    QVERIFY(!RegWriteString(TRootKey::HKEY_CURRENT_USER, key, QStringLiteral("Install path"),
                            QStringLiteral("/usr/"), true));
}

QTEST_GUILESS_MAIN(TestTRegistry)
#include "TestTRegistry.moc"
