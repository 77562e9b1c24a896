#pragma once

#include <QString>
#include <QStringList>

// The [camera] group of the settings file, read once.
struct CameraSettings {
    // camera/pipeline: a GStreamer pipeline ending in an appsink; "none" for no camera.
    QString pipeline;

    bool HasCamera() const;
    static CameraSettings Load(QStringList *problems = nullptr);
};
