#include "ProgramIdentity.h"

#include <QGuiApplication>

// Resources of a static library are registered by hand, outside any namespace.
static void InitProgramIconResource() {
    Q_INIT_RESOURCE(program_icons);
}

QString ProgramAppId() {
    return QStringLiteral(PELLIWICK_APP_ID);
}

QIcon ProgramIcon() {
    InitProgramIconResource();
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/pelliwick/icons/%1.png").arg(size), QSize(size, size));
    return icon;
}

void ApplyProgramIdentity() {
    QGuiApplication::setDesktopFileName(ProgramAppId());
    QGuiApplication::setWindowIcon(ProgramIcon());
}
