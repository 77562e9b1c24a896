/*
 * Turns a textual GStreamer pipeline description into a source of QImage frames. Start parses the
 * text, looks for an appsink, limits it to RGB and sets the pipeline playing; Frame then pulls one
 * sample per call and copies it out, and Stop takes the pipeline down. The pipeline and sink
 * pointers are set and cleared together, so a null one means nothing is running. When starting or
 * pulling fails, the reason is looked for on the pipeline's bus first, with a fixed text as the
 * fallback.
 */
#include "visual/camerapipeline.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

namespace {
void InitOnce()
{
    static const bool done = [] {
        gst_init(nullptr, nullptr);
        return true;
    }();
    (void)done;
}

// The last appsink of the pipeline: the one the picture ends in.
GstElement *FindSink(GstElement *pipeline)
{
    // A description of a single element can parse to that bare element instead of a bin. In both
    // branches the caller gets its own reference and must drop it.
    if (!GST_IS_BIN(pipeline))
        return GST_IS_APP_SINK(pipeline) ? GST_ELEMENT(gst_object_ref(pipeline)) : nullptr;
    GstElement *found = nullptr;
    GstIterator *it = gst_bin_iterate_recurse(GST_BIN(pipeline));
    GValue item = G_VALUE_INIT;
    bool done = false;
    while (!done) {
        switch (gst_iterator_next(it, &item)) {
        case GST_ITERATOR_OK: {
            auto *e = GST_ELEMENT(g_value_get_object(&item));
            if (GST_IS_APP_SINK(e) && !found)
                found = GST_ELEMENT(gst_object_ref(e));
            // Drops the reference the iterator put in the value; the one taken for found is
            // separate and survives.
            g_value_reset(&item);
            break;
        }
        // The bin's children changed during the walk, so it starts again; a sink already found is
        // kept.
        case GST_ITERATOR_RESYNC:
            gst_iterator_resync(it);
            break;
        default:
            done = true;
        }
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    return found;
}
}  // namespace

CameraPipeline::~CameraPipeline()
{
    Stop();
}

bool CameraPipeline::Start(const QString &description, QString *error)
{
    Stop();
    error->clear();
    const QString d = description.trimmed();
    if (d.isEmpty() || d.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0)
        return false;
    InitOnce();
    GError *parseError = nullptr;
    GstElement *pipeline = gst_parse_launch(d.toUtf8().constData(), &parseError);
    // The parser can report an error and still return a partly built pipeline, so both are
    // released.
    if (parseError) {
        *error = QString::fromUtf8(parseError->message);
        g_error_free(parseError);
        if (pipeline)
            gst_object_unref(pipeline);
        return false;
    }
    GstElement *sink = FindSink(pipeline);
    if (!sink) {
        *error = QStringLiteral("the pipeline has no appsink");
        gst_object_unref(pipeline);
        return false;
    }
    GstCaps *caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "RGB", nullptr);
    gst_app_sink_set_caps(GST_APP_SINK(sink), caps);
    gst_caps_unref(caps);
    // With one buffer and dropping on, a new frame replaces the unread one; without dropping, a
    // full queue would block the streaming thread.
    gst_app_sink_set_max_buffers(GST_APP_SINK(sink), 1);
    gst_app_sink_set_drop(GST_APP_SINK(sink), TRUE);
    g_object_set(sink, "sync", FALSE, nullptr);
    // Stored before the state change because BusError and Stop work on the members. Each member
    // owns one reference, which Stop gives back.
    m_pipeline = pipeline;
    m_sink = sink;
    if (gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        *error = BusError();
        if (error->isEmpty())
            *error = QStringLiteral("the pipeline does not start");
        Stop();
        return false;
    }
    return true;
}

void CameraPipeline::Stop()
{
    if (m_pipeline) {
        // GStreamer requires an element to be in the NULL state before its last reference goes.
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        gst_object_unref(m_sink);
        gst_object_unref(m_pipeline);
    }
    m_pipeline = nullptr;
    m_sink = nullptr;
}

QString CameraPipeline::BusError() const
{
    if (!m_pipeline)
        return QString();
    GstBus *bus = gst_element_get_bus(m_pipeline);
    QString text;
    // Popping does not wait. The whole queue is drained but only the first error or end of stream
    // is kept, so a message is reported once; a later Frame call learns of the end from the
    // appsink itself.
    while (GstMessage *m = gst_bus_pop_filtered(bus, GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_EOS))) {
        if (GST_MESSAGE_TYPE(m) == GST_MESSAGE_ERROR && text.isEmpty()) {
            GError *e = nullptr;
            gst_message_parse_error(m, &e, nullptr);
            text = QString::fromUtf8(e ? e->message : "error");
            if (e)
                g_error_free(e);
        } else if (GST_MESSAGE_TYPE(m) == GST_MESSAGE_EOS && text.isEmpty()) {
            text = QStringLiteral("the picture ended");
        }
        gst_message_unref(m);
    }
    gst_object_unref(bus);
    return text;
}

bool CameraPipeline::Frame(QImage *frame, int timeoutMs, QString *error)
{
    error->clear();
    if (!m_sink) {
        *error = QStringLiteral("no camera");
        return false;
    }
    // The wait is in nanoseconds: 66 ms becomes 66,000,000, and 0 returns at once. The cast is to
    // an unsigned type, so timeoutMs must not be negative.
    GstSample *sample = gst_app_sink_try_pull_sample(GST_APP_SINK(m_sink), GstClockTime(timeoutMs) * GST_MSECOND);
    if (!sample) {
        *error = BusError();
        if (error->isEmpty())
            *error = gst_app_sink_is_eos(GST_APP_SINK(m_sink)) ? QStringLiteral("the picture ended")
                                                               : QStringLiteral("no picture came in time");
        return false;
    }
    GstVideoInfo info;
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    bool ok = gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) && buffer
        && gst_buffer_map(buffer, &map, GST_MAP_READ);
    if (ok) {
        // The view only borrows the mapped memory, so the deep copy has to come before the unmap.
        // The stride is passed because rows may be padded: at 321 pixels a row holds 963 bytes but
        // usually takes 964.
        const QImage view(map.data, GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info),
                          GST_VIDEO_INFO_PLANE_STRIDE(&info, 0), QImage::Format_RGB888);
        *frame = view.copy();
        gst_buffer_unmap(buffer, &map);
    } else {
        *error = QStringLiteral("a frame could not be read");
    }
    gst_sample_unref(sample);
    return ok;
}
