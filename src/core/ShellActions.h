#pragma once

#include <QString>

// Shell actions on files and folders, carried out through the shell presenter (open, show) or
// the file system (trash, delete).

// Opens an existing folder in the desktop's file manager. False, after an error box that names the
// folder, when it is missing, the path is relative or the desktop cannot open it.
bool ExploreFolder(const QString& Path);
// Shows the folder holding the item in the file manager, with the item selected. False when the
// item does not exist (nothing is shown then) or when the desktop cannot show it (reported in an
// error box that names the item).
bool ShowInExplorer(const QString& Path);
// Moves the item to the trash with AllowUndo, else deletes it outright (a folder with all it
// holds). With Confirm and without Silent the user is asked first. False when the item does not
// exist, the user refuses or the deletion fails.
bool ShellDeleteItem(const QString& Path, bool AllowUndo, bool Confirm, bool Silent);
