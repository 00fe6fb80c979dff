/*
 * Turns a '|'-separated filter string into combo rows that show a description and carry a mask as
 * item data. Each change of the current row, and each new link, hands the chosen mask to the
 * linked file list.
 */
#include "TFilterComboBox.h"

#include "TFileListBox.h"

#include <QStringList>

TFilterComboBox::TFilterComboBox(QWidget* parent) : QComboBox(parent) {
    connect(this, &QComboBox::currentIndexChanged, this, &TFilterComboBox::PassMaskOn);
}

void TFilterComboBox::SetFilter(const QString& Value) {
    FFilter = Value;
    clear();
    const QStringList parts = Value.split(u'|');
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        // A trailing '|' leaves an empty, unpaired last part, as in "Text|*.txt|"; it is skipped.
        if (parts[i].isEmpty() && i + 1 >= parts.size())
            break;
        addItem(parts[i], i + 1 < parts.size() ? parts[i + 1] : QStringLiteral("*"));
    }
}

QString TFilterComboBox::Mask() const {
    return currentIndex() < 0 ? QStringLiteral("*") : currentData().toString();
}

void TFilterComboBox::SetFileList(TFileListBox* Value) {
    FFileList = Value;
    PassMaskOn();
}

void TFilterComboBox::PassMaskOn() {
    if (FFileList)
        FFileList->SetMask(Mask());
}
