#include "SystemInfo.h"

#include <QApplication>
#include <QStringList>
#include <QStyle>

bool CustomStyleActive() {
    if (!qApp)
        return false;
    if (!qApp->styleSheet().isEmpty())
        return true;
    // The styles Qt itself picks on its platforms; any other one was chosen on purpose.
    static const QStringList stockStyles = {QStringLiteral("fusion"), QStringLiteral("windows11"),
                                            QStringLiteral("windowsvista"),
                                            QStringLiteral("macos")};
    const QStyle* style = QApplication::style();
    return style && !stockStyles.contains(style->name(), Qt::CaseInsensitive);
}

// Qt 6 runs only on systems newer than both versions, so the answer is always yes.
bool IsWindowsVistaUp() {
    return true;
}

bool IsWindows8Up() {
    return true;
}
