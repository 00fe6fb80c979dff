#include "TextFiles.h"

#include "EFOpenError.h"
#include "Exception.h"
#include "Folders.h"
#include "PathText.h"
#include "TextUtils.h"

#include <QByteArrayView>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

namespace {

const QByteArray Utf8Mark = QByteArrayLiteral("\xEF\xBB\xBF");
const QByteArray Utf16LeMark = QByteArrayLiteral("\xFF\xFE");
const QByteArray Utf16BeMark = QByteArrayLiteral("\xFE\xFF");

[[noreturn]] void RaiseWriteError(const QString& FileName, const QString& Reason) {
    throw Exception(QStringLiteral("Error writing to file %1: %2").arg(FileName, Reason));
}

[[noreturn]] void RaiseOpenError(const QString& FileName, const QString& Reason) {
    throw EFOpenError(QStringLiteral("Cannot open file \"%1\": %2").arg(FileName, Reason));
}

// Writes through QFile: appending, and overwriting what a save-and-rename must not replace.
void WriteInPlace(const QString& FileName, const QByteArray& Data, QIODevice::OpenMode Mode) {
    QFile file(FileName);
    if (!file.open(QIODevice::WriteOnly | Mode))
        RaiseWriteError(FileName, file.errorString());
    // Appending nothing must leave an existing file as it was.
    if (!Data.isEmpty() && file.write(Data) != Data.size())
        RaiseWriteError(FileName, file.errorString());
    if (!file.flush())
        RaiseWriteError(FileName, file.errorString());
}

void ReplaceFile(const QString& FileName, const QByteArray& Data) {
    // A device or a pipe would be replaced by a regular file on rename: write into it instead.
    const QFileInfo target(FileName);
    if (target.exists() && !target.isFile() && !target.isDir()) {
        WriteInPlace(FileName, Data, QIODevice::Truncate);
        return;
    }
    // The old file stays whole until the new content is on disk; an uncommitted QSaveFile
    // removes its temporary file on destruction. Unbuffered, because a buffered QSaveFile (Qt 6.4)
    // drops the tail of a short write on a full disk and still commits.
    QSaveFile file(FileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        RaiseWriteError(FileName, file.errorString());
    if (file.write(Data) != Data.size())
        RaiseWriteError(FileName, file.errorString());
    if (!file.commit())
        RaiseWriteError(FileName, file.errorString());
}

struct DetectedEncoding {
    QStringConverter::Encoding Encoding;
    qsizetype MarkSize;
};

DetectedEncoding EncodingFromMark(const QByteArray& Data) {
    if (Data.startsWith(Utf8Mark))
        return {QStringConverter::Utf8, Utf8Mark.size()};
    if (Data.startsWith(Utf16LeMark))
        return {QStringConverter::Utf16LE, Utf16LeMark.size()};
    if (Data.startsWith(Utf16BeMark))
        return {QStringConverter::Utf16BE, Utf16BeMark.size()};
    return {QStringConverter::System, 0};
}

} // namespace

void StringToFile(const QString& FileName, const QString& Content, bool Overwrite,
                  TWriteBom WriteBom) {
    // Whether the folders could be made is not checked: opening the file reports it with the
    // system's reason.
    ForceDirectories(ExtractFolder(FileName, true));

    QByteArray data;
    if (Overwrite && (WriteBom == wbAlways || (WriteBom == wbAuto && HasNonAscii(Content))))
        data = Utf8Mark;
    data += Content.toUtf8();

    if (Overwrite)
        ReplaceFile(FileName, data);
    else
        WriteInPlace(FileName, data, QIODevice::Append);
}

QString StringFromFile(const QString& FileName,
                       std::optional<QStringConverter::Encoding> Encoding) {
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        RaiseOpenError(FileName, file.errorString());
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        RaiseOpenError(FileName, file.errorString());

    // The whole file is at hand: a stateless decoder turns a truncated last sequence into a
    // replacement character instead of holding it back for more input.
    if (Encoding) {
        // A decoder skips one leading mark of its own encoding by itself.
        return QStringDecoder(*Encoding, QStringConverter::Flag::Stateless).decode(data);
    }
    const DetectedEncoding detected = EncodingFromMark(data);
    // Only the one mark is dropped: a second one is content.
    QStringDecoder decoder(detected.Encoding, QStringConverter::Flag::Stateless |
                                                  QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(data).sliced(detected.MarkSize));
}

QStringList StringFromFileTSL(const QString& FileName,
                              std::optional<QStringConverter::Encoding> Encoding) {
    return SplitIntoLines(StringFromFile(FileName, Encoding));
}

QStringList SplitIntoLines(const QString& Text) {
    QStringList lines;
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < Text.size()) {
        const QChar c = Text[i];
        if (c != u'\r' && c != u'\n') {
            ++i;
            continue;
        }
        lines.append(Text.sliced(start, i - start));
        ++i;
        if (c == u'\r' && i < Text.size() && Text[i] == u'\n')
            ++i;
        start = i;
    }
    if (start < Text.size())
        lines.append(Text.sliced(start));
    return lines;
}
