/*
 * Checks one backup with a BackupVerifier and writes what it finds through a ConsoleBackupView:
 * one labelled line per problem, then the verifier's record note and summary, or only the reason
 * the backup cannot be checked. run hands the verifier the atomic cancel flag and callbacks that
 * lead back into reportProblem and showProgress, and starts the clock that progress reports
 * measure against. Problem paths are raw bytes that Readable turns into one-line text.
 */
#include "VerifyCommand.h"

#include "PathText.h"

#include <QByteArrayView>

#include <algorithm>

namespace {

// Two-character escapes for newline, carriage return, tab and backslash; any other byte becomes \x
// and two upper-case hex digits, e.g. 0x07 gives "7", padded to "\x07".
QString Escaped(uchar Byte) {
    switch (Byte) {
    case '\n':
        return QStringLiteral("\\n");
    case '\r':
        return QStringLiteral("\\r");
    case '\t':
        return QStringLiteral("\\t");
    case '\\':
        return QStringLiteral("\\\\");
    default:
        return QStringLiteral("\\x") + QString::number(Byte, 16).toUpper().rightJustified(2, u'0');
    }
}

// Bytes from 0x80 up are never control characters here; they are left to the UTF-8 check.
bool IsControl(char Byte) {
    return uchar(Byte) < 0x20 || uchar(Byte) == 0x7f;
}

// The UTF-8 sequence that starts at Name[At] when there is a whole valid one, else nothing.
QByteArrayView Utf8SequenceAt(const QByteArray& Name, qsizetype At) {
    const uchar lead = uchar(Name[At]);
    // The lead byte gives the length (0xF0 and up: 4, 0xE0 and up: 3, 0xC0 and up: 2); ASCII and
    // stray continuation bytes give 0, so no sequence.
    const qsizetype length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 0;
    if (length == 0 || At + length > Name.size())
        return {};
    const QByteArrayView sequence = QByteArrayView(Name).sliced(At, length);
    return sequence.isValidUtf8() ? sequence : QByteArrayView();
}

// A name as the user reads it: unchanged when it is valid text without control characters.
// Otherwise those characters, bytes that are not UTF-8, and backslashes are escaped ("\n",
// "\xE9", "\\"), so that each problem stays one line and names that file and no other.
QString Readable(const QByteArray& Name) {
    if (QByteArrayView(Name).isValidUtf8() && std::none_of(Name.cbegin(), Name.cend(), IsControl))
        return QString::fromUtf8(Name);
    QString text;
    for (qsizetype i = 0; i < Name.size();) {
        const char byte = Name[i];
        if (!IsControl(byte) && byte != '\\' && uchar(byte) < 0x80) {
            text += QLatin1Char(byte);
            ++i;
        } else if (const QByteArrayView sequence = Utf8SequenceAt(Name, i); !sequence.isEmpty()) {
            text += QString::fromUtf8(sequence);
            i += sequence.size();
        } else {
            text += Escaped(uchar(byte));
            ++i;
        }
    }
    return text;
}

// Extra leaves the switch, so an out-of-range Kind is labelled Extra too.
QString ProblemLabel(BackupVerifier::Problem::Kind Kind) {
    switch (Kind) {
    case BackupVerifier::Problem::Kind::Changed:
        return QStringLiteral("Changed: ");
    case BackupVerifier::Problem::Kind::Missing:
        return QStringLiteral("Missing: ");
    case BackupVerifier::Problem::Kind::Unreadable:
        return QStringLiteral("Unreadable: ");
    case BackupVerifier::Problem::Kind::Extra:
        break;
    }
    return QStringLiteral("Extra: ");
}

} // namespace

// The verifier gets the root with a trailing delimiter; the console gets it as typed, with no
// profile folder.
VerifyCommand::VerifyCommand(const QString& root, int number, BackupVerifier::Subset subset)
    : FVerifier(WithTrailingDelimiter(root), number), FSubset(subset),
      FConsole(QString(), root, number) {}

BackupVerifier::Outcome VerifyCommand::run() {
    BackupVerifier::Options options;
    options.subset = FSubset;
    options.cancel = &FCancel;
    options.onProblem = [this](const BackupVerifier::Problem& problem) { reportProblem(problem); };
    options.onProgress = [this](const TreeCopyResult& soFar) { showProgress(soFar); };
    // Started right before the check, so progress times count the check alone.
    FClock.start();
    const BackupVerifier::Result result = FVerifier.run(options);
    // A backup that cannot be checked gets the reason on the error stream and no summary.
    if (result.outcome == BackupVerifier::Outcome::CannotCheck) {
        FConsole.showError(result.whyNot);
        return result.outcome;
    }
    if (!result.recordNote.isEmpty())
        FConsole.reportInfo(result.recordNote);
    FConsole.reportInfo(FVerifier.summary(result));
    return result.outcome;
}

void VerifyCommand::reportProblem(const BackupVerifier::Problem& problem) {
    // Label, the verifier's folder and the readable path, with the reason in parentheses when
    // there is one.
    QString line = ProblemLabel(problem.kind) + FVerifier.folder() + Readable(problem.path);
    if (!problem.reason.isEmpty())
        line += QStringLiteral(" (") + problem.reason + u')';
    FConsole.reportInfo(line);
}

void VerifyCommand::showProgress(const TreeCopyResult& soFar) {
    FConsole.showProgress(soFar, FClock.elapsed());
}
