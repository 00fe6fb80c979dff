#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QtGlobal>

// Whether the storage holding a path can be used. Drive kinds keep the Windows numbering; here
// they are read from the mount that holds the path (/proc/self/mountinfo).

inline constexpr int dtUnknown = 0;
inline constexpr int dtNoRootDir = 1;
inline constexpr int dtFixed = 3;
inline constexpr int dtRemote = 4;

// dtRemote for a network file system (decided without touching it), dtNoRootDir for an empty or
// relative path, dtFixed for a path on any other mount (a path that does not exist yet is judged
// by its nearest existing ancestor), dtUnknown when the mount table cannot be read.
int DriveTypeOf(const QString& Path);
// 'a'..'z' count as 'A'..'Z'; the result is the code minus 64 (A is 1, Z is 26). A character
// below '@' or above U+013F raises ERangeError.
quint8 DriveLetterToNumber(QChar Letter);
// Whether the mount that holds Path answers a size query.
bool DiskInDrive(const QString& Path);
// Lettered drives do not exist here: 0 (the current drive) asks about the current folder's
// mount, any other number gives false.
bool DiskInDrive(int DriveNumber);
// False for dtUnknown and dtNoRootDir, true for dtRemote without any query, else DiskInDrive.
bool DriveIsReady(const QString& Path);

// The mount point (as listed) and file system type of the mount that holds an absolute path,
// read from mountinfo text: the longest mount point that is a whole-component prefix of the
// cleaned path, the later line on a tie, since a later mount hides an earlier one on the same
// point. Empty when no mount holds the path.
QString MountPointOf(const QByteArray& MountInfo, const QString& AbsolutePath);
QString FileSystemTypeOf(const QByteArray& MountInfo, const QString& AbsolutePath);
// The device (or other source) of the mount that holds an absolute path, or of its nearest
// existing ancestor when the path is still to be made, and where it is mounted: "/dev/sdb1
// (mounted on /media/usb)". Empty when no mount is found.
QString DeviceHolding(const QString& AbsolutePath);
// Bytes an unprivileged writer may still put on the file system that holds the path (or its
// nearest existing ancestor); -1 when that cannot be told.
qint64 FreeSpaceFor(const QString& AbsolutePath);
// Network file systems, kernel or FUSE ("fuse.sshfs"), compared without regard to case.
bool IsRemoteFileSystem(const QString& FsType);

// File systems whose entries the kernel makes up rather than stores (proc, sysfs, devtmpfs,
// cgroup2, debugfs...): nothing in them is a file to back up, and some of them never end.
bool IsPseudoFileSystem(const QString& FsType);
// The file system type of the mount of the device Device (as st_dev gives it) in mountinfo text,
// or an empty text when no line lists that device.
QString FileSystemTypeOfDevice(const QByteArray& MountInfo, quint64 Device);
// The type of the pseudo file system (IsPseudoFileSystem) that holds the open folder Folder, or
// an empty text when it is on any other. Decided by the mount of the folder's device; a device the
// mount table does not list (a btrfs subvolume, or no /proc) is judged by the file system's magic
// number, which tells devtmpfs from tmpfs only through the table.
QString PseudoFileSystemOf(int Folder);
