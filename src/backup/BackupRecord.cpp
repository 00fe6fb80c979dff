/*
 * Turns a BackupRecord into indented JSON and back, and reads and writes it as a file in an open
 * backup root. toJson writes every field, with times as UTC ISO stamps with milliseconds, and adds
 * a lastVerify object only once a verify has run. FromJson checks the format number before taking
 * any field, then reads each field with a default when it is absent. Load joins ReadFileAt with
 * FromJson, and save replaces the file whole through ReplaceFileAt.
 */
#include "BackupRecord.h"

#include "FileCopy.h"
#include "ReplaceFileAt.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

QString Stamp(const QDateTime& Time) {
    // An invalid time is written as an empty string, which FromStamp reads back as an invalid
    // QDateTime.
    return Time.isValid() ? Time.toUTC().toString(Qt::ISODateWithMs) : QString();
}

QDateTime FromStamp(const QJsonValue& Value) {
    // A stamp written by Stamp ends in "Z", so the time read back is in UTC.
    return QDateTime::fromString(Value.toString(), Qt::ISODateWithMs);
}

QJsonArray ProblemsToJson(const QList<BackupRecord::Problem>& Problems) {
    QJsonArray array;
    for (const BackupRecord::Problem& problem : Problems)
        array.append(QJsonObject{{QStringLiteral("path"), problem.path},
                                 {QStringLiteral("reason"), problem.reason}});
    return array;
}

QList<BackupRecord::Problem> ProblemsFromJson(const QJsonValue& Value) {
    // A missing value or one that is not an array gives an empty list; an item without a key gets
    // an empty text for it.
    QList<BackupRecord::Problem> problems;
    for (const QJsonValue& item : Value.toArray())
        problems.append(
            {item[QStringLiteral("path")].toString(), item[QStringLiteral("reason")].toString()});
    return problems;
}

qint64 Count(const QJsonValue& Value) {
    // A missing or non-numeric value reads as 0, and a fraction is cut off.
    return qint64(Value.toDouble());
}

} // namespace

QByteArray BackupRecord::FileName(int Number) {
    return "Thunderbird" + QByteArray::number(Number) + ".json";
}

QByteArray BackupRecord::toJson() const {
    // The counts are written as doubles, matching Count. The state is derived from notCopied and
    // never read back: complete() decides it again from notCopied.
    QJsonObject object{
        {QStringLiteral("format"), Format},
        {QStringLiteral("number"), number},
        {QStringLiteral("state"),
         complete() ? QStringLiteral("complete") : QStringLiteral("incomplete")},
        {QStringLiteral("started"), Stamp(started)},
        {QStringLiteral("ended"), Stamp(ended)},
        {QStringLiteral("profile"), profile},
        {QStringLiteral("program"), program},
        {QStringLiteral("resumed"), resumed},
        {QStringLiteral("files"), double(files)},
        {QStringLiteral("bytes"), double(bytes)},
        {QStringLiteral("folders"), double(folders)},
        {QStringLiteral("links"), double(links)},
        {QStringLiteral("manifest"), manifest},
        {QStringLiteral("digest"), digest},
        {QStringLiteral("sources"), sources},
        {QStringLiteral("sharedWith"), sharedWith},
        {QStringLiteral("filesShared"), double(filesShared)},
        {QStringLiteral("bytesShared"), double(bytesShared)},
        {QStringLiteral("notCopied"), ProblemsToJson(notCopied)},
        {QStringLiteral("warnings"), ProblemsToJson(warnings)},
    };
    // The verify's result is derived from the four counts and is not read back either.
    if (verified.isValid())
        object.insert(
            QStringLiteral("lastVerify"),
            QJsonObject{{QStringLiteral("at"), Stamp(verified)},
                        {QStringLiteral("result"),
                         verifiedIntact() ? QStringLiteral("intact") : QStringLiteral("damaged")},
                        {QStringLiteral("changed"), double(verifiedChanged)},
                        {QStringLiteral("missing"), double(verifiedMissing)},
                        {QStringLiteral("unreadable"), double(verifiedUnreadable)},
                        {QStringLiteral("extra"), double(verifiedExtra)},
                        {QStringLiteral("subset"), verifiedSubset},
                        {QStringLiteral("subsets"), verifiedSubsets}});
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

QString BackupRecord::FromJson(const QByteArray& Json, BackupRecord& Record) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(Json, &error);
    if (!document.isObject())
        return QStringLiteral("not a backup record (") + error.errorString() + u')';
    const QJsonObject object = document.object();
    // A missing or non-integer format reads as -1; 0 and below are refused, and so is 2 while
    // Format is 1.
    const int format = object[QStringLiteral("format")].toInt(-1);
    if (format < 1)
        return QStringLiteral("not a backup record (no format)");
    if (format > Format)
        return QStringLiteral("written by a newer Pelliwick (format %1)").arg(format);
    // Record is reset only once the format checks pass, so a refused text leaves it as it was.
    Record = BackupRecord();
    Record.number = object[QStringLiteral("number")].toInt(-1);
    Record.started = FromStamp(object[QStringLiteral("started")]);
    Record.ended = FromStamp(object[QStringLiteral("ended")]);
    Record.profile = object[QStringLiteral("profile")].toString();
    Record.program = object[QStringLiteral("program")].toString();
    Record.resumed = object[QStringLiteral("resumed")].toBool();
    Record.files = Count(object[QStringLiteral("files")]);
    Record.bytes = Count(object[QStringLiteral("bytes")]);
    Record.folders = Count(object[QStringLiteral("folders")]);
    Record.links = Count(object[QStringLiteral("links")]);
    Record.manifest = object[QStringLiteral("manifest")].toString();
    Record.digest = object[QStringLiteral("digest")].toString();
    Record.sources = object[QStringLiteral("sources")].toString();
    // A missing value means the backup shares with none.
    Record.sharedWith = object[QStringLiteral("sharedWith")].toInt(-1);
    Record.filesShared = Count(object[QStringLiteral("filesShared")]);
    Record.bytesShared = Count(object[QStringLiteral("bytesShared")]);
    Record.notCopied = ProblemsFromJson(object[QStringLiteral("notCopied")]);
    Record.warnings = ProblemsFromJson(object[QStringLiteral("warnings")]);
    // Without lastVerify the object is empty: verified stays invalid, the counts are 0, and the
    // subset is 1 of 1.
    const QJsonObject verify = object[QStringLiteral("lastVerify")].toObject();
    Record.verified = FromStamp(verify[QStringLiteral("at")]);
    Record.verifiedChanged = Count(verify[QStringLiteral("changed")]);
    Record.verifiedMissing = Count(verify[QStringLiteral("missing")]);
    Record.verifiedUnreadable = Count(verify[QStringLiteral("unreadable")]);
    Record.verifiedExtra = Count(verify[QStringLiteral("extra")]);
    Record.verifiedSubset = verify[QStringLiteral("subset")].toInt(1);
    Record.verifiedSubsets = verify[QStringLiteral("subsets")].toInt(1);
    return {};
}

bool BackupRecord::Load(int RootFd, int Number, BackupRecord& Record, QString* Why) {
    QByteArray json;
    // Why gets ReadFileAt's failure, also when there is no record at all.
    if (const QString failure = ReadFileAt(RootFd, FileName(Number), json); !failure.isEmpty()) {
        if (Why != nullptr)
            *Why = failure;
        return false;
    }
    const QString problem = FromJson(json, Record);
    // Why is set even on success, to an empty text.
    if (Why != nullptr)
        *Why = problem;
    return problem.isEmpty();
}

QString BackupRecord::save(int RootFd, int* Error) const {
    // The file name comes from the record's own number, so number must be set before saving.
    return ReplaceFileAt(RootFd, FileName(number), toJson(), Error);
}
