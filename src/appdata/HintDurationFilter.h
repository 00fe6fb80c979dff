#pragma once

#include <QObject>

// Gives the application's tool tips the hide pause the user chose. Qt asks each widget for the
// time its tool tip stays; this filter sets that time on a widget just before its tool tip
// shows, leaving alone widgets that chose a time of their own.
class HintDurationFilter final : public QObject {
    Q_OBJECT

public:
    explicit HintDurationFilter(QObject* parent = nullptr) : QObject(parent) {}

    void SetDuration(int Milliseconds) { FDuration = Milliseconds; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int FDuration = -1;
};
