#include "RecordingMessageBoxPresenter.h"
#include "TApplication.h"

#include "Exception.h"

#include <QEvent>
#include <QTest>
#include <QTimer>

#include <stdexcept>

namespace {

// Throws from its event handler, as a faulty click handler would.
class Thrower : public QObject {
public:
    bool standard = false;
    QString text;

protected:
    bool event(QEvent* event) override {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        if (standard)
            throw std::out_of_range(text.toStdString());
        throw Exception(text);
    }
};

} // namespace

// An error thrown by an event handler reaches the user as an error box, and the program goes on.
class TestTApplication : public QObject {
    Q_OBJECT

private slots:
    void errorFromAHandlerIsShown_data();
    void errorFromAHandlerIsShown();
};

void TestTApplication::errorFromAHandlerIsShown_data() {
    QTest::addColumn<bool>("standard");
    QTest::addColumn<QString>("text");
    QTest::newRow("own error") << false << QStringLiteral("Folder does not exist! ü");
    QTest::newRow("standard error") << true << QStringLiteral("out of range");
}

void TestTApplication::errorFromAHandlerIsShown() {
    QFETCH(bool, standard);
    QFETCH(QString, text);
    RecordingMessageBoxPresenter boxes;
    Thrower thrower;
    thrower.standard = standard;
    thrower.text = text;
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    QTRY_COMPARE(boxes.boxes().size(), 1);
    QCOMPARE(boxes.boxes().first().text, text);
    QCOMPARE(boxes.boxes().first().icon(), int(MessageBoxPresenter::mbIconError));

    // The event loop still runs.
    bool later = false;
    QTimer::singleShot(0, this, [&] { later = true; });
    QTRY_VERIFY(later);
}

int main(int argc, char* argv[]) {
    TApplication app(argc, argv);
    TestTApplication test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestTApplication.moc"
