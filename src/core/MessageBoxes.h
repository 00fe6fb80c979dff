#pragma once

#include <QString>

// "CRLF" tokens become line breaks; one blank on either side of a token is absorbed.
QString ConvertCRLFTokens(const QString& Text);
// Shows a modal box with one OK button; nothing (and 0) for an empty text. The caption is the
// application title, plus " - " and Caption when Caption is not empty. A negative Icon means
// the information icon.
int MsgGeneric(const QString& Text, const QString& Caption, int Icon);
int MsgWarning(const QString& Text);
int MsgError(const QString& Text);
// Asks a question with Yes and No under the application title; true for Yes.
bool MsgYesNo(const QString& Question, int Icon);
