/*
 * Reads the import's tolerances and jumper limit from the settings group "import", keeping the
 * built-in default for a value that is absent or refused and collecting a warning for each refused
 * one.
 */
#include "cad/importsettings.h"

#include <QSettings>

#include "app/settingsfile.h"
#include "cad/cadreader.h"

namespace {

// A setting in percent or ohms: a plain non-negative decimal below the limit, else the default.
void ReadDecimal(QSettings &settings, const QString &key, ExactDecimal &value, qint64 limit, QStringList &warnings)
{
    // An absent key is normal and gives no warning; value keeps the default it came in with.
    if (!settings.contains(key))
        return;
    const QString text = settings.value(key).toString().trimmed();
    const auto v = ParseExactDecimal(text);
    // The limit itself is refused: with a limit of 100, "99.9" is taken and "100" is not.
    if (!v || v->mantissa < 0 || Compare(*v, ExactDecimal{limit, 0}) >= 0) {
        warnings << CadImportText::tr("The setting import/%1 = \"%2\" is not a number from 0 to below %3; %4 is used.")
                        .arg(key, text).arg(limit).arg(FormatSignificant(value, 0));
        return;
    }
    value = *v;
}

}  // namespace

ImportSettings ImportSettings::Read(QSettings &settings)
{
    ImportSettings s;
    settings.beginGroup(QStringLiteral("import"));
    ReadDecimal(settings, QStringLiteral("tolerance_r"), s.toleranceR, 100, s.warnings);
    ReadDecimal(settings, QStringLiteral("tolerance_c"), s.toleranceC, 100, s.warnings);
    ReadDecimal(settings, QStringLiteral("tolerance_l"), s.toleranceL, 100, s.warnings);
    ReadDecimal(settings, QStringLiteral("jumper_max_ohm"), s.jumperMaxOhm, 1000, s.warnings);
    settings.endGroup();
    return s;
}

ImportSettings ImportSettings::Read()
{
    QSettings settings(kSettingsOrganization, kSettingsApplication);
    return Read(settings);
}
