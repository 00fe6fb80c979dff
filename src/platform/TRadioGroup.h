#pragma once

#include <QGroupBox>
#include <QStringList>

class QButtonGroup;

// A captioned box of mutually exclusive choices, handled as one control: its buttons are made
// from Items and are not components of their own.
class TRadioGroup : public QGroupBox {
    Q_OBJECT

public:
    explicit TRadioGroup(QWidget* parent = nullptr);

    QStringList Items() const { return FItems; }
    // Rebuilds the buttons; nothing is selected afterwards.
    void SetItems(const QStringList& Value);

    // The selected item's index; -1 when none. A value outside the items selects none.
    int ItemIndex() const;
    void SetItemIndex(int Value);

signals:
    void OnClick(TRadioGroup* Sender);

private:
    QStringList FItems;
    QButtonGroup* FButtons;
};
