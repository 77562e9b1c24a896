#pragma once

#include <QString>

// Every setting lives in one file, $XDG_CONFIG_HOME/Ketrin/Ketrin.conf:
// QSettings settings(kSettingsOrganization, kSettingsApplication);
// The application object sets no organization name, so the data folder stays
// QStandardPaths::AppDataLocation of the program alone (~/.local/share/ketrin).
inline const QString kSettingsOrganization = QStringLiteral("Ketrin");
inline const QString kSettingsApplication = QStringLiteral("Ketrin");
