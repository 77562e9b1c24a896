#include "feedback/feedbacksettings.h"

#include <QSettings>

#include "app/settingsfile.h"

namespace {
bool ReadFlag(const QSettings &settings, const QString &key, bool fallback)
{
    const QVariant value = settings.value(key);
    if (!value.isValid())
        return fallback;
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    const QString text = value.toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1") || text == QLatin1String("yes")
        || text == QLatin1String("on"))
        return true;
    if (text == QLatin1String("false") || text == QLatin1String("0") || text == QLatin1String("no")
        || text == QLatin1String("off"))
        return false;
    return fallback;
}
}

FeedbackSettings FeedbackSettings::Load()
{
    const QSettings settings(kSettingsOrganization, kSettingsApplication);
    FeedbackSettings s;
    s.sound = ReadFlag(settings, QStringLiteral("feedback/sound"), s.sound);
    s.reportOnSave = ReadFlag(settings, QStringLiteral("report/on_save"), s.reportOnSave);
    const QString background = settings.value(QStringLiteral("report/map_background")).toString().trimmed().toLower();
    if (background == QLatin1String("screen"))
        s.reportMapOnWhite = false;
    else if (background == QLatin1String("white"))
        s.reportMapOnWhite = true;
    return s;
}
