#pragma once

#include <QString>
#include <QStringList>

// Starts programs that outlive this process, and ends this application. The program uses Qt's;
// tests install a recorder so that nothing is ever started and the test run goes on.
class ProcessLauncher {
public:
    ProcessLauncher() = default;
    ProcessLauncher(const ProcessLauncher&) = delete;
    ProcessLauncher& operator=(const ProcessLauncher&) = delete;
    virtual ~ProcessLauncher() = default;

    // Starts Program with Arguments, each handed over as it is (no shell sees them), detached
    // from this process. False when it could not be started.
    virtual bool startDetached(const QString& Program, const QStringList& Arguments) = 0;
    // Asks the application's event loop to end, as the platform's normal termination does, so
    // the usual shutdown still runs.
    virtual void quitApplication() = 0;

    // The launcher in force: the one last installed, else Qt's.
    static ProcessLauncher& current();
    // Installs a launcher (not owned) and returns the one it replaces; nullptr restores Qt's.
    static ProcessLauncher* install(ProcessLauncher* launcher);
};
