/*
 * For each of the four variables, keeps its old value, makes a folder of the same name inside the
 * temporary folder and points the variable at it. The destructor writes the kept values back.
 */
#include "TemporaryHome.h"

#include <QDir>
#include <QFile>

TemporaryHome::TemporaryHome() {
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"}) {
        FSaved.append({QByteArray(name), qgetenv(name)});
        const QString folder = FTemp.filePath(QString::fromLatin1(name));
        QDir().mkpath(folder);
        qputenv(name, QFile::encodeName(folder));
    }
}

TemporaryHome::~TemporaryHome() {
    for (const auto& [name, value] : FSaved)
        qputenv(name.constData(), value);
}
