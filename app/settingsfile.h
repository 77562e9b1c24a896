#pragma once

#include <QString>
#include <optional>

class QVariant;

// Every setting lives in one file, $XDG_CONFIG_HOME/Ketrin/Ketrin.conf:
// QSettings settings(kSettingsOrganization, kSettingsApplication);
// The application object sets no organization name, so the data folder stays
// QStandardPaths::AppDataLocation of the program alone (~/.local/share/ketrin).
inline const QString kSettingsOrganization = QStringLiteral("Ketrin");
inline const QString kSettingsApplication = QStringLiteral("Ketrin");

// A flag as the settings file spells it: true, 1, yes, on or false, 0, no, off, in any case and
// with spaces around; none for any other text.
std::optional<bool> ParseSettingsFlag(const QString &text);
// A flag read from the settings: the fallback when the key is missing, and also when the text is
// none of the spellings (ok then false).
bool ReadSettingsFlag(const QVariant &value, bool fallback, bool *ok = nullptr);
