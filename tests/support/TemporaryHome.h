#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QTemporaryDir>

// Points HOME, XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_STATE_HOME at fresh folders inside a
// temporary folder for its lifetime, so that code under test never reaches the real user's files.
// The previous values come back when it is destroyed.
class TemporaryHome {
public:
    TemporaryHome();
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;
    ~TemporaryHome();

    bool isValid() const { return FTemp.isValid(); }
    // A path inside the temporary folder.
    QString filePath(const QString& relative) const { return FTemp.filePath(relative); }

private:
    QTemporaryDir FTemp;
    QList<QPair<QByteArray, QByteArray>> FSaved;
};
