/*
 * Checks how a TreeCopyResult snapshot becomes the progress line and percentage shown during a
 * backup, and that ProgressLimiter lets its first call through. Progress fills the copy counters,
 * where -1 totals mean not yet known, and Flushing marks the copy as waiting for the disk with its
 * unwritten byte counts. Text is formatted in a fixed US English locale so separators and decimals
 * stay the same.
 */
#include "BackupProgress.h"
#include "ProgressLimiter.h"

#include <QTest>

// Lets TreeCopyResult be a QTest data column.
Q_DECLARE_METATYPE(TreeCopyResult)

class TestBackupProgress : public QObject {
    Q_OBJECT

private slots:
    void text_data();
    void text();
    void percent_data();
    void percent();
    void limiterLetsTheFirstThrough();
};

namespace {

TreeCopyResult Progress(qint64 FilesCopied, qint64 BytesCopied, qint64 TotalFiles,
                        qint64 TotalBytes, qint64 FilesKept = 0, qint64 BytesKept = 0) {
    TreeCopyResult result;
    result.filesCopied = FilesCopied;
    result.bytesCopied = BytesCopied;
    result.filesKept = FilesKept;
    result.bytesKept = BytesKept;
    result.totalFiles = TotalFiles;
    result.totalBytes = TotalBytes;
    return result;
}

// UnwrittenAtFirst and WritingForMs give the disk's rate so far; -1 leaves the starting amount
// unknown.
TreeCopyResult Flushing(TreeCopyResult Result, qint64 Unwritten, qint64 UnwrittenAtFirst = -1,
                        qint64 WritingForMs = 0) {
    Result.writingToDisk = true;
    Result.bytesUnwritten = Unwritten;
    Result.bytesUnwrittenAtFirst = UnwrittenAtFirst;
    Result.writingForMs = WritingForMs;
    return Result;
}

} // namespace

// Time left comes from this run's copied bytes over elapsedMs: 1 GB in 10 s with 2 GB still to go
// gives about 20 s, 30 GB gives 5 min, and 799 GB gives 7990 s, shown as 2 h 13 min.
void TestBackupProgress::text_data() {
    QTest::addColumn<TreeCopyResult>("progress");
    QTest::addColumn<qint64>("elapsedMs");
    QTest::addColumn<QString>("text");
    const qint64 gb = 1000 * 1000 * 1000;
    QTest::newRow("totals not known")
        << Progress(12, 3400000, -1, -1) << qint64(5000) << "12 files, 3.4 MB";
    // 1999 ms is still too early, so only the counts show.
    QTest::newRow("too early for an estimate")
        << Progress(1234, gb, 3011, qint64(3400) * 1000 * 1000) << qint64(1999)
        << "1,234 of 3,011 files, 1.0 GB of 3.4 GB";
    QTest::newRow("seconds left") << Progress(1234, gb, 3011, 3 * gb) << qint64(10000)
                                  << "1,234 of 3,011 files, 1.0 GB of 3.0 GB, about 20 s left";
    QTest::newRow("minutes left") << Progress(10, gb, 3011, 31 * gb) << qint64(10000)
                                  << "10 of 3,011 files, 1.0 GB of 31.0 GB, about 5 min left";
    QTest::newRow("hours left") << Progress(10, gb, 3011, 800 * gb) << qint64(10000)
                                << "10 of 3,011 files, 1.0 GB of 800.0 GB, about 2 h 13 min left";
    // Kept files of a resumed backup took no time: the rate is that of the bytes copied now.
    QTest::newRow("resumed") << Progress(1, gb, 3011, 4 * gb, 3000, 2 * gb) << qint64(10000)
                             << "3,001 of 3,011 files, 3.0 GB of 4.0 GB, about 10 s left";
    QTest::newRow("one file, totals not known")
        << Progress(1, 3400000, -1, -1) << qint64(5000) << "1 file, 3.4 MB";
    QTest::newRow("one file") << Progress(1, gb, 1, gb) << qint64(1000)
                              << "1 of 1 file, 1.0 GB of 1.0 GB";
    QTest::newRow("done") << Progress(3011, 3 * gb, 3011, 3 * gb) << qint64(10000)
                          << "3,011 of 3,011 files, 3.0 GB of 3.0 GB";
    // What is left to write goes at the rate the disk has taken it so far.
    QTest::newRow("writing to disk")
        << Flushing(Progress(3011, 3 * gb, 3011, 3 * gb), 600 * 1000 * 1000, 900 * 1000 * 1000,
                    3000)
        << qint64(60000) << "Writing to disk... 600.0 MB to go, about 6 s left";
    QTest::newRow("writing to disk, too early for an estimate")
        << Flushing(Progress(3011, 3 * gb, 3011, 3 * gb), 600 * 1000 * 1000, 900 * 1000 * 1000, 999)
        << qint64(60000) << "Writing to disk... 600.0 MB to go";
    QTest::newRow("writing to disk, amount unknown")
        << Flushing(Progress(3011, 3 * gb, 3011, 3 * gb), -1, -1, 3000) << qint64(10000)
        << "Writing to disk...";
}

void TestBackupProgress::text() {
    QFETCH(TreeCopyResult, progress);
    QFETCH(qint64, elapsedMs);
    QFETCH(QString, text);
    QCOMPARE(
        BackupProgressText(progress, elapsedMs, QLocale(QLocale::English, QLocale::UnitedStates)),
        text);
}

// Percent follows bytes, kept bytes included, and falls back to files when every file is empty (3
// of 4 gives 75). It stays at 99 until the copy is done and on the disk, even when copied bytes
// pass the total.
void TestBackupProgress::percent_data() {
    QTest::addColumn<TreeCopyResult>("progress");
    QTest::addColumn<int>("percent");
    QTest::newRow("nothing known yet") << Progress(0, 0, -1, -1) << 0;
    QTest::newRow("by bytes, not files") << Progress(1, 750, 100, 1000) << 75;
    QTest::newRow("kept bytes count") << Progress(0, 0, 10, 1000, 5, 500) << 50;
    QTest::newRow("only empty files") << Progress(3, 0, 4, 0) << 75;
    QTest::newRow("copied, not yet on the disk") << Progress(10, 1000, 10, 1000) << 99;
    QTest::newRow("a file that grew meanwhile") << Progress(1, 1500, 1, 1000) << 99;
    QTest::newRow("writing to disk") << Flushing(Progress(10, 1000, 10, 1000), 500) << 99;
}

void TestBackupProgress::percent() {
    QFETCH(TreeCopyResult, progress);
    QFETCH(int, percent);
    QCOMPARE(BackupProgressPercent(progress), percent);
}

// The first due() is true at once; later calls within the interval are false.
void TestBackupProgress::limiterLetsTheFirstThrough() {
    ProgressLimiter limiter(60000);
    QVERIFY(limiter.due());
    QVERIFY(!limiter.due());
    QVERIFY(!limiter.due());
}

QTEST_GUILESS_MAIN(TestBackupProgress)
#include "TestBackupProgress.moc"
