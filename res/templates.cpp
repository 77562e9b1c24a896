/*
 * Holds the layout of three dialogs as constant tables and turns their contents into what a window
 * needs. A dialog takes its table from one of the template functions, places each control with
 * DialogRectToPixels and shows its text through TemplateText. The tables keep untranslated
 * literals and dialog units, so translation and scaling happen at the time of use.
 * LoadStringResource stands apart and serves a single text by its number.
 */
#include "res/templates.h"

#include <QCoreApplication>

#include "res/resource.h"

const DialogTemplate &InspectionTemplate()
{
    using K = ControlKind;
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    // The texts are pointers to literals, and QT_TRANSLATE_NOOP leaves them as they are: nothing
    // is translated while the table is built.
    static const DialogTemplate t{
        IDD_INSPECTION,
        kMainCaption,
        854,
        556,
        {
            {IDC_COMPONENT_LIST, K::ListView, "", 7, 7, 758, 59, true},
            {IDC_MAP_CANVAS, K::Edit, "", 7, 66, 832, 445, false},
            {IDC_OPEN_FILE, K::PushButton, QT_TRANSLATE_NOOP("IDD_INSPECTION", "Open  File"), 773, 7, 65, 14, true},
            {IDC_LOCATION, K::Edit, "", 135, 528, 49, 15, false},
            {IDC_ACT_UNIT, K::Edit, "", 465, 527, 48, 16, true},
            {IDC_CONNECT_LCR, K::PushButton, QT_TRANSLATE_NOOP("IDD_INSPECTION", "Connect LCR"), 773, 22, 65, 14, true},
            {IDC_SAVE_DATA, K::PushButton, QT_TRANSLATE_NOOP("IDD_INSPECTION", "Save Data"), 773, 36, 65, 14, true},
            {IDC_CLEAR_DATA, K::PushButton, QT_TRANSLATE_NOOP("IDD_INSPECTION", "Clear Data"), 773, 51, 65, 13, true},
            {-1, K::Label, QT_TRANSLATE_NOOP("IDD_INSPECTION", "Location"), 135, 517, 47, 11, true},
            {IDC_ACT_VALUE, K::Edit, "", 518, 527, 88, 15, true},
            {IDC_RESULT, K::Edit, "", 629, 527, 38, 15, false},
            {IDC_MIN, K::Edit, "", 295, 527, 50, 16, false},
            {IDC_MAX, K::Edit, "", 348, 527, 56, 16, false},
            {IDC_UNIT, K::Edit, "", 406, 527, 52, 16, false},
            {-1, K::Label, QT_TRANSLATE_NOOP("IDD_INSPECTION", "Min"), 296, 517, 47, 8, true},
            {-1, K::Label, QT_TRANSLATE_NOOP("IDD_INSPECTION", "Max"), 349, 517, 47, 8, true},
            {-1, K::Label, QT_TRANSLATE_NOOP("IDD_INSPECTION", "Unit"), 406, 517, 47, 9, true},
            {-1, K::GroupBox, "", 133, 511, 328, 37, true},
            {-1, K::GroupBox, "", 462, 511, 147, 37, true},
            {-1, K::Label, QT_TRANSLATE_NOOP("IDD_INSPECTION", "Unit"), 466, 517, 47, 9, true},
            {-1, K::Label, QT_TRANSLATE_NOOP("IDD_INSPECTION", "Atc.Value"), 518, 517, 47, 9, true},
            {IDC_STD_VALUE, K::Edit, "", 187, 527, 105, 16, false},
            {-1, K::Label, QT_TRANSLATE_NOOP("IDD_INSPECTION", "Standard Value"), 188, 518, 57, 8, true},
            {-1, K::Label, QT_TRANSLATE_NOOP("IDD_INSPECTION", "Zoom"), 55, 517, 38, 10, true},
            {IDC_ZOOM, K::Trackbar, "", 33, 530, 77, 12, true},
            {-1, K::GroupBox, "", 30, 511, 84, 37, true},
            {IDC_ORIGIN_SETTING, K::PushButton, QT_TRANSLATE_NOOP("IDD_INSPECTION", "Origin setting"), 687, 520, 90, 14,
             true},
        },
    };
    return t;
}

const DialogTemplate &AboutTemplate()
{
    using K = ControlKind;
    static const DialogTemplate t{
        IDD_ABOUT,
        QT_TRANSLATE_NOOP("IDD_ABOUT", "关于 Ketrin"),
        235,
        55,
        {
            {-1, K::Icon, "", 11, 17, 20, 20, true},
            {-1, K::Label, QT_TRANSLATE_NOOP("IDD_ABOUT", "Ketrin 1.0 版"), 40, 10, 119, 8, true},
            {IDOK, K::DefPushButton, QT_TRANSLATE_NOOP("IDD_ABOUT", "确定"), 178, 7, 50, 14, true},
        },
    };
    return t;
}

const DialogTemplate &OriginTemplate()
{
    using K = ControlKind;
    // OK and Cancel come before the two offset fields, so they are also first in tab order; moving
    // an entry changes how the keyboard walks through the dialog.
    static const DialogTemplate t{
        IDD_ORIGIN,
        QT_TRANSLATE_NOOP("IDD_ORIGIN", "对话"),
        187,
        77,
        {
            {IDOK, K::DefPushButton, QT_TRANSLATE_NOOP("IDD_ORIGIN", "确定"), 31, 54, 50, 14, true},
            {IDCANCEL, K::PushButton, QT_TRANSLATE_NOOP("IDD_ORIGIN", "取消"), 109, 53, 50, 14, true},
            {IDC_OFFSET_X, K::Edit, "", 24, 24, 57, 12, true},
            {IDC_OFFSET_Y, K::Edit, "", 107, 24, 62, 12, true},
            {-1, K::Label, QT_TRANSLATE_NOOP("IDD_ORIGIN", "X offset"), 24, 15, 39, 8, true},
            {-1, K::Label, QT_TRANSLATE_NOOP("IDD_ORIGIN", "Y offset"), 108, 14, 39, 8, true},
        },
    };
    return t;
}

QString TemplateText(const char *templateName, const char *text)
{
    // The first character is read without a null check, so controls without a text carry "" and
    // not a null pointer.
    return *text ? QCoreApplication::translate(templateName, text) : QString();
}

// Multiplying before dividing keeps the half: 7 units give 21 / 2 = 10 pixels, while 7 / 2 * 3
// would give 9.
int DialogUnitsToPixels(int units) { return units * 3 / 2; }

QRect DialogRectToPixels(int x, int y, int cx, int cy)
{
    // Position and size are rounded separately, so an edge can fall a pixel short: x 7 with width
    // 65 gives 10 + 97 = 107, while 72 units convert to 108.
    return QRect(DialogUnitsToPixels(x), DialogUnitsToPixels(y), DialogUnitsToPixels(cx),
                 DialogUnitsToPixels(cy));
}

QString LoadStringResource(int id)
{
    // The ampersand in the text makes A the menu entry's shortcut key; a translation needs an
    // ampersand of its own.
    if (id == IDS_ABOUT)
        return QCoreApplication::translate("StringTable", "关于 Ketrin(&A)...");
    // An unknown identifier gives a null string, not an error.
    return QString();
}
