/*
 * Turns the byte streams of three meter chips into readings. Each chip has a frame check and a
 * decoder, tied together in a PacketCodec; CodecByName picks one by its settings name. TakePacket
 * slides along the caller's buffer, runs the check and then the decoder, and gives up one byte
 * whenever either refuses. Nothing is remembered between calls except the bytes left in that
 * buffer. A decoder returns none only for content it cannot read; overload, relative mode and the
 * like come back as a reading whose state says so.
 */
#include "meter/packetcodec.h"

#include <QCoreApplication>

namespace {

using State = MeterReading::State;


// --- ES51919

bool Es51919Valid(const unsigned char *p) { return p[0] == 0x00 && p[1] == 0x0D && p[15] == 0x0D && p[16] == 0x0A; }

// Reads fixed offsets, so the packet must have passed Es51919Valid. The count is p[6] and p[7],
// high byte first; p[8] holds the unit in its upper five bits and the decimals in its lower three.
// With 0x04 0xD2 and 0x52: count 1234, unit 10 (nF), 2 decimals, so 1234 with exponent -9 - 2 =
// -11, which is 12.34 nF.
std::optional<MeterReading> Es51919Decode(const unsigned char *p)
{
    MeterReading r;
    const unsigned char flags = p[2];
    r.hold = flags & 0x01;
    const unsigned value = (unsigned(p[6]) << 8) | p[7];
    const int decimals = p[8] & 0x07;
    const int unit = p[8] >> 3;
    const int display = p[9] & 0x0F;
    struct UnitCode {
        int exponent;
        std::optional<Quantity> quantity;
        const char *other;
    };
    // The unit code of the packet is the index here, so the order must not change. An empty text
    // marks a code without a unit; it ends up as "no unit" below.
    static const UnitCode kUnits[] = {
        {0, std::nullopt, ""}, {0, Quantity::Resistance, nullptr}, {3, Quantity::Resistance, nullptr},
        {6, Quantity::Resistance, nullptr}, {0, std::nullopt, ""}, {-6, Quantity::Inductance, nullptr},
        {-3, Quantity::Inductance, nullptr}, {0, Quantity::Inductance, nullptr}, {3, Quantity::Inductance, nullptr},
        {-12, Quantity::Capacitance, nullptr}, {-9, Quantity::Capacitance, nullptr},
        {-6, Quantity::Capacitance, nullptr}, {-3, Quantity::Capacitance, nullptr}, {0, std::nullopt, "%"},
        {0, std::nullopt, "\u00B0"},
    };
    // Five bits allow codes up to 31 but the table has 15 entries. A code beyond it leaves the
    // value unset, and the check at the end decides whether that matters.
    if (unit < int(std::size(kUnits))) {
        r.quantity = kUnits[unit].quantity;
        if (kUnits[unit].other && *kUnits[unit].other)
            r.otherQuantity = QString::fromUtf8(kUnits[unit].other);
        r.value = ExactDecimal{qint64(value), kUnits[unit].exponent - decimals};
    }
    if (!r.quantity && r.otherQuantity.isEmpty())
        r.otherQuantity = QCoreApplication::translate("MeterReading", "no unit");
    // The test frequency and the equivalent circuit the knob is set to.
    static const double kFrequencies[] = {100, 120, 1000, 10000, 100000};
    const int frequency = p[3] >> 5;
    if (frequency < 5)
        r.frequency = kFrequencies[frequency];
    // Frequency code 5 means DC; codes 5 to 7 leave the frequency unset.
    r.dc = frequency == 5 || p[5] == 4;
    r.parallel = (flags & 0x80) != 0;
    // The second value: D and Q without a unit, ESR in ohm; θ and anything else is not kept.
    const int secondary = p[10];
    const int secondaryUnit = p[13] >> 3;
    if ((secondary == 1 || secondary == 2 || secondary == 3) && (p[14] & 0x0F) == 0
        && secondaryUnit < int(std::size(kUnits))) {
        const unsigned second = (unsigned(p[11]) << 8) | p[12];
        static const char *const kNames[] = {"", "D", "Q", "ESR"};
        r.secondaryName = QString::fromLatin1(kNames[secondary]);
        // ESR takes the exponent of its unit as well as its decimals, D and Q their decimals only:
        // a count of 25 with 4 decimals is D = 0.0025.
        r.secondary = ExactDecimal{qint64(second), (secondary == 3 ? kUnits[secondaryUnit].exponent : 0) - (p[13] & 0x07)};
    }
    // Returns before the display code is looked at, so that a difference or a sorting result can
    // never become a plain value.
    if (flags & 0x1C) {  // delta, calibration, sorting
        r.state = State::NotAbsolute;
        return r;
    }
    switch (display) {
    case 0:
        // On an ordinary display a count of exactly 20000 is overload; 19999 is still a value.
        r.state = value == 20000 ? State::Overload : State::Value;
        break;
    case 3: r.state = State::Overload; break;
    case 9: r.state = State::Open; break;
    case 10: r.state = State::Short; break;
    case 7:
    case 8: r.state = State::NotAbsolute; break;  // PASS / FAIL of the sorting mode
    case 1:
    case 2: r.state = State::NotReady; break;
    default:
        r.state = State::MeterError;
        r.code = QStringLiteral("display %1").arg(display);
        break;
    }
    // Only a value needs a known unit: an overload or open display with an unknown code is still
    // reported.
    if (r.state == State::Value && unit >= int(std::size(kUnits)))
        return std::nullopt;
    return r;
}

// --- FS9721

bool Fs9721Valid(const unsigned char *p)
{
    // The high nibbles must run 1 to 14, so a packet joined in the middle fails until its first
    // byte is at the head.
    for (int i = 0; i < 14; ++i)
        if ((p[i] >> 4) != i + 1)
            return false;
    return p[0] & 0x01;  // the RS232 flag is always on
}

// The table index is the digit. The caller must have cleared the top bit, which carries the sign
// or the decimal point; -1 means the pattern is no digit.
int SegmentDigit(unsigned char segments)
{
    static const unsigned char kCodes[] = {0x7D, 0x05, 0x5B, 0x1F, 0x27, 0x3E, 0x7E, 0x15, 0x7F, 0x3F};
    for (int d = 0; d < 10; ++d)
        if (kCodes[d] == segments)
            return d;
    return -1;
}

// Each digit is split over the low nibbles of two bytes, and bit 0x08 of the first is no segment:
// it is the minus for the first digit, a decimal point for the others. Low nibbles 0xD and 0xB in
// p[3] and p[4] join to 0xDB; masked with 0x7F that is 0x5B, the digit 2, with the point in front
// of it.
std::optional<MeterReading> Fs9721Decode(const unsigned char *p)
{
    MeterReading r;
    unsigned char seg[4];
    for (int i = 0; i < 4; ++i)
        seg[i] = static_cast<unsigned char>(((p[1 + 2 * i] & 0x0F) << 4 | (p[2 + 2 * i] & 0x0F)) & 0x7F);
    const bool minus = p[1] & 0x08;
    int decimals = 0;
    // The point stands before the digit whose byte carries it: digits 1234 with the bit in p[5]
    // are 12.34, two decimals.
    if (p[3] & 0x08)
        decimals = 3;
    else if (p[5] & 0x08)
        decimals = 2;
    else if (p[7] & 0x08)
        decimals = 1;
    const bool micro = p[9] & 0x08, nano = p[9] & 0x04, kilo = p[9] & 0x02, diode = p[9] & 0x01;
    const bool milli = p[10] & 0x08, percent = p[10] & 0x04, mega = p[10] & 0x02;
    const bool farad = p[11] & 0x08, ohm = p[11] & 0x04, rel = p[11] & 0x02;
    r.hold = p[11] & 0x01;
    const bool amp = p[12] & 0x08, volt = p[12] & 0x04, hertz = p[12] & 0x02;
    // The first flag that is set wins, so the order decides when several are lit.
    if (farad)
        r.quantity = Quantity::Capacitance;
    else if (ohm)
        r.quantity = Quantity::Resistance;
    else if (volt)
        r.otherQuantity = QCoreApplication::translate("MeterReading", "voltage");
    else if (amp)
        r.otherQuantity = QCoreApplication::translate("MeterReading", "current");
    else if (hertz)
        r.otherQuantity = QCoreApplication::translate("MeterReading", "frequency");
    else if (percent)
        r.otherQuantity = QStringLiteral("%");
    else if (diode)
        r.otherQuantity = QCoreApplication::translate("MeterReading", "diode test");
    else
        r.otherQuantity = QCoreApplication::translate("MeterReading", "no unit");
    if (rel) {
        r.state = State::NotAbsolute;
        return r;
    }
    // Must come before the digit loop, which would find no digit in these patterns and report
    // NotReady.
    if (seg[0] == 0x00 && seg[1] == 0x7D && seg[2] == 0x68 && seg[3] == 0x00) {
        r.state = State::Overload;
        return r;
    }
    qint64 mantissa = 0;
    for (unsigned char s : seg) {
        const int d = SegmentDigit(s);
        if (d < 0) {
            r.state = State::NotReady;  // a display between two readings, or dashes
            return r;
        }
        mantissa = mantissa * 10 + d;
    }
    // Decimals and one prefix add up: 1234 with 2 decimals and nano gives exponent -11, or 12.34
    // nF.
    int exponent = -decimals;
    if (micro)
        exponent -= 6;
    else if (nano)
        exponent -= 9;
    else if (kilo)
        exponent += 3;
    else if (milli)
        exponent -= 3;
    else if (mega)
        exponent += 6;
    r.value = ExactDecimal{minus ? -mantissa : mantissa, exponent};
    r.state = State::Value;
    return r;
}

// --- ES51922

bool Es51922Valid(const unsigned char *p)
{
    if (p[12] != '\r' || p[13] != '\n')
        return false;
    for (int i = 0; i < 12; ++i)
        if ((p[i] & 0xF0) != 0x30)
            return false;
    // The nibble test above also lets ':' to '?' through, which would spoil the mantissa.
    for (int i = 1; i <= 5; ++i)
        if (p[i] > '9')
            return false;
    return true;
}

// The range digit sets the exponent: digits 12345 in range 0 are 123.45 ohm for resistance and
// 12.345 nF for capacitance. Functions without a Quantity keep exponent 0, so their value is the
// bare count.
std::optional<MeterReading> Es51922Decode(const unsigned char *p)
{
    MeterReading r;
    const int range = p[0] & 0x0F;
    qint64 mantissa = 0;
    for (int i = 1; i <= 5; ++i)
        mantissa = mantissa * 10 + (p[i] - '0');
    const unsigned char function = p[6];
    const unsigned char status = p[7] & 0x0F;
    const unsigned char opt1 = p[8] & 0x0F, opt2 = p[9] & 0x0F, opt4 = p[11] & 0x0F;
    r.hold = opt4 & 0x02;
    int exponent = 0;
    switch (function) {
    case '3':
        if (range > 6)
            return std::nullopt;
        r.quantity = Quantity::Resistance;
        exponent = range - 2;
        break;
    case '6':
        if (range > 7)
            return std::nullopt;
        r.quantity = Quantity::Capacitance;
        exponent = range - 12;
        break;
    case ';': r.otherQuantity = QCoreApplication::translate("MeterReading", "voltage"); break;
    case '=':
    case '?':
    case '0': r.otherQuantity = QCoreApplication::translate("MeterReading", "current"); break;
    case '2': r.otherQuantity = QCoreApplication::translate("MeterReading", "frequency"); break;
    case '1': r.otherQuantity = QCoreApplication::translate("MeterReading", "diode test"); break;
    case '5': r.otherQuantity = QCoreApplication::translate("MeterReading", "continuity"); break;
    default: return std::nullopt;
    }
    // Tested before overload, so an overload in relative mode is reported as NotAbsolute.
    if (opt1 & 0x02) {  // REL
        r.state = State::NotAbsolute;
        return r;
    }
    if ((status & 0x01) || (opt2 & 0x08)) {  // OL, UL
        r.state = State::Overload;
        return r;
    }
    r.value = ExactDecimal{(status & 0x04) ? -mantissa : mantissa, exponent};
    r.state = State::Value;
    return r;
}

}  // namespace

// The size must cover every offset the two functions read and fit the 64-byte array in TakePacket.
const PacketCodec kEs51919Codec{"es51919", 17, false, Es51919Valid, Es51919Decode};
const PacketCodec kFs9721Codec{"fs9721", 14, false, Fs9721Valid, Fs9721Decode};
const PacketCodec kEs51922Codec{"es51922", 14, true, Es51922Valid, Es51922Decode};

const PacketCodec *CodecByName(const QString &protocol)
{
    for (const PacketCodec *c : {&kEs51919Codec, &kFs9721Codec, &kEs51922Codec})
        if (protocol == QLatin1String(c->name))
            return c;
    return nullptr;
}

// The reading's raw bytes are copied from the buffer, so they still have the eighth bit that a
// 7-bit codec ignores. Up to size - 1 bytes stay behind for the next call.
std::optional<MeterReading> TakePacket(const PacketCodec &codec, QByteArray &buffer)
{
    unsigned char packet[64];
    while (buffer.size() >= codec.size) {
        for (int i = 0; i < codec.size; ++i) {
            const auto b = static_cast<unsigned char>(buffer[i]);
            packet[i] = codec.sevenBit ? (b & 0x7F) : b;
        }
        if (codec.valid(packet)) {
            if (auto reading = codec.decode(packet)) {
                reading->raw = buffer.left(codec.size);
                buffer.remove(0, codec.size);
                return reading;
            }
        }
        // One byte and not a whole packet, since the real start may lie inside the bytes just
        // refused. Three stray bytes before a 17-byte packet cost three rounds, then the packet is
        // taken.
        buffer.remove(0, 1);
    }
    return std::nullopt;
}
