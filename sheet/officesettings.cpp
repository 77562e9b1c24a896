/*
 * Reads the office's memory share from the program's settings and the machine's memory from the
 * system, the two figures its byte limit is worked out from.
 */
#include "sheet/officesettings.h"

#include <QSettings>
#include <algorithm>
#include <unistd.h>

#include "app/settingsfile.h"

OfficeSettings OfficeSettings::Load()
{
    const QSettings settings(kSettingsOrganization, kSettingsApplication);
    OfficeSettings s;
    bool ok = false;
    const int percent = settings.value(QStringLiteral("office/memory_percent")).toString().trimmed().toInt(&ok);
    // An absent or non-numeric value keeps the default of 50; 95 becomes 90.
    if (ok)
        s.memoryPercent = std::clamp(percent, 10, 90);
    return s;
}

qint64 PhysicalMemory()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long size = ::sysconf(_SC_PAGESIZE);
    return pages > 0 && size > 0 ? static_cast<qint64>(pages) * size : 0;
}
