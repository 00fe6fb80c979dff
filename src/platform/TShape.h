#pragma once

#include <QColor>
#include <QWidget>

// A filled rectangle with an outline, used to show a colour on a form.
class TShape : public QWidget {
    Q_OBJECT

public:
    explicit TShape(QWidget* parent = nullptr);

    QColor BrushColor() const { return FBrushColor; }
    void SetBrushColor(const QColor& Value);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor FBrushColor = Qt::white;
};
