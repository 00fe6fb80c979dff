#include "BackupProgress.h"

#include <algorithm>

namespace {

// Before this, a rate says little: the first files of a profile are its smallest.
constexpr qint64 EstimateAfterMs = 2000;
constexpr qint64 WritingEstimateAfterMs = 1000;

QString TimeLeft(qint64 Seconds) {
    return QStringLiteral("about ") + DurationText(Seconds) + QStringLiteral(" left");
}

QString WritingToDiskText(const TreeCopyResult& SoFar, const QLocale& Locale) {
    QString text = QStringLiteral("Writing to disk...");
    const qint64 left = SoFar.bytesUnwritten;
    if (left <= 0)
        return text;
    text += u' ' + DataSizeText(left, Locale) + QStringLiteral(" to go");
    // The rate at which the disk takes what is left, once it has been watched for a while.
    const qint64 written = SoFar.bytesUnwrittenAtFirst - left;
    if (SoFar.writingForMs >= WritingEstimateAfterMs && written > 0)
        text +=
            QStringLiteral(", ") +
            TimeLeft(qint64(double(left) * double(SoFar.writingForMs) / double(written) / 1000));
    return text;
}

} // namespace

QString DurationText(qint64 Seconds) {
    if (Seconds < 60)
        return QStringLiteral("%1 s").arg(qMax<qint64>(Seconds, 1));
    const qint64 minutes = (Seconds + 30) / 60;
    if (minutes < 60)
        return QStringLiteral("%1 min").arg(minutes);
    return QStringLiteral("%1 h %2 min").arg(minutes / 60).arg(minutes % 60);
}

QString DataSizeText(qint64 Bytes, const QLocale& Locale) {
    return Locale.formattedDataSize(Bytes, 1, QLocale::DataSizeSIFormat);
}

QString CountText(qint64 Count, const QString& One, const QString& Many, const QLocale& Locale) {
    return Locale.toString(Count) + u' ' + (Count == 1 ? One : Many);
}

QString BackupProgressText(const TreeCopyResult& SoFar, qint64 ElapsedMs, const QLocale& Locale) {
    if (SoFar.writingToDisk)
        return WritingToDiskText(SoFar, Locale);
    if (SoFar.totalFiles < 0)
        return CountText(SoFar.filesDone(), QStringLiteral("file"), QStringLiteral("files"),
                         Locale) +
               QStringLiteral(", ") + DataSizeText(SoFar.bytesDone(), Locale);
    QString text =
        QStringLiteral("%1 of %2, %3 of %4")
            .arg(Locale.toString(SoFar.filesDone()),
                 CountText(SoFar.totalFiles, QStringLiteral("file"), QStringLiteral("files"),
                           Locale),
                 DataSizeText(SoFar.bytesDone(), Locale), DataSizeText(SoFar.totalBytes, Locale));
    // Files kept from an interrupted backup cost no time: the rate is that of the copying.
    const qint64 left = SoFar.totalBytes - SoFar.bytesDone();
    if (ElapsedMs >= EstimateAfterMs && SoFar.bytesCopied > 0 && left > 0)
        text +=
            QStringLiteral(", ") +
            TimeLeft(qint64(double(left) * double(ElapsedMs) / double(SoFar.bytesCopied) / 1000));
    return text;
}

int BackupProgressPercent(const TreeCopyResult& SoFar) {
    // 100 only once the backup is on the disk, which is after the last progress report.
    constexpr qint64 Copied = 99;
    if (SoFar.writingToDisk)
        return Copied;
    if (SoFar.totalBytes <= 0)
        return SoFar.totalFiles > 0
                   ? int(std::min(Copied, 100 * SoFar.filesDone() / SoFar.totalFiles))
                   : 0;
    return int(std::clamp<qint64>(100 * SoFar.bytesDone() / SoFar.totalBytes, 0, Copied));
}
