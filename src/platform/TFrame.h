#pragma once

#include <QWidget>

// A reusable panel of controls that owns them: the settings store files their values in a
// section named after the frame instead of the form's.
class TFrame : public QWidget {
    Q_OBJECT

public:
    explicit TFrame(QWidget* parent = nullptr);
};
