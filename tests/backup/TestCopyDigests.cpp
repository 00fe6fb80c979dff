/*
 * Tests of CopyDigests, which hashes copies alongside their writing. begin starts a job on a file
 * descriptor, copiedUpTo reports how far the copy has grown, end gives its final size, and take
 * returns the SHA-256 digest or a failure text. Each test compares the digest with
 * QCryptographicHash, or checks that a short copy or an abandoned job gives a failure.
 */
#include "CopyDigests.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>
#include <vector>

class TestCopyDigests : public QObject {
    Q_OBJECT

private slots:
    void copiesHashedTogetherWhileTheyGrow();
    void copyShorterThanItsSizeFails();
    void abandonedCopyIsNotHashed();

private:
    // A file of Bytes random bytes in the temporary folder, open for reading.
    int makeFile(const QString& Name, qint64 Bytes, QByteArray& Data) {
        Data.resize(Bytes);
        // Seeded by the size, so each file's data is reproducible.
        QRandomGenerator random{quint32(Bytes)};
        for (char& byte : Data)
            byte = char(random.bounded(256));
        QFile file(FDir.filePath(Name));
        if (!file.open(QIODevice::WriteOnly) || file.write(Data) != Bytes)
            return -1;
        file.close();
        // The caller owns the returned descriptor and closes it.
        return open(QFile::encodeName(file.fileName()).constData(), O_RDONLY | O_CLOEXEC);
    }

    QTemporaryDir FDir;
};

void TestCopyDigests::copiesHashedTogetherWhileTheyGrow() {
    // The sizes are empty, one byte, one not a multiple of a MiB, and the largest, which bounds
    // the growth loop below.
    const std::vector<qint64> sizes = {0, 1, (qint64(3) << 20) + 17, qint64(5) << 20};
    std::vector<QByteArray> data(sizes.size());
    std::vector<int> files;
    std::vector<CopyDigests::Job> jobs;
    // Little room behind, so that copying waits for the hashing now and then.
    CopyDigests digests(2, qint64(1) << 20);
    for (size_t i = 0; i < sizes.size(); ++i) {
        files.push_back(makeFile(QString::number(i), sizes[i], data[i]));
        QVERIFY(files.back() >= 0);
        jobs.push_back(digests.begin(files.back()));
    }
    // The copies grow by turns, as if copied side by side.
    for (qint64 end = 0; end <= sizes.back(); end += 300000)
        for (size_t i = 0; i < sizes.size(); ++i)
            digests.copiedUpTo(jobs[i], std::min(end, sizes[i]));
    for (size_t i = 0; i < sizes.size(); ++i) {
        digests.end(jobs[i], sizes[i]);
        // The copy's descriptor may go: the digests keep their own.
        close(files[i]);
    }
    for (size_t i = 0; i < sizes.size(); ++i) {
        const CopyDigests::Result result = digests.take(jobs[i]);
        QCOMPARE(result.failure, QString());
        QCOMPARE(result.digest, QCryptographicHash::hash(data[i], QCryptographicHash::Sha256));
        // A job whose result has been taken still counts as ready.
        QVERIFY(digests.ready(jobs[i]));
    }
}

void TestCopyDigests::copyShorterThanItsSizeFails() {
    QByteArray data;
    const int file = makeFile(QStringLiteral("short"), 1000, data);
    QVERIFY(file >= 0);
    CopyDigests digests(1, qint64(1) << 20);
    const CopyDigests::Job job = digests.begin(file);
    // A final size of 2000 for a 1000-byte file, so reading the copy back runs short.
    digests.end(job, 2000);
    const CopyDigests::Result result = digests.take(job);
    QVERIFY(result.digest.isEmpty());
    QVERIFY2(result.failure.startsWith(QStringLiteral("Cannot read the copy back: ")),
             qPrintable(result.failure));
    close(file);
}

void TestCopyDigests::abandonedCopyIsNotHashed() {
    QByteArray data;
    const int file = makeFile(QStringLiteral("abandoned"), 4096, data);
    QVERIFY(file >= 0);
    CopyDigests digests(1, qint64(1) << 20);
    const CopyDigests::Job abandoned = digests.begin(file);
    digests.copiedUpTo(abandoned, 4096);
    digests.abandon(abandoned);
    // A second job on the same descriptor still hashes the whole file.
    const CopyDigests::Job kept = digests.begin(file);
    digests.end(kept, 4096);
    QCOMPARE(digests.take(kept).digest, QCryptographicHash::hash(data, QCryptographicHash::Sha256));
    // Taking an abandoned job gives a failure, not a digest.
    QVERIFY(!digests.take(abandoned).failure.isEmpty());
    close(file);
}

QTEST_GUILESS_MAIN(TestCopyDigests)
#include "TestCopyDigests.moc"
