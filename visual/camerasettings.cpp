/*
 * Reads the camera's pipeline text from the application's settings and tells whether it asks for a
 * camera at all.
 */
#include "visual/camerasettings.h"

#include <QSettings>

#include "app/settingsfile.h"
#include "visual/camerapipeline.h"

bool CameraSettings::HasCamera() const
{
    // CameraPipeline::Start makes the same test, so " None " means no camera in both; change them
    // together.
    const QString p = pipeline.trimmed();
    return !p.isEmpty() && p.compare(QLatin1String("none"), Qt::CaseInsensitive) != 0;
}

CameraSettings CameraSettings::Load(QStringList *problems)
{
    const QSettings settings(kSettingsOrganization, kSettingsApplication);
    CameraSettings s;
    const QVariant pipeline = settings.value(QStringLiteral("camera/pipeline"));
    // A missing key takes the default silently.
    s.pipeline = pipeline.isValid() ? pipeline.toString().trimmed() : CameraPipeline::DefaultPipeline();
    // An empty value is a mistake, not a wish for no camera: that is "none".
    if (pipeline.isValid() && s.pipeline.isEmpty()) {
        s.pipeline = CameraPipeline::DefaultPipeline();
        if (problems)
            *problems << QStringLiteral("camera/pipeline");
    }
    return s;
}
