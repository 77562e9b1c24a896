// The packet codecs of the streaming meters over any bytes: packets are taken from the head of
// the buffer until fewer bytes than a packet are left, each reading with a whole packet's bytes.
#include <QByteArray>
#include <cstdint>
#include <cstdlib>

#include "meter/packetcodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    for (const PacketCodec *codec : {&kEs51919Codec, &kFs9721Codec, &kEs51922Codec}) {
        QByteArray buffer(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
        for (;;) {
            const qsizetype before = buffer.size();
            const std::optional<MeterReading> reading = TakePacket(*codec, buffer);
            if (!reading) {
                if (buffer.size() >= codec->size)
                    std::abort();
                break;
            }
            if (reading->raw.size() != codec->size || buffer.size() > before - codec->size)
                std::abort();
        }
    }
    return 0;
}
