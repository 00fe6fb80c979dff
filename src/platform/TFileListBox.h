#pragma once

#include <QListWidget>
#include <QString>

// The names of the files of one folder that match a mask, one per row. The settings store writes
// the selected file but leaves restoring it to the file list boxes that build on this one.
class TFileListBox : public QListWidget {
    Q_OBJECT

public:
    explicit TFileListBox(QWidget* parent = nullptr);

    // The folder listed, with a trailing delimiter; setting it re-reads the list.
    QString Directory() const { return FDirectory; }
    void SetDirectory(const QString& Value);
    // File masks separated by ';' (see MatchesMask); setting it re-reads the list.
    QString Mask() const { return FMask; }
    void SetMask(const QString& Value);

    // The full path of the selected file; empty when none is selected.
    QString FileName() const;

    // Reads the folder again.
    void Update();

private:
    QString FDirectory;
    QString FMask = QStringLiteral("*");
};
