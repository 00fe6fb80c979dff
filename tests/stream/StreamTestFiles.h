/*
 * Helpers for the stream tests. They write and read whole files through QFile, show bytes as
 * upper-case hex separated by spaces, and turn an action's exception into a tagged message, so an
 * expected failure can be compared as plain text.
 */
#pragma once

#include "EAssertionFailed.h"
#include "ERangeError.h"
#include "EReadError.h"
#include "Exception.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTest>

#include <functional>

inline void WriteFileBytes(const QString& FileName, const QByteArray& Bytes) {
    QFile file(FileName);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // These Qt Test macros return from this void helper when they fail, so the calling test
    // carries on unless it checks for failure itself.
    QCOMPARE(file.write(Bytes), Bytes.size());
}

inline QByteArray FileBytes(const QString& FileName) {
    QFile file(FileName);
    // A file that cannot be opened gives a marker instead of empty bytes, so a comparison with
    // expected content still fails and shows a readable difference.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArrayLiteral("<cannot open>");
    return file.readAll();
}

inline QString Hex(const QByteArray& Bytes) {
    return QString::fromLatin1(Bytes.toHex(' ')).toUpper();
}

// "read", "assert" or "range" with the message, so a table can name the documented failure.
inline QString Failure(const std::function<void()>& Action) {
    try {
        Action();
    } catch (const EReadError& e) {
        return QStringLiteral("read: ") + e.message();
    } catch (const EAssertionFailed& e) {
        return QStringLiteral("assert: ") + e.message();
    } catch (const ERangeError& e) {
        return QStringLiteral("range: ") + e.message();
    } catch (const Exception& e) {
        return QStringLiteral("other: ") + e.message();
    }
    // Reached only when Action finishes without throwing; an exception not derived from Exception
    // is not caught here and propagates.
    return QStringLiteral("none");
}
