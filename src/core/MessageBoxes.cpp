/*
 * Builds message boxes and shows them through the current MessageBoxPresenter, turning CRLF tokens
 * in the text into line breaks first. MsgWarning and MsgError are MsgGeneric with a fixed caption
 * and icon. MsgYesNo calls the presenter directly, so its question keeps any CRLF tokens as they
 * were written.
 */
#include "MessageBoxes.h"

#include "MessageBoxPresenter.h"

#include <QGuiApplication>

QString ConvertCRLFTokens(const QString& Text) {
    QString result = Text;
    // The blanks must go before the final replace: "a CRLF b" becomes "aCRLFb", then "a\r\nb".
    result.replace(QStringLiteral("CRLF "), QStringLiteral("CRLF"));
    result.replace(QStringLiteral(" CRLF"), QStringLiteral("CRLF"));
    result.replace(QStringLiteral("CRLF"), QStringLiteral("\r\n"));
    return result;
}

int MsgGeneric(const QString& Text, const QString& Caption, int Icon) {
    if (Text.isEmpty())
        return 0;
    const QString title = QGuiApplication::applicationDisplayName();
    const QString caption = Caption.isEmpty() ? title : title + QStringLiteral(" - ") + Caption;
    const int icon = Icon < 0 ? MessageBoxPresenter::mbIconInformation : Icon;
    return MessageBoxPresenter::current().showMessageBox(caption, ConvertCRLFTokens(Text), icon);
}

int MsgWarning(const QString& Text) {
    return MsgGeneric(Text, QStringLiteral("Warning"), MessageBoxPresenter::mbIconWarning);
}

int MsgError(const QString& Text) {
    return MsgGeneric(Text, QStringLiteral("Error"), MessageBoxPresenter::mbIconError);
}

bool MsgYesNo(const QString& Question, int Icon) {
    return MessageBoxPresenter::current().showMessageBox(
               QGuiApplication::applicationDisplayName(), Question,
               MessageBoxPresenter::mbYesNo | Icon) == MessageBoxPresenter::idYes;
}
