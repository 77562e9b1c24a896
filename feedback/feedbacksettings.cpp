/*
 * Builds the settings by starting from the struct's own defaults and overwriting them key by key
 * from the stored values.
 */
#include "feedback/feedbacksettings.h"

#include <QSettings>

#include "app/settingsfile.h"

FeedbackSettings FeedbackSettings::Load()
{
    const QSettings settings(kSettingsOrganization, kSettingsApplication);
    FeedbackSettings s;
    // The field's present value is passed as the fallback, so the defaults stay defined in the
    // header alone.
    s.sound = ReadSettingsFlag(settings.value(QStringLiteral("feedback/sound")), s.sound);
    s.reportOnSave = ReadSettingsFlag(settings.value(QStringLiteral("report/on_save")), s.reportOnSave);
    s.as9102 = ReadSettingsFlag(settings.value(QStringLiteral("report/as9102")), s.as9102);
    // A missing key gives an empty string and so A4, while " Letter " still matches.
    s.reportLetter = settings.value(QStringLiteral("report/paper")).toString().trimmed().toLower() == QLatin1String("letter");
    const QString background = settings.value(QStringLiteral("report/map_background")).toString().trimmed().toLower();
    if (background == QLatin1String("screen"))
        s.reportMapOnWhite = false;
    else if (background == QLatin1String("white"))
        s.reportMapOnWhite = true;
    return s;
}
