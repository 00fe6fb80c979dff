#pragma once

#include "TFormLoading.h"

class QWidget;
class TForm;

// Saves one form into the application's INI file. A failed write is logged as a warning, not
// raised. While the application is still initialising, its main form is not saved (a message
// tells the developer so on the developer's machine).
void SaveFormState(TForm* Form, TFormLoading Loading);
// Restores one form from the application's INI file, starting from the main form's font, and
// keeps it on the desktop. A failed INI operation is logged as a warning, not raised.
void LoadFormState(TForm* Form, TFormLoading Loading);

// FitInArea with the size of the virtual desktop (DesktopGeometryProvider).
void KeepOnDesktop(QWidget* Control);
// Moves the control back into the area (origin 0, 0) when it lies above, left of or almost
// beyond it, and shrinks it to the area's size. Bounds are QWidget::geometry().
void FitInArea(QWidget* Control, int AreaWidth, int AreaHeight);
// Centres the control over the parent's client area.
void CenterInParent(QWidget* Control, const QWidget* Parent);
