/*
 * Reads the version that last used a profile from the text of compatibility.ini, asks the
 * installed thunderbird program for its version, and orders two version texts.
 * CompareMozillaVersions splits each version at its dots and parses each part into a VersionPart
 * of number, text, number and rest. It then compares the parts field by field until one differs.
 */
#include "ThunderbirdVersion.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>

#include <climits>

namespace {

// One part of a version between two dots, as Mozilla splits it.
struct VersionPart {
    // numberA and numberC stay within int range, and numberA is INT_MAX for a part "*".
    qint64 numberA = 0;
    // Absent sorts after any text.
    bool hasTextB = false;
    QString textB;
    qint64 numberC = 0;
    bool hasRestD = false;
    QString restD;
};

// The leading decimal number of Text from At on (0 when there is none, as strtol), moving At
// past it.
qint64 LeadingNumber(const QString& Text, qsizetype& At) {
    // A sign is allowed before the digits and is kept in the value. A sign with no digits after it
    // yields 0 and leaves At where it was.
    qsizetype start = At;
    if (start < Text.size() && (Text[start] == u'-' || Text[start] == u'+'))
        ++start;
    qsizetype end = start;
    while (end < Text.size() && Text[end].isDigit() && Text[end].unicode() < 0x80)
        ++end;
    if (end == start)
        return 0;
    // Clamped to the range of int.
    const qint64 value =
        qBound(qint64(INT_MIN), Text.mid(At, end - At).toLongLong(), qint64(INT_MAX));
    At = end;
    return value;
}

VersionPart ParsePart(const QString& Text) {
    VersionPart part;
    if (Text == u"*") {
        part.numberA = INT_MAX;
        return part;
    }
    qsizetype at = 0;
    part.numberA = LeadingNumber(Text, at);
    if (at >= Text.size())
        return part;
    // "1+" stands for the pre-release of the next version: "2pre".
    if (Text[at] == u'+') {
        ++part.numberA;
        part.hasTextB = true;
        part.textB = QStringLiteral("pre");
        return part;
    }
    part.hasTextB = true;
    qsizetype numberStart = at;
    // The text runs up to the next digit, '+' or '-'. "0b2" gives the text "b" and then the number
    // 2; "5a" gives 5 and "a" with no second number.
    while (numberStart < Text.size() && !QStringLiteral("0123456789+-").contains(Text[numberStart]))
        ++numberStart;
    part.textB = Text.mid(at, numberStart - at);
    if (numberStart >= Text.size())
        return part;
    qsizetype rest = numberStart;
    part.numberC = LeadingNumber(Text, rest);
    // Whatever follows the second number becomes the rest, such as "pre" in "1a2pre".
    if (rest < Text.size()) {
        part.hasRestD = true;
        part.restD = Text.mid(rest);
    }
    return part;
}

int Compare(qint64 A, qint64 B) {
    return A < B ? -1 : A > B ? 1 : 0;
}

// Any text sorts before no text.
int CompareTexts(bool HasA, const QString& A, bool HasB, const QString& B) {
    if (!HasA)
        return HasB ? 1 : 0;
    if (!HasB)
        return -1;
    // The comparison is case-sensitive by UTF-16 code unit, so "B" sorts before "a".
    const int order = QString::compare(A, B, Qt::CaseSensitive);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

int ComparePart(const VersionPart& A, const VersionPart& B) {
    if (const int order = Compare(A.numberA, B.numberA); order != 0)
        return order;
    if (const int order = CompareTexts(A.hasTextB, A.textB, B.hasTextB, B.textB); order != 0)
        return order;
    if (const int order = Compare(A.numberC, B.numberC); order != 0)
        return order;
    return CompareTexts(A.hasRestD, A.restD, B.hasRestD, B.restD);
}

} // namespace

QString ProfileLastVersion(const QByteArray& CompatibilityIni) {
    bool inCompatibility = false;
    // CR is turned into LF so that CR LF and lone CR endings split as well. Section names must
    // match exactly, letter case included.
    for (QByteArray line : QByteArray(CompatibilityIni).replace('\r', '\n').split('\n')) {
        line = line.trimmed();
        if (line.startsWith('[')) {
            inCompatibility = line == "[Compatibility]";
            continue;
        }
        if (!inCompatibility || !line.startsWith("LastVersion="))
            continue;
        // Only the first LastVersion= line in the section counts. "115.5.0_20231120/..." gives
        // "115.5.0", and an empty value returns an empty text at once.
        const QByteArray value = line.mid(int(sizeof "LastVersion=") - 1);
        const qsizetype build = value.indexOf('_');
        return QString::fromUtf8(build < 0 ? value : value.left(build)).trimmed();
    }
    return {};
}

QString InstalledThunderbirdVersion(int TimeoutMs) {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("thunderbird"));
    if (program.isEmpty())
        return {};
    QProcess thunderbird;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Asked for its version only, it must not look for a display.
    environment.insert(QStringLiteral("MOZ_HEADLESS"), QStringLiteral("1"));
    thunderbird.setProcessEnvironment(environment);
    thunderbird.setStandardInputFile(QProcess::nullDevice());
    thunderbird.setProcessChannelMode(QProcess::SeparateChannels);
    thunderbird.start(program, {QStringLiteral("--version")});
    // Starting and finishing are each given TimeoutMs, so a slow program may take up to twice
    // that, plus one second to collect a killed one.
    if (!thunderbird.waitForStarted(TimeoutMs))
        return {};
    if (!thunderbird.waitForFinished(TimeoutMs)) {
        thunderbird.kill();
        thunderbird.waitForFinished(1000);
        return {};
    }
    const QString answer = QString::fromLocal8Bit(thunderbird.readAllStandardOutput());
    for (QString word :
         answer.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
        // The first whitespace-separated word that starts with a digit is taken as the version.
        // Output without such a word gives an empty text.
        if (word.isEmpty() || !word[0].isDigit())
            continue;
        // The extended support releases say so in their version, which Mozilla's comparison
        // would take for a pre-release.
        if (word.endsWith(QStringLiteral("esr")))
            word.chop(3);
        return word;
    }
    return {};
}

int CompareMozillaVersions(const QString& A, const QString& B) {
    const QStringList partsA = A.split(u'.');
    const QStringList partsB = B.split(u'.');
    for (qsizetype i = 0; i < qMax(partsA.size(), partsB.size()); ++i) {
        // QStringList::value gives an empty text past the end, which parses as the number 0. So
        // "1.0" and "1" compare equal, and "1.0b2" is older than "1".
        const int order = ComparePart(ParsePart(partsA.value(i)), ParsePart(partsB.value(i)));
        if (order != 0)
            return order;
    }
    return 0;
}
