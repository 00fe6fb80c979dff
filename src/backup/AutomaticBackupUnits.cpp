#include "AutomaticBackupUnits.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

namespace {

const QString Service = QStringLiteral("pelliwick-backup.service");
const QString Timer = QStringLiteral("pelliwick-backup.timer");
const QString PathUnit = QStringLiteral("pelliwick-backup.path");

// The program of ExecStart=: in double quotes for the blanks. systemd replaces specifiers (%)
// everywhere, but takes no variables in a program's name, and accepts no quote, backslash or
// control character there at all (CanBeExecStartProgram).
QString QuotedForExecStart(const QString& Program) {
    QString escaped = Program;
    return u'"' + escaped.replace(u'%', QStringLiteral("%%")) + u'"';
}

bool CanBeExecStartProgram(const QString& Program) {
    return std::none_of(Program.begin(), Program.end(), [](QChar c) {
        return c.unicode() < 0x20 || c == u'"' || c == u'\'' || c == u'\\';
    });
}

// A path setting takes the rest of its line as it is, only specifiers replaced.
QString EscapedSpecifiers(const QString& Path) {
    QString escaped = Path;
    return escaped.replace(u'%', QStringLiteral("%%"));
}

bool WrittenHere(const QString& File) {
    QFile unit(File);
    return unit.open(QIODevice::ReadOnly) &&
           QString::fromUtf8(unit.readLine()).trimmed() == AutomaticBackupUnits::Marker;
}

} // namespace

const QString AutomaticBackupUnits::Marker =
    QStringLiteral("# Written by Pelliwick's switch \"Back up automatically\", and removed when it "
                   "is turned off.");
const QString AutomaticBackupUnits::NotAvailableText =
    QStringLiteral("No systemd user instance runs in this session: use cron (see the README).");

AutomaticBackupUnits::AutomaticBackupUnits(Systemctl Runner, QString BackupProgram)
    : FSystemctl(std::move(Runner)), FBackupProgram(std::move(BackupProgram)) {}

bool AutomaticBackupUnits::available(QString* WhyNot) const {
    const bool running =
        FSystemctl({QStringLiteral("--user"), QStringLiteral("show-environment")}).exitCode == 0;
    if (!running && WhyNot != nullptr)
        *WhyNot = NotAvailableText;
    return running;
}

bool AutomaticBackupUnits::enabled() const {
    const Outcome outcome =
        FSystemctl({QStringLiteral("--user"), QStringLiteral("is-enabled"), Timer, PathUnit});
    // One answer per unit; the exit code is 0 as soon as one of them is enabled.
    const QStringList answers = outcome.output.split(u'\n', Qt::SkipEmptyParts);
    return outcome.exitCode == 0 && answers.size() == 2 &&
           answers.count(QStringLiteral("enabled")) == 2;
}

QString AutomaticBackupUnits::enable(const SavedBackupSettings& Settings) const {
    if (Settings.input.isEmpty())
        return QStringLiteral("Choose the input folder first: the automatic backup starts when "
                              "Thunderbird closes it.");
    if (std::any_of(Settings.input.begin(), Settings.input.end(),
                    [](QChar c) { return c.unicode() < 0x20; }))
        return QStringLiteral("The input folder's name holds a line break or another control "
                              "character, which a systemd unit cannot name.");
    if (!QFileInfo(FBackupProgram).isExecutable())
        return QStringLiteral("Cannot find pelliwick-backup beside this program: ") +
               FBackupProgram;
    if (!CanBeExecStartProgram(FBackupProgram))
        return QStringLiteral("systemd cannot start a program whose path holds a quote, a "
                              "backslash or a control character: ") +
               FBackupProgram;
    if (!QDir().mkpath(UnitFolder()))
        return QStringLiteral("Cannot create the folder ") + UnitFolder();
    const QStringList texts{ServiceText(FBackupProgram), TimerText(), PathText(Settings.input)};
    const QStringList names = UnitNames();
    for (qsizetype i = 0; i < names.size(); ++i)
        if (const QString problem = writeUnit(names[i], texts[i]); !problem.isEmpty())
            return problem;
    QString problem = systemctl({QStringLiteral("--user"), QStringLiteral("daemon-reload")});
    if (problem.isEmpty())
        problem = systemctl({QStringLiteral("--user"), QStringLiteral("enable"),
                             QStringLiteral("--now"), Timer, PathUnit});
    if (!problem.isEmpty())
        TakeBack();
    return problem;
}

void AutomaticBackupUnits::TakeBack() const {
    // Units that systemd could not take are not left behind, nor is a half that it took (the
    // timer enabled, the path unit refused): otherwise the switch would show off while backups
    // still run.
    FSystemctl({QStringLiteral("--user"), QStringLiteral("disable"), QStringLiteral("--now"), Timer,
                PathUnit});
    for (const QString& name : UnitNames())
        if (WrittenHere(UnitFolder() + name))
            QFile::remove(UnitFolder() + name);
    FSystemctl({QStringLiteral("--user"), QStringLiteral("daemon-reload")});
}

QString AutomaticBackupUnits::disable() const {
    // Units that are not there cannot be disabled; that is no failure when they are meant off.
    QString problem;
    const QStringList names = UnitNames();
    const bool any = std::any_of(names.begin(), names.end(), [](const QString& Name) {
        return WrittenHere(UnitFolder() + Name);
    });
    if (any)
        problem = systemctl({QStringLiteral("--user"), QStringLiteral("disable"),
                             QStringLiteral("--now"), Timer, PathUnit});
    for (const QString& name : names) {
        const QString file = UnitFolder() + name;
        if (WrittenHere(file) && !QFile::remove(file) && problem.isEmpty())
            problem = QStringLiteral("Cannot remove ") + file;
    }
    if (any) {
        const QString reload =
            systemctl({QStringLiteral("--user"), QStringLiteral("daemon-reload")});
        if (problem.isEmpty())
            problem = reload;
    }
    // Units of the same names set up by hand, or installed ones enabled by hand, are not the
    // switch's to remove: turning it off must not look as if backups had stopped.
    if (problem.isEmpty() && enabled())
        problem = QStringLiteral("pelliwick-backup.timer and pelliwick-backup.path stay on: they "
                                 "were set up outside Pelliwick. Turn them off with\n"
                                 "systemctl --user disable --now pelliwick-backup.timer "
                                 "pelliwick-backup.path");
    return problem;
}

QString AutomaticBackupUnits::writeUnit(const QString& Name, const QString& Text) const {
    const QString file = UnitFolder() + Name;
    if (QFileInfo::exists(file) && !WrittenHere(file))
        return file + QStringLiteral(" was not written by Pelliwick: remove it (or disable the "
                                     "units set up by hand) and turn the switch on again.");
    QSaveFile unit(file);
    if (!unit.open(QIODevice::WriteOnly) || unit.write(Text.toUtf8()) < 0 || !unit.commit())
        return QStringLiteral("Cannot write ") + file + QStringLiteral(": ") + unit.errorString();
    return {};
}

QString AutomaticBackupUnits::systemctl(const QStringList& Arguments) const {
    const Outcome outcome = FSystemctl(Arguments);
    if (outcome.exitCode == 0)
        return {};
    return QStringLiteral("systemctl ") + Arguments.join(u' ') + QStringLiteral(" failed") +
           (outcome.output.trimmed().isEmpty() ? QString()
                                               : QStringLiteral(": ") + outcome.output.trimmed());
}

QString AutomaticBackupUnits::UnitFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/systemd/user/");
}

QStringList AutomaticBackupUnits::UnitNames() {
    return {Service, Timer, PathUnit};
}

QString AutomaticBackupUnits::ServiceText(const QString& BackupProgram) {
    return Marker +
           QStringLiteral("\n[Unit]\n"
                          "Description=Pelliwick backup of the Thunderbird profile, when "
                          "one is due\n"
                          "\n"
                          "[Service]\n"
                          "Type=oneshot\n"
                          "ExecStart=") +
           QuotedForExecStart(BackupProgram) + QStringLiteral(" --saved --if-due\n");
}

QString AutomaticBackupUnits::TimerText() {
    return Marker + QStringLiteral("\n[Unit]\n"
                                   "Description=Hourly check whether a Pelliwick backup is due\n"
                                   "\n"
                                   "[Timer]\n"
                                   "OnCalendar=hourly\n"
                                   "Persistent=true\n"
                                   "RandomizedDelaySec=15min\n"
                                   "\n"
                                   "[Install]\n"
                                   "WantedBy=timers.target\n");
}

QString AutomaticBackupUnits::PathText(const QString& Profile) {
    // Thunderbird keeps ".parentlock" open for writing while it uses the profile, and closing it
    // is the change systemd sees. Its "lock" link would not do: it points nowhere, so systemd
    // cannot watch it, and its removal starts nothing.
    return Marker +
           QStringLiteral("\n[Unit]\n"
                          "Description=Pelliwick backup when Thunderbird closes the "
                          "profile\n"
                          "\n"
                          "[Path]\n"
                          "PathChanged=") +
           EscapedSpecifiers(QDir::cleanPath(Profile) + QStringLiteral("/.parentlock")) +
           QStringLiteral("\nUnit=") + Service +
           QStringLiteral("\n\n[Install]\nWantedBy=default.target\n");
}

QString AutomaticBackupUnits::BackupProgramBesideThisOne() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/pelliwick-backup");
}

AutomaticBackupUnits::Systemctl AutomaticBackupUnits::RealSystemctl() {
    // A user instance that hangs must not freeze the window for long.
    constexpr int TimeoutMs = 30000;
    return [](const QStringList& Arguments) {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(QStringLiteral("systemctl"), Arguments);
        Outcome outcome;
        if (!process.waitForStarted(TimeoutMs)) {
            outcome.output = process.errorString();
            return outcome;
        }
        if (!process.waitForFinished(TimeoutMs)) {
            process.kill();
            process.waitForFinished();
            outcome.output = QStringLiteral("no answer within %1 s").arg(TimeoutMs / 1000);
            return outcome;
        }
        outcome.output = QString::fromLocal8Bit(process.readAll());
        if (process.exitStatus() == QProcess::NormalExit)
            outcome.exitCode = process.exitCode();
        return outcome;
    };
}
