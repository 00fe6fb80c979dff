#include "ConsoleMessageBoxPresenter.h"

#include <QTextStream>

#include <cstdio>

int ConsoleMessageBoxPresenter::showMessageBox(const QString& caption, const QString& text,
                                               int flags) {
    QString body = text;
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QTextStream(stderr) << caption << ": " << body << Qt::endl;
    // Nobody can answer a question here: the cautious choice is "no".
    return (flags & 0x0F) == mbOk ? idOk : idNo;
}
