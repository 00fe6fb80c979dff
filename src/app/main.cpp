#include <QApplication>
#include <QLabel>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pelliwick"));
    QLabel window(QStringLiteral("Pelliwick is being built: the backup window comes soon.\n"
                                 "Meanwhile, back up with build/bin/pelliwick-backup."));
    window.setWindowTitle(QStringLiteral("Pelliwick"));
    window.setMargin(24);
    window.show();
    return QApplication::exec();
}
