#pragma once

#include <QImage>
#include <QString>

typedef struct _GstElement GstElement;

// The camera's live picture through a GStreamer pipeline of the site's choosing, ending in an
// appsink: a USB microscope or document camera (`v4l2src ! videoconvert ! appsink`), or, in the
// tests, `videotestsrc` and `multifilesrc`. Frames arrive as RGB; only the newest is kept, so a
// slow reader never holds the camera back.
class CameraPipeline {
public:
    static QString DefaultPipeline() { return QStringLiteral("v4l2src ! videoconvert ! appsink"); }

    CameraPipeline() = default;
    ~CameraPipeline();
    CameraPipeline(const CameraPipeline &) = delete;
    CameraPipeline &operator=(const CameraPipeline &) = delete;

    // Parses and starts the pipeline. "none" (or empty) is no camera: false with no error.
    // A pipeline that cannot be made, has no appsink or fails to start: false, error says why in
    // GStreamer's words.
    bool Start(const QString &description, QString *error);
    void Stop();
    bool IsRunning() const { return m_pipeline != nullptr; }

    // The newest frame, waiting at most timeoutMs for the first one. False with error set when the
    // stream ended or failed (a missing file, an unplugged camera) or nothing came in time.
    bool Frame(QImage *frame, int timeoutMs, QString *error);

private:
    QString BusError() const;

    GstElement *m_pipeline = nullptr;
    GstElement *m_sink = nullptr;
};
