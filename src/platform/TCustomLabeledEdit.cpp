/*
 * Places the caption above the edit in a margin-free vertical layout and forwards the text to the
 * edit.
 */
#include "TCustomLabeledEdit.h"

#include "CompositeControl.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

TCustomLabeledEdit::TCustomLabeledEdit(QWidget* parent)
    : QWidget(parent), FLabel(new QLabel(this)), FEdit(new QLineEdit(this)) {
    MarkCompositeControl(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FLabel);
    layout->addWidget(FEdit);
    // The label's mnemonic moves focus to the edit.
    FLabel->setBuddy(FEdit);
    // Focus given to the whole control lands in the edit.
    setFocusProxy(FEdit);
}

QString TCustomLabeledEdit::Text() const {
    return FEdit->text();
}

void TCustomLabeledEdit::SetText(const QString& Value) {
    FEdit->setText(Value);
}
