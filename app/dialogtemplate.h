#pragma once

#include <QDialog>

#include "res/templates.h"

// Gives a dialog its template's caption, frame (caption, system menu, no resizing) and size,
// in the template font. A resizable one can be made larger and maximised; its template's size
// is where it starts and the least it takes.
void ApplyDialogTemplate(QDialog &dialog, const DialogTemplate &t, const char *objectName, bool resizable = false);
