#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;

// A one-line edit with its caption above it, handled as one control: its inner parts are not
// components of their own.
class TCustomLabeledEdit : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString Text READ Text WRITE SetText)

public:
    explicit TCustomLabeledEdit(QWidget* parent = nullptr);

    QString Text() const;
    void SetText(const QString& Value);

    QLabel* EditLabel() const { return FLabel; }
    QLineEdit* Edit() const { return FEdit; }

private:
    QLabel* FLabel;
    QLineEdit* FEdit;
};
