#pragma once

#include <QComboBox>
#include <QPointer>
#include <QString>

class TFileListBox;

// A choice among file filters such as "Text files (*.txt)|*.txt|All files|*": descriptions are
// shown, and the mask of the chosen one is passed on to the linked file list box.
class TFilterComboBox : public QComboBox {
    Q_OBJECT

public:
    explicit TFilterComboBox(QWidget* parent = nullptr);

    // Pairs of description and mask, all separated by '|'; a description without its mask
    // stands for "*".
    QString Filter() const { return FFilter; }
    void SetFilter(const QString& Value);

    // The mask of the selected filter; "*" when none is selected.
    QString Mask() const;

    TFileListBox* FileList() const { return FFileList; }
    void SetFileList(TFileListBox* Value);

private:
    void PassMaskOn();

    QString FFilter;
    QPointer<TFileListBox> FFileList;
};
