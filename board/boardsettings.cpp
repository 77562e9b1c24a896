/*
 * Reads the board settings, letting a stored value replace the struct's default only after it
 * passes its check, and tells serials from typed values. A refused key is reported and loading
 * goes on, so one bad entry leaves the others in force.
 */
#include "board/boardsettings.h"

#include "judge/typedentry.h"

#include <QSettings>

#include "app/settingsfile.h"

BoardSettings BoardSettings::Load(QStringList *problems)
{
    const QSettings settings(kSettingsOrganization, kSettingsApplication);
    BoardSettings s;
    auto problem = [&](const QString &key) {
        if (problems)
            *problems << key;
    };
    const QVariant gap = settings.value(QStringLiteral("board/scan_max_gap_ms"));
    if (gap.isValid()) {
        bool ok = false;
        // Converted from text, so "2.5" or an empty entry is refused just as 0 and 1001 are.
        const int ms = gap.toString().trimmed().toInt(&ok);
        if (ok && ms >= 1 && ms <= kMaxScanMaxGapMs)
            s.scanMaxGapMs = ms;
        else
            problem(QStringLiteral("board/scan_max_gap_ms"));
    }
    const QVariant pattern = settings.value(QStringLiteral("board/serial_pattern"));
    if (pattern.isValid()) {
        const QString text = pattern.toString();
        // An empty pattern is a valid expression that matches every text, hence its own test.
        if (!text.isEmpty() && QRegularExpression(text).isValid())
            s.serialPattern = text;
        else
            problem(QStringLiteral("board/serial_pattern"));
    }
    bool ok = true;
    s.requireSerial = ReadSettingsFlag(settings.value(QStringLiteral("board/require_serial")), s.requireSerial, &ok);
    if (!ok)
        problem(QStringLiteral("board/require_serial"));
    s.operatorName = settings.value(QStringLiteral("board/operator")).toString().trimmed();
    return s;
}

bool BoardSettings::IsSerial(const QString &text) const
{
    // 2.205 fits the default pattern too. A configured pattern may want all-digit serials, so it
    // skips this test.
    if (serialPattern == kDefaultSerialPattern
        && ReadTypedEntry(text, QString(), QStringLiteral("V")).kind == TypedEntry::Kind::Number)
        return false;
    return Pattern().match(text).hasMatch();
}
