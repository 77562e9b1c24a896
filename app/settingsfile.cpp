/*
 * Reads yes-or-no settings, separating a missing key, which quietly gives the fallback, from
 * unreadable text, which gives the fallback and reports it through ok.
 */
#include "app/settingsfile.h"

#include <QVariant>

std::optional<bool> ParseSettingsFlag(const QString &text)
{
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("true") || t == QLatin1String("1") || t == QLatin1String("yes") || t == QLatin1String("on"))
        return true;
    if (t == QLatin1String("false") || t == QLatin1String("0") || t == QLatin1String("no") || t == QLatin1String("off"))
        return false;
    return std::nullopt;
}

bool ReadSettingsFlag(const QVariant &value, bool fallback, bool *ok)
{
    if (ok)
        *ok = true;
    if (!value.isValid())
        return fallback;
    // A value that is already a bool skips the text parsing; others are judged by their text.
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    // Empty text is no spelling either, so a key present without a value sets ok to false.
    const std::optional<bool> flag = ParseSettingsFlag(value.toString());
    if (ok)
        *ok = flag.has_value();
    return flag.value_or(fallback);
}
