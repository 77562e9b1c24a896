#include "app/dialogtemplate.h"

void ApplyDialogTemplate(QDialog &dialog, const DialogTemplate &t, const char *objectName)
{
    dialog.setObjectName(QString::fromLatin1(objectName));
    dialog.setWindowTitle(TemplateText(objectName, t.caption));
    dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint);
    dialog.setFixedSize(DialogUnitsToPixels(t.cx), DialogUnitsToPixels(t.cy));
    // WenQuanYi Micro Hei stands in for SimSun; 9 points are 12 pixels at 96 DPI.
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(12);
    dialog.setFont(font);
}
