#include "FixtureFiles.h"
#include "TreeSize.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

class TestTreeSize : public QObject {
    Q_OBJECT

private slots:
    void countsAWideAndDeepTree();
};

// More folders than are ever handed from one thread to another at once, some deep, with files
// whose two names sit in folders far apart: each name counts, its bytes once.
void TestTreeSize::countsAWideAndDeepTree() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.path();
    TreeSize expected;
    for (int i = 0; i < 150; ++i) {
        QString folder = root + QStringLiteral("/Folder%1").arg(i);
        for (int level = 0; level < i % 4; ++level)
            folder += QStringLiteral("/Sub%1").arg(level);
        for (int j = 0; j <= i % 3; ++j) {
            WriteFile(folder + QStringLiteral("/File%1").arg(j), QByteArray(i * 10 + j, 'x'));
            ++expected.files;
            expected.bytes += i * 10 + j;
        }
    }
    // Files with a name in each of two folders far apart, which different threads may count.
    for (int i = 0; i < 40; ++i) {
        const QString linked = root + QStringLiteral("/Folder%1/Linked").arg(i);
        WriteFile(linked, QByteArray(5000 + i, 'x'));
        QCOMPARE(link(QFile::encodeName(linked).constData(),
                      QFile::encodeName(root + QStringLiteral("/Folder%1/Linked").arg(149 - i))
                          .constData()),
                 0);
        expected.files += 2;
        expected.bytes += 5000 + i;
    }
    // Neither a link nor a FIFO is a file to copy.
    QVERIFY(QFile::link(root + QStringLiteral("/Folder1"), root + QStringLiteral("/Folder7/Back")));
    QCOMPARE(mkfifo(QFile::encodeName(root + QStringLiteral("/Folder9/Pipe")).constData(), 0600),
             0);

    const TreeSize counted = MeasureTree(root);

    QCOMPARE(counted.files, expected.files);
    QCOMPARE(counted.bytes, expected.bytes);
}

QTEST_GUILESS_MAIN(TestTreeSize)
#include "TestTreeSize.moc"
