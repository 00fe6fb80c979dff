// Another copy of a program, for the tests that need two processes.
//   SingleInstanceChild listen <class name>: runs a copy whose main form is minimised and prints
//     "listening"; once another copy resurrects it, prints the command line it got and the state
//     of its main form ("restored" or "minimised"), then ends.
//   SingleInstanceChild send <class name> <text>: resurrects the running copy with the text and
//     prints the answer.
//   SingleInstanceChild end <class name>: runs a listening copy and prints "listening"; a line on
//     standard input closes its main form, which ends its event loop. It then prints "ending"
//     and stays in the state of a copy that is ending, its application object alive, until
//     standard input closes.
#include "TAppData.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>

#include <unistd.h>

namespace {

void Print(const QString& Line) {
    std::fputs((Line + u'\n').toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// Reads standard input until it closes.
void WaitForEndOfInput() {
    char buffer[64];
    while (::read(STDIN_FILENO, buffer, sizeof(buffer)) > 0) {
    }
}

int RunEndingCopy(QApplication& App, const QString& ClassName) {
    TAppData appData(ClassName);
    TForm* form = appData.CreateMainForm<TForm>(true, false, flNone);
    form->showMinimized();
    if (!appData.ListenForOtherInstances())
        return 1;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, form, [&input, form] {
        input.setEnabled(false);
        form->close();
    });
    QTimer::singleShot(60000, &App, &QCoreApplication::quit);
    Print(QStringLiteral("listening"));
    QApplication::exec();
    Print(QStringLiteral("ending"));
    WaitForEndOfInput();
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 4 && args[1] == u"send") {
        Print(QString::number(TAppData::ResurectInstance(args[2], args[3])));
        return 0;
    }
    if (args.size() == 3 && args[1] == u"end")
        return RunEndingCopy(app, args[2]);
    if (args.size() != 3 || args[1] != u"listen")
        return 2;

    TAppData appData(args[2]);
    TForm* form = appData.CreateMainForm<TForm>(true, false, flNone);
    form->showMinimized();
    const bool listening = appData.ListenForOtherInstances([form](const QString& CommandLine) {
        Print(CommandLine);
        Print(form->isMinimized() ? QStringLiteral("minimised") : QStringLiteral("restored"));
        QCoreApplication::quit();
    });
    if (!listening)
        return 1;
    Print(QStringLiteral("listening"));
    // Never outlive a test that failed before it resurrected this copy.
    QTimer::singleShot(60000, &app, &QCoreApplication::quit);
    return QApplication::exec();
}
