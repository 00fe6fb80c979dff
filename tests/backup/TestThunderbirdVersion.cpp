/*
 * Checks three helpers against table rows. The first is a version comparison that must order
 * Mozilla-style version strings. The second is a reader that takes the version before the build
 * suffix from a profile's compatibility text. The third is a lookup that asks a Thunderbird
 * program found on PATH for its version within a time limit. The last test writes a fake program
 * into a temporary folder and puts that folder on PATH, so the answer and its delay are under the
 * test's control, then restores PATH before comparing.
 */
#include "ThunderbirdFixture.h"
#include "ThunderbirdVersion.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

// The version a profile was last used with, the installed Thunderbird's, and which is newer.
class TestThunderbirdVersion : public QObject {
    Q_OBJECT

private slots:
    void comparesAsMozilla_data();
    void comparesAsMozilla();
    void profileLastVersion_data();
    void profileLastVersion();
    void installedVersion_data();
    void installedVersion();
};

// Each row pairs an older version with a newer one. For example, "115.9.1" must come before
// "115.10.0", which fails if parts are compared as text, since "9" sorts after "1".
void TestThunderbirdVersion::comparesAsMozilla_data() {
    QTest::addColumn<QString>("older");
    QTest::addColumn<QString>("newer");
    QTest::newRow("numbers, not texts") << "115.9.1"
                                        << "115.10.0";
    QTest::newRow("major") << "115.5.0"
                           << "128.0";
    QTest::newRow("beta before release") << "128.0b3"
                                         << "128.0";
    QTest::newRow("alpha before beta") << "128.0a1"
                                       << "128.0b1";
    QTest::newRow("beta numbers") << "128.0b9"
                                  << "128.0b10";
    QTest::newRow("plus is the next pre-release") << "1.0"
                                                  << "1.0+";
    QTest::newRow("a star beats any number") << "115.99"
                                             << "115.*";
    QTest::newRow("missing parts are zero") << "115.5.0"
                                            << "115.5.0.1";
}

void TestThunderbirdVersion::comparesAsMozilla() {
    QFETCH(QString, older);
    QFETCH(QString, newer);
    QCOMPARE(CompareMozillaVersions(older, newer), -1);
    QCOMPARE(CompareMozillaVersions(newer, older), 1);
    QCOMPARE(CompareMozillaVersions(older, older), 0);
    QCOMPARE(CompareMozillaVersions(older + QStringLiteral(".0"), older), 0);
}

void TestThunderbirdVersion::profileLastVersion_data() {
    QTest::addColumn<QByteArray>("compatibility");
    QTest::addColumn<QString>("version");
    // The expected version is the LastVersion value up to the underscore, read from the
    // [Compatibility] section only; the other rows expect CR LF endings to be accepted and a key
    // in another section, or no text at all, to give an empty string.
    QTest::newRow("as Thunderbird writes it")
        << QByteArray("[Compatibility]\nLastVersion=115.5.0_20231120100000/20231120100000\n"
                      "LastOSABI=Linux_x86_64-gcc3\nLastPlatformDir=/usr/lib/thunderbird\n")
        << "115.5.0";
    QTest::newRow("CR LF, beta") << QByteArray("\r\n[Compatibility]\r\nLastVersion=128.0b3_2024/"
                                               "2024\r\n")
                                 << "128.0b3";
    QTest::newRow("other section only")
        << QByteArray("[Other]\nLastVersion=1.0_1/1\n[Compatibility]\nLastOSABI=x\n") << "";
    QTest::newRow("empty") << QByteArray() << "";
}

void TestThunderbirdVersion::profileLastVersion() {
    QFETCH(QByteArray, compatibility);
    QFETCH(QString, version);
    QCOMPARE(ProfileLastVersion(compatibility), version);
}

void TestThunderbirdVersion::installedVersion_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("delaySeconds");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QString>("version");
    // The "esr" suffix is dropped and a beta keeps its letter; an answer delayed by 20 seconds
    // must give an empty string, because the lookup stops waiting first.
    QTest::newRow("extended support release")
        << QByteArray("Mozilla Thunderbird 115.5.0esr") << 0 << true << "115.5.0";
    QTest::newRow("beta") << QByteArray("Mozilla Thunderbird 128.0b3") << 0 << true << "128.0b3";
    QTest::newRow("no answer in time")
        << QByteArray("Mozilla Thunderbird 115.5.0") << 20 << true << "";
    QTest::newRow("not installed") << QByteArray() << 0 << false << "";
}

void TestThunderbirdVersion::installedVersion() {
    QFETCH(QByteArray, answer);
    QFETCH(int, delaySeconds);
    QFETCH(bool, installed);
    QFETCH(QString, version);
    QTemporaryDir bin;
    QVERIFY(bin.isValid());
    if (installed)
        ThunderbirdFixture::WriteFakeProgram(bin.path(), answer, delaySeconds);
    const QByteArray path = qgetenv("PATH");
    // Without the program, the search must not reach an installed Thunderbird either.
    qputenv("PATH", QFile::encodeName(bin.path()) + (installed ? ':' + path : QByteArray()));
    QElapsedTimer clock;
    clock.start();
    // The slow row waits 20 seconds, and the elapsed-time check below requires the whole call to
    // finish within 5000 ms, so the lookup must give up rather than wait for the program.
    const QString found = InstalledThunderbirdVersion(500);
    // PATH is restored before any comparison, because a failing QCOMPARE returns from the test and
    // would otherwise leave the altered PATH for the following rows.
    qputenv("PATH", path);
    QCOMPARE(found, version);
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
}

QTEST_GUILESS_MAIN(TestThunderbirdVersion)
#include "TestThunderbirdVersion.moc"
