#pragma once

#include <QRect>
#include <QString>
#include <vector>

// Dialog templates: every control with its identifier, kind, text, place in dialog units
// and enabled state. Template order is tab order. Every text is marked with
// QT_TRANSLATE_NOOP in the context named after its template (IDD_INSPECTION, ...): the dialogs
// show TemplateText() of it, so a text without the mark has no translation.
enum class ControlKind { ListView, Edit, PushButton, DefPushButton, Label, GroupBox, Trackbar, Icon };

struct ControlTemplate {
    int id; // -1 for controls without an identifier
    ControlKind kind;
    const char *text; // UTF-8
    int x, y, cx, cy; // dialog units
    bool enabled;
};

struct DialogTemplate {
    int id;
    const char *caption;
    int cx, cy; // client area in dialog units
    std::vector<ControlTemplate> controls;
};

const DialogTemplate &InspectionTemplate();
const DialogTemplate &AboutTemplate();
const DialogTemplate &OriginTemplate();

// One dialog unit is 1.5 pixels at 96 DPI (the template font's 6 px average width and 12 px
// cell); fractions are dropped.
int DialogUnitsToPixels(int units);
QRect DialogRectToPixels(int x, int y, int cx, int cy);

// The string resource IDS_ABOUT.
QString LoadStringResource(int id);

// Text of the application's title bar and About box.
inline constexpr const char *kMainCaption = QT_TRANSLATE_NOOP("IDD_INSPECTION", "Ketrin");

// A template's text as the operator sees it: translated in the template's context
// (its resource name, e.g. "IDD_ABOUT"); an empty text stays empty.
QString TemplateText(const char *templateName, const char *text);
