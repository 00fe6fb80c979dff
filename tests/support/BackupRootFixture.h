#pragma once

#include "MessageBoxPresenter.h"
#include "RecordingMessageBoxPresenter.h"
#include "TemporaryHome.h"
#include "ThunderbirdFixture.h"

#include <QString>

// A home of its own with Thunderbird's profiles and a backup root in it, for the tests of the
// window's lists of backups. Message boxes are recorded and answered yes. Built in this order:
// the Thunderbird folder is made in the home.
struct BackupRootFixture {
    BackupRootFixture();

    TemporaryHome home;
    RecordingMessageBoxPresenter boxes{MessageBoxPresenter::idYes};
    // <home>/backups/
    QString root;
    ThunderbirdFixture thunderbird;

    // Backs up Thunderbird's default profile into the root as Number: an empty text, or what
    // went wrong.
    QString backUp(int Number) const;
};
