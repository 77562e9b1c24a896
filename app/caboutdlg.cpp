/*
 * Builds the About box from its dialog template: each control entry becomes a child widget of the
 * dialog, placed by the entry's own rectangle.
 */
#include "app/caboutdlg.h"

#include <QLabel>
#include <QPushButton>

#include "app/dialogtemplate.h"
#include "res/mainicon.h"
#include "res/resource.h"
#include "res/templates.h"

CAboutDlg::CAboutDlg(QWidget *parent) : QDialog(parent)
{
    const DialogTemplate &t = AboutTemplate();
    ApplyDialogTemplate(*this, t, "IDD_ABOUT");
    for (const ControlTemplate &c : t.controls) {
        QWidget *w = nullptr;
        switch (c.kind) {
        case ControlKind::Icon: {
            auto *icon = new QLabel(this);
            icon->setObjectName(QStringLiteral("IDI_MAIN"));
            icon->setPixmap(MainIcon().pixmap(32, 32));
            w = icon;
            break;
        }
        case ControlKind::DefPushButton: {
            auto *ok = new QPushButton(TemplateText("IDD_ABOUT", c.text), this);
            ok->setObjectName(QStringLiteral("IDOK"));
            ok->setDefault(true);
            // Accepting ends the modal loop that ShowAbout runs with exec().
            connect(ok, &QPushButton::clicked, this, &QDialog::accept);
            w = ok;
            break;
        }
        // Every kind other than the icon and the default button becomes a label, so w is never
        // null when its geometry is set.
        default: {
            auto *label = new QLabel(TemplateText("IDD_ABOUT", c.text), this);
            label->setObjectName(QStringLiteral("AboutText"));
            label->setTextFormat(Qt::PlainText); // shown as it stands, no mnemonic
            w = label;
            break;
        }
        }
        // The template's coordinates are in dialog units, so they are converted before Qt takes
        // them as pixels.
        w->setGeometry(DialogRectToPixels(c.x, c.y, c.cx, c.cy));
    }
}
