/*
 * Checks that CustomStyleActive is false only for the Fusion style with no style sheet, turning
 * true for any sheet or for the Windows style, and that both Windows version checks answer true
 * wherever the tests run.
 */
#include "SystemInfo.h"

#include <QApplication>
#include <QStyleFactory>
#include <QTest>

class TestSystemInfo : public QObject {
    Q_OBJECT

private slots:
    void customStyleFollowsStyleSheetAndStyle();
    void windowsVersionsAnswerAsCurrent();
};

void TestSystemInfo::customStyleFollowsStyleSheetAndStyle() {
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QVERIFY(!CustomStyleActive());
    qApp->setStyleSheet(QStringLiteral("QLabel { color: red; }"));
    QVERIFY(CustomStyleActive());
    qApp->setStyleSheet(QString());
    QVERIFY(!CustomStyleActive());
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Windows")));
    QVERIFY(CustomStyleActive());
}

void TestSystemInfo::windowsVersionsAnswerAsCurrent() {
    QVERIFY(IsWindowsVistaUp());
    QVERIFY(IsWindows8Up());
}

QTEST_MAIN(TestSystemInfo)
#include "TestSystemInfo.moc"
