/*
 * A captioned group of radio buttons, one per item, stacked vertically. A QButtonGroup gives each
 * button its item index as id, so the checked id is the item index.
 */
#include "TRadioGroup.h"

#include "CompositeControl.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QVBoxLayout>

TRadioGroup::TRadioGroup(QWidget* parent) : QGroupBox(parent), FButtons(new QButtonGroup(this)) {
    MarkCompositeControl(this);
    new QVBoxLayout(this);
    // Only a user's click emits idClicked, so SetItemIndex raises no OnClick.
    connect(FButtons, &QButtonGroup::idClicked, this, [this] { emit OnClick(this); });
}

void TRadioGroup::SetItems(const QStringList& Value) {
    FItems = Value;
    // A copy, because removeButton changes the group's list while it is walked.
    const QList<QAbstractButton*> old = FButtons->buttons();
    for (QAbstractButton* button : old) {
        FButtons->removeButton(button);
        delete button;
    }
    for (qsizetype i = 0; i < Value.size(); ++i) {
        auto* button = new QRadioButton(Value[i], this);
        // The id equals the index, so checkedId gives ItemIndex and -1 when nothing is checked.
        FButtons->addButton(button, int(i));
        layout()->addWidget(button);
    }
}

int TRadioGroup::ItemIndex() const {
    return FButtons->checkedId();
}

void TRadioGroup::SetItemIndex(int Value) {
    if (QAbstractButton* button = FButtons->button(Value)) {
        button->setChecked(true);
        return;
    }
    // An exclusive group refuses to uncheck its last checked button.
    if (QAbstractButton* checked = FButtons->checkedButton()) {
        FButtons->setExclusive(false);
        checked->setChecked(false);
        FButtons->setExclusive(true);
    }
}
