#pragma once

#include <QDialog>

#include "res/templates.h"

// Gives a dialog its template's caption, frame (caption, system menu, no resizing) and size,
// in the template font.
void ApplyDialogTemplate(QDialog &dialog, const DialogTemplate &t, const char *objectName);
