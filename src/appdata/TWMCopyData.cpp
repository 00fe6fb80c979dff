/*
 * Builds, encodes and decodes the messages and answers declared in the header. ForText packs a
 * text as little-endian UTF-16 bytes, and Text unpacks them. Serialized and Deserialized convert
 * to and from the 12-byte header plus data, and a receiver can call AnnouncedByteCount on the
 * first 12 bytes to learn how much data follows. Every reader caps the length at the bytes
 * actually present and never trusts cbData alone.
 */
#include "TWMCopyData.h"

#include "ERangeError.h"

#include <QtEndian>

#include <limits>

TWMCopyData TWMCopyData::ForText(quint64 Tag, const QString& Text) {
    // The byte count is twice the unit count and must fit in cbData: 2147483647 units give
    // 4294967294 bytes, which still fits.
    if (Text.size() > qsizetype(std::numeric_limits<quint32>::max() / 2))
        throw ERangeError(
            QStringLiteral("Text too long for one message: %1 characters").arg(Text.size()));
    TWMCopyData msg;
    msg.dwData = Tag;
    msg.lpData.resize(Text.size() * 2);
    qToLittleEndian<quint16>(Text.utf16(), Text.size(), msg.lpData.data());
    msg.cbData = quint32(msg.lpData.size());
    return msg;
}

QString TWMCopyData::Text() const {
    // An odd cbData drops its last byte, and a cbData beyond lpData is capped: cbData 7 with 10
    // bytes held gives 3 units.
    const qsizetype units = qMin(qsizetype(cbData), lpData.size()) / 2;
    QString text(units, Qt::Uninitialized);
    qFromLittleEndian<quint16>(lpData.constData(), units, text.data());
    return text;
}

QByteArray TWMCopyData::Serialized() const {
    // The header announces the length actually sent, which may be less than cbData.
    const QByteArray data = lpData.first(qMin(qsizetype(cbData), lpData.size()));
    QByteArray bytes(HeaderSize, Qt::Uninitialized);
    qToLittleEndian<quint64>(dwData, bytes.data());
    qToLittleEndian<quint32>(quint32(data.size()), bytes.data() + 8);
    return bytes + data;
}

quint32 TWMCopyData::AnnouncedByteCount(QByteArrayView Header) {
    return Header.size() < HeaderSize ? 0 : qFromLittleEndian<quint32>(Header.data() + 8);
}

TWMCopyData TWMCopyData::Deserialized(QByteArrayView Bytes) {
    TWMCopyData msg;
    if (Bytes.size() < HeaderSize)
        return msg;
    msg.dwData = qFromLittleEndian<quint64>(Bytes.data());
    // A truncated message keeps only the bytes that arrived, and cbData is then set to that
    // length.
    msg.lpData = Bytes.sliced(HeaderSize)
                     .first(qMin(qsizetype(AnnouncedByteCount(Bytes)), Bytes.size() - HeaderSize))
                     .toByteArray();
    msg.cbData = quint32(msg.lpData.size());
    return msg;
}

QByteArray TWMCopyData::SerializedReply(quint32 Result) {
    QByteArray bytes(ReplySize, Qt::Uninitialized);
    qToLittleEndian<quint32>(Result, bytes.data());
    return bytes;
}

quint32 TWMCopyData::DeserializedReply(QByteArrayView Bytes) {
    // A reply shorter than 4 bytes reads as 0, which is never Accepted.
    return Bytes.size() < ReplySize ? 0 : qFromLittleEndian<quint32>(Bytes.data());
}
