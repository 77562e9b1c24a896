#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "meter/meterreading.h"

// The packet format of a handheld meter chip that streams without being asked: the packet size,
// a check that the bytes at the head are a packet, and its decoding. Pure functions of bytes.
struct PacketCodec {
    const char *name;
    int size;
    // 7-bit lines: the eighth bit of each byte is dropped before anything else.
    bool sevenBit;
    bool (*valid)(const unsigned char *packet);
    // none: framed like a packet but its content cannot be read.
    std::optional<MeterReading> (*decode)(const unsigned char *packet);
};

// ES51919 / ES51920 LCR chip: 17 bytes, 00 0D ... 0D 0A.
extern const PacketCodec kEs51919Codec;
// FS9721 multimeter chip: 14 bytes, the high nibble of each byte its 1-based position.
extern const PacketCodec kFs9721Codec;
// ES51922 multimeter chip: 14 ASCII bytes ending CR LF, 7O1 on the line.
extern const PacketCodec kEs51922Codec;

// The codec of a protocol name of the settings ("es51919", "fs9721", "es51922"); none for others.
const PacketCodec *CodecByName(const QString &protocol);

// Takes the next packet from the head of the buffer: bytes in front of it that are not a packet
// are dropped one at a time; none ("need more") when fewer bytes than a packet remain.
std::optional<MeterReading> TakePacket(const PacketCodec &codec, QByteArray &buffer);
