/*
 * Checks that ApplyProgramIdentity sets the desktop file name and an application icon that is
 * actually drawn at each common size, and that a plain widget and a message box made afterwards
 * both carry that same icon, compared by cache key.
 */
#include "ProgramIdentity.h"

#include <QApplication>
#include <QMessageBox>
#include <QSet>
#include <QTest>
#include <QWidget>

// The windows carry the application id of the desktop entry and the program's icon.
class TestProgramIdentity : public QObject {
    Q_OBJECT

private slots:
    void windowsAndBoxesCarryIdAndIcon();
};

void TestProgramIdentity::windowsAndBoxesCarryIdAndIcon() {
    ApplyProgramIdentity();
    QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("com.ostrevan.Pelliwick"));
    const QIcon icon = QGuiApplication::windowIcon();
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QImage image = icon.pixmap(QSize(size, size)).toImage();
        QCOMPARE(image.size(), QSize(size, size));
        // Drawn: opaque shapes of more than one colour.
        QSet<QRgb> opaqueColours;
        // Only fully opaque pixels count, so a transparent or half-faded square cannot pass as
        // drawn.
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                if (qAlpha(image.pixel(x, y)) == 255)
                    opaqueColours.insert(image.pixel(x, y));
        // Two or more opaque colours rule out a blank or single-colour square; the failing size
        // goes in the message.
        QVERIFY2(opaqueColours.size() >= 2, qPrintable(QString::number(size)));
    }
    QVERIFY(icon.availableSizes().contains(QSize(16, 16)));
    QVERIFY(icon.availableSizes().contains(QSize(256, 256)));
    QWidget window;
    QCOMPARE(window.windowIcon().cacheKey(), icon.cacheKey());
    QMessageBox box;
    QCOMPARE(box.windowIcon().cacheKey(), icon.cacheKey());
}

QTEST_MAIN(TestProgramIdentity)
#include "TestProgramIdentity.moc"
