#include "app/dialogtemplate.h"

void ApplyDialogTemplate(QDialog &dialog, const DialogTemplate &t, const char *objectName, bool resizable)
{
    dialog.setObjectName(QString::fromLatin1(objectName));
    dialog.setWindowTitle(TemplateText(objectName, t.caption));
    const QSize size(DialogUnitsToPixels(t.cx), DialogUnitsToPixels(t.cy));
    if (resizable) {
        // A window of its own rather than a dialog's, which window managers do not maximise.
        dialog.setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                              | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
        dialog.setMinimumSize(size);
        dialog.resize(size);
    } else {
        dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                              | Qt::WindowCloseButtonHint);
        dialog.setFixedSize(size);
    }
    // WenQuanYi Micro Hei stands in for SimSun; 9 points are 12 pixels at 96 DPI.
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(12);
    dialog.setFont(font);
}
