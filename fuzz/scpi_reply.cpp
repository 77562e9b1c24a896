// The polled meter's replies: any bytes cut into lines, each line read under a layout taken
// from the input.
#include <QByteArray>
#include <cstdint>
#include <cstdlib>

#include "meter/scpireply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    ScpiLayout layout;
    layout.valueField = data[0] % 8;
    layout.statusField = int(data[1] % 9) - 1;
    layout.okStatus = {int(data[2] % 5) - 2};
    ScpiLineBuffer lines;
    lines.Append(QByteArrayView(reinterpret_cast<const char *>(data) + 3, static_cast<qsizetype>(size - 3)));
    while (const std::optional<QByteArray> line = lines.TakeLine()) {
        if (line->size() > ScpiLineBuffer::kMaxLine)
            std::abort();
        (void)ParseScpiReply(*line, layout);
    }
    return 0;
}
