#pragma once

#include <QApplication>

// The program's QApplication: an error that escapes an event handler is shown in an error box
// with its text, and the program goes on.
class TApplication : public QApplication {
    Q_OBJECT

public:
    TApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // The error box for an error that reached the event loop.
    static void ReportError(const QString& Text);
};
