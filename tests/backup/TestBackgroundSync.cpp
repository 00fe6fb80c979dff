/*
 * Tests BackgroundSync, which takes a folder descriptor, a byte threshold and a flush callback.
 * Bytes are reported through written(), and RecordedFlushes counts the flushes that follow, while
 * WaitFor polls the counts from the test thread. The tests check three things: a flush starts once
 * the written total reaches the threshold, written() blocks while a flush is still running, and
 * destruction waits for a running flush. Holding a flush with the promise lets the test act while
 * one is under way.
 */
#include "BackgroundSync.h"

#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <thread>

namespace {

// A flush that records each call and, when asked to, holds on until it is let go.
struct RecordedFlushes {
    // Atomic because the flush runs on another thread while the test reads the counts.
    std::atomic<int> started{0};
    std::atomic<int> finished{0};
    // set_value releases every waiter at once. released is a shared_future, so the flush lambda
    // can wait on it without taking it.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    bool hold = false;
    // fstat of the descriptor the flush got, compared by inode and device with the test's own
    // descriptor.
    struct stat folder {};
    int statusFlags = 0;

    // The lambda captures this, so RecordedFlushes must outlive the BackgroundSync it is given to;
    // each test declares it first.
    BackgroundSync::Flush flush() {
        return [this](int Folder) {
            ++started;
            fstat(Folder, &folder);
            statusFlags = fcntl(Folder, F_GETFL);
            if (hold)
                released.wait();
            ++finished;
            return 0;
        };
    }
};

// Polls every millisecond for at most ten seconds, so a flush that never comes fails a QVERIFY
// instead of hanging the test.
bool WaitFor(const std::atomic<int>& Count, int Value) {
    QDeadlineTimer deadline(10000);
    while (Count.load() < Value && !deadline.hasExpired())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return Count.load() >= Value;
}

} // namespace

class TestBackgroundSync : public QObject {
    Q_OBJECT

private slots:
    void init();
    void flushesEachTimeEnoughWasWritten();
    void writerWaitsWhenItRunsAheadOfTheDisk();
    void endWaitsForTheFlushUnderWay();

private:
    QTemporaryDir FDir;
    // The folder a test's flushes are for, open anew for each test.
    UniqueFd FFolder;
};

void TestBackgroundSync::init() {
    // A descriptor is opened fresh for each test, so flags set by one test do not carry over.
    FFolder = UniqueFd(open(QFile::encodeName(FDir.path()).constData(), O_RDONLY | O_DIRECTORY));
    QVERIFY(FFolder.valid());
}

void TestBackgroundSync::flushesEachTimeEnoughWasWritten() {
    const int folder = FFolder.get();
    // Status flags belong to an open file: one that the flush does not see is not shared with it.
    QCOMPARE(fcntl(folder, F_SETFL, O_NONBLOCK), 0);
    RecordedFlushes flushes;
    {
        // With a threshold of 100, the reports of 60 and 39 make 99, and no flush starts within 50
        // ms. The 1 after them reaches 100 and starts the first flush. The 250 at once starts only
        // one more, since finished is still 2 after destruction.
        BackgroundSync sync(folder, 100, flushes.flush());
        sync.written(60);
        sync.written(39);
        QTest::qWait(50);
        QCOMPARE(flushes.started.load(), 0);
        sync.written(1);
        QVERIFY(WaitFor(flushes.finished, 1));
        sync.written(250);
        QVERIFY(WaitFor(flushes.finished, 2));
    }
    QCOMPARE(flushes.finished.load(), 2);
    // The flush goes through an open file of its own, of the same folder.
    QCOMPARE(flushes.statusFlags & O_NONBLOCK, 0);
    struct stat given {};
    QCOMPARE(fstat(folder, &given), 0);
    QCOMPARE(flushes.folder.st_ino, given.st_ino);
    QCOMPARE(flushes.folder.st_dev, given.st_dev);
}

void TestBackgroundSync::writerWaitsWhenItRunsAheadOfTheDisk() {
    const int folder = FFolder.get();
    RecordedFlushes flushes;
    flushes.hold = true;
    // The first flush waits on the promise, so it is still running when the second 100 arrives.
    BackgroundSync sync(folder, 100, flushes.flush());
    sync.written(100);
    QVERIFY(WaitFor(flushes.started, 1));
    std::atomic<bool> returned{false};
    // Written on a thread of its own, because this report is expected to block.
    std::thread writer([&] {
        sync.written(100);
        returned = true;
    });
    QTest::qWait(100);
    QVERIFY2(!returned.load(), "a second flush's worth went by while the first was under way");
    // Releasing the first flush lets the blocked written() return and the second flush run.
    flushes.release.set_value();
    writer.join();
    QVERIFY(returned.load());
    QVERIFY(WaitFor(flushes.finished, 2));
}

void TestBackgroundSync::endWaitsForTheFlushUnderWay() {
    const int folder = FFolder.get();
    RecordedFlushes flushes;
    flushes.hold = true;
    std::thread releaser;
    {
        // Destruction at the end of this scope happens while the flush is held. The releaser lets
        // it go after 50 ms, so a count of 1 right after the scope shows that the destructor
        // waited.
        BackgroundSync sync(folder, 100, flushes.flush());
        sync.written(100);
        QVERIFY(WaitFor(flushes.started, 1));
        releaser = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            flushes.release.set_value();
        });
    }
    QCOMPARE(flushes.finished.load(), 1);
    releaser.join();
}

QTEST_GUILESS_MAIN(TestBackgroundSync)
#include "TestBackgroundSync.moc"
