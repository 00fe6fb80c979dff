#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

// One message between two copies of a program and the receiver's answer: a tag that says whom
// the message is for, a byte count and the text's UTF-16 code units. Between processes it travels
// as the tag (8 bytes), the byte count (4 bytes) and the data, all little-endian, so that the
// layout does not depend on the processor; the answer travels back as 4 little-endian bytes.
struct TWMCopyData {
    static constexpr qsizetype HeaderSize = 12;
    static constexpr qsizetype ReplySize = 4;
    // The answer of a receiver that accepted a non-empty text.
    static constexpr quint32 Accepted = 2006;

    quint64 dwData = 0;
    // The bytes of lpData that belong to the message; data beyond lpData is never read.
    quint32 cbData = 0;
    QByteArray lpData;
    quint32 Result = 0;

    // The message for Text, without a terminating zero. Raises a range error for a text whose
    // byte count does not fit 32 bits.
    static TWMCopyData ForText(quint64 Tag, const QString& Text);
    // The text of cbData / 2 code units (rounded down).
    QString Text() const;

    QByteArray Serialized() const;
    // The byte count announced by a serialized header; 0 while fewer than HeaderSize bytes.
    static quint32 AnnouncedByteCount(QByteArrayView Header);
    // The message at the start of Bytes; the data is cut to what Bytes holds.
    static TWMCopyData Deserialized(QByteArrayView Bytes);

    static QByteArray SerializedReply(quint32 Result);
    static quint32 DeserializedReply(QByteArrayView Bytes);
};
