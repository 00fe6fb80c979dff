#pragma once

#include "ProcessLauncher.h"

// QProcess::startDetached, and a quit request queued to the application's event loop.
class QtProcessLauncher final : public ProcessLauncher {
public:
    bool startDetached(const QString& Program, const QStringList& Arguments) override;
    void quitApplication() override;
};
