#include <QPainter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include "visual/camerapipeline.h"
#include "visual/framekeeper.h"
#include "visual/parthint.h"

namespace {
// A frame from a 1920 x 1080 pipeline to a JPEG on disk, as a verdict keeps it (the writing is
// behind the verdict in the program; here it is timed whole).
void BM_CaptureFrame(benchmark::State &state)
{
    CameraPipeline camera;
    QString error;
    if (!camera.Start(QStringLiteral("videotestsrc pattern=smpte is-live=false ! video/x-raw,width=1920,height=1080"
                                     " ! videoconvert ! appsink"),
                      &error)) {
        state.SkipWithError(error.toUtf8().constData());
        return;
    }
    QTemporaryDir dir;
    QImage frame;
    for (auto _ : state) {
        if (!camera.Frame(&frame, 5000, &error)) {
            state.SkipWithError(error.toUtf8().constData());
            return;
        }
        const KeptFrame kept = EncodeFrame(frame);
        if (!WriteFrame(dir.path(), ImageFileName(QStringLiteral("C12")), kept.jpeg, &error)) {
            state.SkipWithError(error.toUtf8().constData());
            return;
        }
    }
}
BENCHMARK(BM_CaptureFrame)->Unit(benchmark::kMillisecond);

// One part's crop (a 100 x 100 picture of a polarised part) against the lot's first board at 0 and 180 degrees.
void BM_HintPart(benchmark::State &state)
{
    QImage reference(100, 100, QImage::Format_RGB888);
    reference.fill(QColor(20, 90, 40));
    {
        QPainter p(&reference);
        p.fillRect(15, 30, 70, 40, QColor(40, 40, 45));
        p.fillRect(20, 30, 10, 40, QColor(230, 230, 230));
    }
    const QImage crop = reference.mirrored(true, true);
    for (auto _ : state) {
        const PartScores s = ComparePart(crop, reference);
        benchmark::DoNotOptimize(HintFor(VisualCheck::Polarity, s));
    }
}
BENCHMARK(BM_HintPart)->Unit(benchmark::kMicrosecond);
}  // namespace
