#pragma once

#include <QListWidget>
#include <QString>

// Lists the sub-folders of one folder, with ".." for its parent; activating a row enters it.
class TDirectoryListBox : public QListWidget {
    Q_OBJECT

public:
    explicit TDirectoryListBox(QWidget* parent = nullptr);

    // The folder shown, with a trailing delimiter.
    QString Directory() const { return FDirectory; }
    void SetDirectory(const QString& Value);

signals:
    void OnChange(TDirectoryListBox* Sender);

private:
    void Enter(QListWidgetItem* item);

    QString FDirectory;
};
