#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtGlobal>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/mount.h>
#include <unistd.h>

// An XFS file system that can clone (reflink), made in a sparse image file in a folder of its own
// and mounted through a loop device for as long as the object lives. The destructor unmounts it
// and removes the folder; so does the message handler installed while it is mounted, since a
// benchmark that stops through qFatal runs no destructor.
class XfsImage {
public:
    // Why no image can be made on this machine; empty when it can be tried.
    static QString Unavailable() {
        if (::geteuid() != 0)
            return QStringLiteral("mounting an image needs root");
        if (Program(QStringLiteral("mkfs.xfs")).isEmpty())
            return QStringLiteral("mkfs.xfs is missing (package xfsprogs)");
        if (Program(QStringLiteral("mount")).isEmpty())
            return QStringLiteral("mount is missing");
        if (!QFileInfo::exists(QStringLiteral("/dev/loop-control")))
            return QStringLiteral("there are no loop devices (no /dev/loop-control)");
        return {};
    }

    // The image and its mount point go in a new folder in Base.
    explicit XfsImage(const QString& Base) : FBase(Base) {}
    ~XfsImage() { release(); }
    XfsImage(const XfsImage&) = delete;
    XfsImage& operator=(const XfsImage&) = delete;

    // Makes an image of Bytes, sparse, with an XFS file system that can clone, and mounts it.
    // False, with Why saying what failed and nothing left behind, when it cannot.
    bool make(qint64 Bytes, QString& Why) {
        FFolder =
            std::make_unique<QTemporaryDir>(FBase + QStringLiteral("/bench-backup-xfs-XXXXXX"));
        if (!FFolder->isValid()) {
            Why = QStringLiteral("cannot create a folder in ") + FBase;
            release();
            return false;
        }
        const QString image = FFolder->filePath(QStringLiteral("xfs.img"));
        QFile file(image);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || !file.resize(Bytes)) {
            Why = QStringLiteral("cannot create ") + image + QStringLiteral(": ") +
                  file.errorString();
            release();
            return false;
        }
        file.close();
        QString output;
        if (Run(Program(QStringLiteral("mkfs.xfs")),
                {QStringLiteral("-q"), QStringLiteral("-f"), QStringLiteral("-m"),
                 QStringLiteral("reflink=1"), image},
                output) != 0) {
            Why = QStringLiteral("mkfs.xfs failed: ") + output;
            release();
            return false;
        }
        if (!QDir().mkpath(mountPoint())) {
            Why = QStringLiteral("cannot create ") + mountPoint();
            release();
            return false;
        }
        if (Run(Program(QStringLiteral("mount")),
                {QStringLiteral("-t"), QStringLiteral("xfs"), QStringLiteral("-o"),
                 QStringLiteral("loop"), image, mountPoint()},
                output) != 0) {
            Why = QStringLiteral("mount -o loop failed: ") + output;
            release();
            return false;
        }
        FMounted = true;
        Mounted = this;
        Previous = qInstallMessageHandler(OnMessage);
        return true;
    }

    QString mountPoint() const { return FFolder->filePath(QStringLiteral("mnt")); }

    // Unmounts the image, which frees its loop device, and removes the folder. A file system
    // that will not unmount is left as it is, with the folder, and standard error says so.
    void release() {
        if (FMounted) {
            const QByteArray point = QFile::encodeName(mountPoint());
            if (::umount2(point.constData(), 0) != 0 &&
                ::umount2(point.constData(), MNT_DETACH) != 0) {
                std::fprintf(stderr, "Cannot unmount %s (%s): unmount it and remove %s by hand.\n",
                             point.constData(), std::strerror(errno), qPrintable(FFolder->path()));
                FFolder->setAutoRemove(false);
            }
            FMounted = false;
            if (Mounted == this) {
                Mounted = nullptr;
                qInstallMessageHandler(Previous);
            }
        }
        FFolder.reset();
    }

private:
    static QString Program(const QString& Name) {
        const QString found = QStandardPaths::findExecutable(Name);
        return found.isEmpty() ? QStandardPaths::findExecutable(
                                     Name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")})
                               : found;
    }

    // The program's exit code, -1 when it could not run; Output gets what it printed.
    static int Run(const QString& Program, const QStringList& Arguments, QString& Output) {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(Program, Arguments);
        if (!process.waitForStarted(-1)) {
            Output = process.errorString();
            return -1;
        }
        process.waitForFinished(-1);
        Output = QString::fromLocal8Bit(process.readAll()).trimmed();
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    static void OnMessage(QtMsgType Type, const QMessageLogContext& Context,
                          const QString& Message) {
        const QtMessageHandler previous = Previous;
        if (Type == QtFatalMsg && Mounted != nullptr)
            Mounted->release();
        if (previous != nullptr)
            previous(Type, Context, Message);
    }

    inline static XfsImage* Mounted = nullptr;
    inline static QtMessageHandler Previous = nullptr;

    QString FBase;
    std::unique_ptr<QTemporaryDir> FFolder;
    bool FMounted = false;
};
