#pragma once

#include <QIcon>
#include <QString>

// The application id names the desktop entry, the metainfo and the icon; the windows carry it so
// that the desktop matches them to the menu entry and shows the icon.
QString ProgramAppId();

// The program's icon in every size it ships (16 to 256 pixels).
QIcon ProgramIcon();

// Gives the application its desktop entry name and its icon, for every window and box.
void ApplyProgramIdentity();
