#pragma once

#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class TOvaloSpinEdit;

// A borderless strip that puts a caption in front of a TOvaloSpinEdit and a second one (a unit,
// by default "%") behind it, and keeps itself exactly as wide as the three need. The labels and
// the spin edit are inner parts of this one control, not controls of their own.
class TOvaloSpinEditSplit : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString Caption1 READ Caption1 WRITE SetCaption1)
    Q_PROPERTY(QString Caption2 READ Caption2 WRITE SetCaption2)
    Q_PROPERTY(int Value READ Value WRITE SetValue)

public:
    explicit TOvaloSpinEditSplit(QWidget* parent = nullptr);

    TOvaloSpinEdit* Spin() const { return FSpin; }

    QString Caption1() const;
    void SetCaption1(const QString& NewValue);
    QString Caption2() const;
    void SetCaption2(const QString& NewValue);

    int Value() const;
    void SetValue(int NewValue);

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Fits the width to the captions and the spin edit.
    void ArrangeControls();

    QLabel* FLabelFront;
    TOvaloSpinEdit* FSpin;
    QLabel* FLabelEnd;
    QHBoxLayout* FLayout;
};
