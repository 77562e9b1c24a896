// The scanner detector over any keys at any times: pairs of bytes, a character (0x0d: Enter,
// 0x00: a key without text) and the milliseconds since the key before. A serial it gives is the
// text of the keys since the last break, at least four of them, every gap within the limit, and
// it matches the pattern.
#include <QRegularExpression>
#include <QString>
#include <cstdint>
#include <cstdlib>

#include "board/boardsettings.h"
#include "board/scandetector.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QRegularExpression pattern(BoardSettings::kDefaultSerialPattern);
    constexpr int kGap = 30;
    ScanDetector detector(kGap, pattern);
    qint64 at = 0;
    qint64 last = 0;       // when the last character came
    QString typed;         // the characters since the last Enter or control character
    QString fast;          // the tail of them typed within the gap of each other
    for (size_t i = 0; i + 1 < size; i += 2) {
        const char c = static_cast<char>(data[i]);
        at += data[i + 1];
        const qint64 gap = at - last;
        if (c == '\r') {
            const std::optional<QString> serial = detector.Enter(at);
            if (serial) {
                if (serial->size() < ScanDetector::kMinLength || !pattern.match(*serial).hasMatch() || *serial != fast
                    || gap > kGap)
                    std::abort();
            }
            typed.clear();
            fast.clear();
            continue;
        }
        if (c == 0) {
            detector.Key(QString(), at);
            continue;
        }
        const QString text = QString(QLatin1Char(c));
        const bool begins = detector.Key(text, at);
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            typed.clear();
            fast.clear();
            continue;
        }
        if (begins != (fast.isEmpty() || gap > kGap))
            std::abort();
        fast = begins ? text : fast + text;
        typed += text;
        last = at;
        if (!typed.endsWith(fast) || detector.Burst() != fast)
            std::abort();
    }
    return 0;
}
