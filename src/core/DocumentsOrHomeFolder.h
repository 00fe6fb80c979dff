#pragma once

#include <QString>

// The folder to start the user in when no other is known: the user's documents folder, or the
// home folder where there is none (many Linux desktops have no Documents), with a trailing
// delimiter.
QString DocumentsOrHomeFolder();
