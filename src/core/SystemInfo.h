#pragma once

// Whether a style sheet or a style other than the platform's stock one is in force.
bool CustomStyleActive();
// Windows version tests; other platforms answer as a current system does.
bool IsWindowsVistaUp();
bool IsWindows8Up();
