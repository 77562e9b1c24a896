// The meter's pure parts: reply parser, packet codecs, the entry of a reading into a row, the
// settle rule and the settings, each as a table of cases.
#include <QRandomGenerator>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "meter/meterentry.h"
#include "meter/metersettings.h"
#include "meter/packetcodec.h"
#include "meter/scpireply.h"
#include "meter/settlerule.h"
#include "meterpackets.h"

namespace {

using State = MeterReading::State;
// Shorthand for the expected quantity in the case tables. A plain Quantity converts to
// std::optional<Quantity>, so the same column also holds kNone.
constexpr auto R = Quantity::Resistance;
constexpr auto C = Quantity::Capacitance;
constexpr auto L = Quantity::Inductance;

// --- the reply of a polled meter

struct ReplyCase {
    // Streamed into each check, because the suites are instantiated without a name generator and
    // gtest then only numbers the cases.
    const char *name;
    const char *line;
    // Zero-based positions of the comma-separated fields. A statusField of -1 means the reply
    // carries no status: in "C=186.97E-6,R=0.2015,BIN=2" only field 0 is read and the rest is no
    // obstacle.
    int valueField, statusField;
    // Status numbers that let the value through. They are compared as numbers, so "+0" matches 0,
    // and a list such as {16, 32} accepts "16".
    QList<int> ok;
    // False means the parser must return nothing at all. The columns after it are then fillers
    // that no check looks at.
    bool readable;
    State state;
    // The exact decimal mantissa * 10^exponent, with the trailing zeros of the reply kept:
    // "+1.00000E-08" has five decimals, so it is 100000 and -8 - 5 = -13, not 1 and -8.
    qint64 mantissa;
    int exponent;
    // Set only by a unit suffix such as nF or kohm. A prefix like "C=" is skipped without setting
    // it.
    std::optional<Quantity> quantity;
    // The status as the meter sent it, sign included, when it is not among the ok ones; empty when
    // the status is ok or there is none.
    const char *code;
};

class ScpiReplyTest : public ::testing::TestWithParam<ReplyCase> {};

// Runs once per row of the table below. Which checks apply depends on the row: unreadable rows
// stop after the first, and the number is compared only for State::Value.
TEST_P(ScpiReplyTest, ReadsTheReplyAsTheLayoutSays)
{
    const ReplyCase &c = GetParam();
    const auto r = ParseScpiReply(QByteArray(c.line), ScpiLayout{c.valueField, c.statusField, c.ok});
    // An ASSERT, since the lines below dereference r. When both sides agree that nothing was read,
    // the test ends at the return with success.
    ASSERT_EQ(r.has_value(), c.readable) << c.name;
    if (!r)
        return;
    EXPECT_EQ(r->state, c.state) << c.name;
    EXPECT_EQ(r->quantity, c.quantity) << c.name;
    EXPECT_EQ(r->code, QString::fromLatin1(c.code)) << c.name;
    // In the other states the number means nothing, so the zeros in those rows are not
    // expectations.
    if (c.state == State::Value) {
        EXPECT_EQ(r->value.mantissa, c.mantissa) << c.name;
        EXPECT_EQ(r->value.exponent, c.exponent) << c.name;
    }
    // The raw line is kept as it came: the case with blanks around its fields must give them back
    // here although the parser ignores them.
    EXPECT_EQ(r->raw, QByteArray(c.line));
}

// An empty optional: the reply does not say what was measured. That differs from a wrong quantity,
// and MeterEntryFor accepts such a reading in a row with a known unit.
const std::optional<Quantity> kNone;

// The rows also fix which sign wins. Status -1 gives NotReady even beside a value of 9.9E37. Next,
// a magnitude of 9.9E37 or more, of either sign, is Overload even with status 0 or 3. Only then
// does a status outside the ok list give MeterError. The limit is sharp: 9.89999E+37 is still a
// value, 989999 with exponent 37 - 5 = 32. Unit prefixes go into the exponent: 10.05nF is 1005
// with -2 - 9 = -11.
INSTANTIATE_TEST_SUITE_P(
    Replies, ScpiReplyTest,
    ::testing::Values(
        ReplyCase{"normal", "+1.00000E-08,+1.23000E-03,+0", 0, 2, {0}, true, State::Value, 100000, -13, kNone, ""},
        ReplyCase{"with bin", "+4.70000E+03,+1.2E-3,+0,+3", 0, 2, {0}, true, State::Value, 470000, -2, kNone, ""},
        ReplyCase{"overload status", "+9.90000E+37,+9.90000E+37,+1", 0, 2, {0}, true, State::Overload, 0, 0, kNone, "+1"},
        ReplyCase{"overload value, status ok", "+9.90000E+37,+0,+0", 0, 2, {0}, true, State::Overload, 0, 0, kNone, ""},
        ReplyCase{"overload value, other status", "+9.90000E+37,+0,+3", 0, 2, {0}, true, State::Overload, 0, 0, kNone, "+3"},
        ReplyCase{"beyond overload", "-1.2E+38,+0,+0", 0, 2, {0}, true, State::Overload, 0, 0, kNone, ""},
        ReplyCase{"just below overload", "+9.89999E+37,+0,+0", 0, 2, {0}, true, State::Value, 989999, 32, kNone, ""},
        ReplyCase{"no data", "+9.90000E+37,+9.90000E+37,-1", 0, 2, {0}, true, State::NotReady, 0, 0, kNone, "-1"},
        ReplyCase{"no data, value cleared", "+0.00000E+00,+0.00000E+00,-1", 0, 2, {0}, true, State::NotReady, 0, 0, kNone, "-1"},
        ReplyCase{"status first", "+0,+4.70000E+03,+1.0E-3", 1, 0, {0}, true, State::Value, 470000, -2, kNone, ""},
        ReplyCase{"status first, no contact", "+2,+0.0,+0.0", 1, 0, {0}, true, State::MeterError, 0, 0, kNone, "+2"},
        ReplyCase{"source overload", "+1.0E-08,+1.0E-3,+3", 0, 2, {0}, true, State::MeterError, 0, 0, kNone, "+3"},
        ReplyCase{"listed ok status", "+1.0E-08,+1.0E-3,16", 0, 2, {16, 32}, true, State::Value, 10, -9, kNone, ""},
        ReplyCase{"no status field", "+1.00000E-08", 0, -1, {0}, true, State::Value, 100000, -13, kNone, ""},
        ReplyCase{"quantity prefix", "C=186.97E-6,R=0.2015,BIN=2", 0, -1, {0}, true, State::Value, 18697, -8, kNone, ""},
        ReplyCase{"unit suffix", "10.05nF", 0, -1, {0}, true, State::Value, 1005, -11, C, ""},
        ReplyCase{"unit suffix kohm", "4.700 kohm,0.01", 0, -1, {0}, true, State::Value, 4700, 0, R, ""},
        ReplyCase{"unit suffix uH", "+100.0uH,25", 0, -1, {0}, true, State::Value, 1000, -7, L, ""},
        ReplyCase{"blanks around fields", " +1.0E-08 , +1.0E-3 , +0 ", 0, 2, {0}, true, State::Value, 10, -9, kNone, ""},
        ReplyCase{"N", "N,N,N", 0, -1, {0}, true, State::NotReady, 0, 0, kNone, ""},
        ReplyCase{"dashes", "----,----", 0, -1, {0}, true, State::NotReady, 0, 0, kNone, ""},
        ReplyCase{"garbage", "garbage", 0, 2, {0}, false, State::Value, 0, 0, kNone, ""},
        ReplyCase{"garbage value", "1.0E-08x,+0,+0", 0, 2, {0}, false, State::Value, 0, 0, kNone, ""},
        ReplyCase{"status not a number", "+1.0E-08,+0,ok", 0, 2, {0}, false, State::Value, 0, 0, kNone, ""},
        ReplyCase{"too few fields", "+1.00000E-08,+1.23000E-03", 0, 2, {0}, false, State::Value, 0, 0, kNone, ""},
        ReplyCase{"empty value", ",+0,+0", 0, 2, {0}, false, State::Value, 0, 0, kNone, ""},
        ReplyCase{"control byte", "+1.0E-08\x01,+0,+0", 0, 2, {0}, false, State::Value, 0, 0, kNone, ""},
        ReplyCase{"unknown unit", "4.7V", 0, -1, {0}, false, State::Value, 0, 0, kNone, ""}));

// One buffer is used throughout, so each step depends on what the steps before it left behind.
TEST(ScpiLineBuffer, HandsOutWholeLinesWhateverTheyEndWith)
{
    ScpiLineBuffer b;
    b.Append("+1.0E-");
    // Without a line end the part stays in the buffer and is joined with the next Append.
    EXPECT_FALSE(b.TakeLine());
    // A lone CR already ends the line, so a meter that sends no LF is not waited for. The price is
    // that an LF may still follow in the next part and must not count as an empty line.
    b.Append("08,+0\r");
    EXPECT_EQ(b.TakeLine(), QByteArray("+1.0E-08,+0"));
    b.Append("\nA\nB\r\nC\r\r\n");  // the LF of the CR LF that came apart, then three lines
    EXPECT_EQ(b.TakeLine(), QByteArray("A"));
    EXPECT_EQ(b.TakeLine(), QByteArray("B"));
    EXPECT_EQ(b.TakeLine(), QByteArray("C"));
    // The second CR and the LF after C make only empty lines, and those are dropped rather than
    // handed out.
    EXPECT_FALSE(b.TakeLine());
    EXPECT_TRUE(b.IsEmpty());
    // No line end at all: a full kMaxLine bytes are handed out as a line, so a device that never
    // ends its line cannot make the buffer grow without limit.
    b.Append(QByteArray(ScpiLineBuffer::kMaxLine + 10, 'x'));
    EXPECT_EQ(b.TakeLine()->size(), ScpiLineBuffer::kMaxLine);  // never kept for ever
}

// --- packets of streaming meters

struct PacketCase {
    const char *name;
    // Points to one of the shared codec objects. CodecByName hands out the same objects, so they
    // can be compared by address.
    const PacketCodec *codec;
    QByteArray packet;
    State state;
    // The digits of the display without the decimal point. The exponent is the power of ten of the
    // unit less the decimals shown: 47.00 uF is 4700 with -6 - 2 = -8.
    qint64 mantissa;
    int exponent;
    std::optional<Quantity> quantity;
    // Names what was measured when it is not R, C or L, such as "voltage" or "%"; empty otherwise.
    // In those rows quantity is kNone.
    const char *other;
    // HOLD is reported beside the reading and does not change its state: a held value is still
    // State::Value.
    bool hold;
};

class PacketTest : public ::testing::TestWithParam<PacketCase> {};

TEST_P(PacketTest, DecodesUnitsDecimalsAndStates)
{
    const PacketCase &c = GetParam();
    // TakePacket removes what it has used from the buffer it is given, and the parameter is const,
    // so it works on a copy.
    QByteArray buffer = c.packet;
    const auto r = TakePacket(*c.codec, buffer);
    ASSERT_TRUE(r.has_value()) << c.name;
    // Exactly one packet went in, so bytes left over would mean that the codec took too few.
    EXPECT_TRUE(buffer.isEmpty()) << c.name;
    EXPECT_EQ(r->state, c.state) << c.name;
    EXPECT_EQ(r->quantity, c.quantity) << c.name;
    EXPECT_EQ(r->otherQuantity, QString::fromUtf8(c.other)) << c.name;
    EXPECT_EQ(r->hold, c.hold) << c.name;
    if (c.state == State::Value) {
        EXPECT_EQ(r->value.mantissa, c.mantissa) << c.name;
        EXPECT_EQ(r->value.exponent, c.exponent) << c.name;
    }
    // Compared with the bytes as received. For the 7O1 case this means the parity bits stay in
    // raw, although the decoder has to ignore them.
    EXPECT_EQ(r->raw, c.packet);
}

// Plays a serial port opened in the middle of a stream: noise, a packet cut short, then a whole
// one, arriving in two parts.
TEST_P(PacketTest, FindsThePacketAfterGarbageAndWhenSplitAtEveryOffset)
{
    const PacketCase &c = GetParam();
    // The noise holds bytes that look like framing: a CR LF pair, and 0x13, which is also the
    // first byte of the literal fs9721 packet below. The five bytes after it are a false start
    // that the codec has to give up without losing the true start behind it.
    const QByteArray garbage = QByteArray::fromHex("ff000d0a0d13") + c.packet.left(5);
    const QByteArray all = garbage + c.packet;
    // The split stops one byte short of the end, so the first part never holds the whole packet
    // and must never give a reading.
    for (int split = 0; split < all.size(); ++split) {
        QByteArray buffer = all.left(split);
        std::optional<MeterReading> r = TakePacket(*c.codec, buffer);
        if (!r) {
            // Added to what the first call left, not to the original part. The call may drop noise
            // but must keep the beginning of a packet, or the two halves would no longer join.
            buffer += all.mid(split);
            r = TakePacket(*c.codec, buffer);
        } else {
            ADD_FAILURE() << c.name << ": a packet from a part at " << split;
        }
        ASSERT_TRUE(r.has_value()) << c.name << " split at " << split;
        EXPECT_EQ(r->raw, c.packet) << c.name << " split at " << split;
        EXPECT_EQ(r->state, c.state) << c.name;
        EXPECT_TRUE(buffer.isEmpty());
    }
}

// Turns 7-bit text into what a port set to 8 data bits sees when the meter sends odd parity. The
// input must be plain 7-bit bytes.
QByteArray Seven(QByteArray p)
{
    // An ES51922 line at 7O1 read as 8 bits: the parity bit arrives as the eighth.
    for (char &b : p) {
        // The cast comes first because char may be signed, and a negative value would be widened
        // with extra one bits that spoil the count.
        const auto u = static_cast<unsigned char>(b);
        // An even count of ones gets the top bit, which makes it odd. '1' is 0x31 with three ones
        // and stays; '0' is 0x30 with two and becomes 0xB0; LF goes from 0x0A to 0x8A.
        if (__builtin_popcount(u) % 2 == 0)
            b = static_cast<char>(u | 0x80);
    }
    return p;
}

// Most packets come from the builders in meterpackets.h. The literal fs9721 and es51922 packets do
// not, so they would catch an error shared by builder and decoder. A display can carry good digits
// and still be no value: relative, calibration and sorting give NotAbsolute, and 20000 counts are
// Overload. Leading zeros do not count: "0123" is 123. The quantity is kept in the states without
// a value, so an OL still says whether it was in ohm or farad.
INSTANTIATE_TEST_SUITE_P(
    Packets, PacketTest,
    ::testing::Values(
        PacketCase{"es51919 10.00 nF", &kEs51919Codec, Es51919Packet(2, 1000, 2, 10), State::Value, 1000, -11, C, "", false},
        PacketCase{"es51919 10.60 nF", &kEs51919Codec, Es51919Packet(2, 1060, 2, 10), State::Value, 1060, -11, C, "", false},
        PacketCase{"es51919 47.00 uF", &kEs51919Codec, Es51919Packet(2, 4700, 2, 11), State::Value, 4700, -8, C, "", false},
        PacketCase{"es51919 100 pF", &kEs51919Codec, Es51919Packet(2, 1000, 1, 9), State::Value, 1000, -13, C, "", false},
        PacketCase{"es51919 1.000 mF", &kEs51919Codec, Es51919Packet(2, 1000, 3, 12), State::Value, 1000, -6, C, "", false},
        PacketCase{"es51919 0.0470 ohm", &kEs51919Codec, Es51919Packet(3, 470, 4, 1), State::Value, 470, -4, R, "", false},
        PacketCase{"es51919 4.700 kohm", &kEs51919Codec, Es51919Packet(3, 4700, 3, 2), State::Value, 4700, 0, R, "", false},
        PacketCase{"es51919 1.000 Mohm", &kEs51919Codec, Es51919Packet(4, 1000, 3, 3), State::Value, 1000, 3, R, "", false},
        PacketCase{"es51919 100.0 uH", &kEs51919Codec, Es51919Packet(1, 1000, 1, 5), State::Value, 1000, -7, L, "", false},
        PacketCase{"es51919 1.000 mH", &kEs51919Codec, Es51919Packet(1, 1000, 3, 6), State::Value, 1000, -6, L, "", false},
        PacketCase{"es51919 1.0 H", &kEs51919Codec, Es51919Packet(1, 10, 1, 7), State::Value, 10, -1, L, "", false},
        PacketCase{"es51919 2.00 kH", &kEs51919Codec, Es51919Packet(1, 200, 2, 8), State::Value, 200, 1, L, "", false},
        PacketCase{"es51919 HOLD", &kEs51919Codec, Es51919Packet(2, 1000, 2, 10, 0, 0x01), State::Value, 1000, -11, C, "", true},
        PacketCase{"es51919 OL", &kEs51919Codec, Es51919Packet(2, 0, 0, 10, 3), State::Overload, 0, 0, C, "", false},
        PacketCase{"es51919 outside limits", &kEs51919Codec, Es51919Packet(2, 20000, 0, 10), State::Overload, 0, 0, C, "", false},
        PacketCase{"es51919 OPEn", &kEs51919Codec, Es51919Packet(2, 0, 0, 10, 9), State::Open, 0, 0, C, "", false},
        PacketCase{"es51919 short", &kEs51919Codec, Es51919Packet(3, 0, 0, 1, 10), State::Short, 0, 0, R, "", false},
        PacketCase{"es51919 ----", &kEs51919Codec, Es51919Packet(2, 0, 0, 10, 2), State::NotReady, 0, 0, C, "", false},
        PacketCase{"es51919 relative", &kEs51919Codec, Es51919Packet(2, 1000, 2, 10, 0, 0x04), State::NotAbsolute, 0, 0, C, "", false},
        PacketCase{"es51919 calibration", &kEs51919Codec, Es51919Packet(2, 1000, 2, 10, 0, 0x08), State::NotAbsolute, 0, 0, C, "", false},
        PacketCase{"es51919 sorting", &kEs51919Codec, Es51919Packet(2, 1000, 2, 10, 0, 0x10), State::NotAbsolute, 0, 0, C, "", false},
        PacketCase{"es51919 percent", &kEs51919Codec, Es51919Packet(2, 123, 1, 13), State::Value, 123, -1, kNone, "%", false},
        PacketCase{"fs9721 4.700 kohm", &kFs9721Codec, QByteArray::fromHex("1322374955677D879DA2B0C4D0E0"), State::Value, 4700, 0, R, "", false},
        PacketCase{"fs9721 built 4.700 kohm", &kFs9721Codec, Fs9721Packet("4.700", {kFsKilo, kFsOhm}), State::Value, 4700, 0, R, "", false},
        PacketCase{"fs9721 47.00 nF", &kFs9721Codec, Fs9721Packet("47.00", {kFsNano, kFsFarad}), State::Value, 4700, -11, C, "", false},
        PacketCase{"fs9721 100.0 uF", &kFs9721Codec, Fs9721Packet("100.0", {kFsMicro, kFsFarad}), State::Value, 1000, -7, C, "", false},
        PacketCase{"fs9721 1.234 Mohm", &kFs9721Codec, Fs9721Packet("1.234", {kFsMega, kFsOhm}), State::Value, 1234, 3, R, "", false},
        PacketCase{"fs9721 0123 ohm", &kFs9721Codec, Fs9721Packet("0123", {kFsOhm}), State::Value, 123, 0, R, "", false},
        PacketCase{"fs9721 -1.234 V", &kFs9721Codec, Fs9721Packet("-1.234", {kFsVolt}), State::Value, -1234, -3, kNone, "voltage", false},
        PacketCase{"fs9721 OL", &kFs9721Codec, Fs9721Packet("OL", {kFsMega, kFsOhm}), State::Overload, 0, 0, R, "", false},
        PacketCase{"fs9721 HOLD", &kFs9721Codec, Fs9721Packet("4.700", {kFsKilo, kFsOhm, kFsHold}), State::Value, 4700, 0, R, "", true},
        PacketCase{"fs9721 REL", &kFs9721Codec, Fs9721Packet("0.012", {kFsKilo, kFsOhm, kFsRel}), State::NotAbsolute, 0, 0, R, "", false},
        PacketCase{"es51922 470.0 ohm", &kEs51922Codec, QByteArray("104700300020\r\n"), State::Value, 4700, -1, R, "", false},
        PacketCase{"es51922 470.0 ohm at 7O1", &kEs51922Codec, Seven("104700300020\r\n"), State::Value, 4700, -1, R, "", false},
        PacketCase{"es51922 220.00 Mohm", &kEs51922Codec, Es51922Packet(6, "22000", '3'), State::Value, 22000, 4, R, "", false},
        PacketCase{"es51922 2.2000 kohm", &kEs51922Codec, Es51922Packet(2, "22000", '3'), State::Value, 22000, 0, R, "", false},
        PacketCase{"es51922 22.000 nF", &kEs51922Codec, Es51922Packet(0, "22000", '6'), State::Value, 22000, -12, C, "", false},
        PacketCase{"es51922 220.00 mF", &kEs51922Codec, Es51922Packet(7, "22000", '6'), State::Value, 22000, -5, C, "", false},
        PacketCase{"es51922 OL", &kEs51922Codec, Es51922Packet(4, "00000", '3', 0x1), State::Overload, 0, 0, R, "", false},
        PacketCase{"es51922 UL", &kEs51922Codec, Es51922Packet(0, "00000", '6', 0, 0, 0x8), State::Overload, 0, 0, C, "", false},
        PacketCase{"es51922 REL", &kEs51922Codec, Es51922Packet(1, "00120", '3', 0, 0x2), State::NotAbsolute, 0, 0, R, "", false},
        PacketCase{"es51922 HOLD", &kEs51922Codec, Es51922Packet(1, "04700", '3', 0, 0, 0, 0x2, 0x2), State::Value, 4700, -1, R, "", true},
        PacketCase{"es51922 volts", &kEs51922Codec, Es51922Packet(1, "04700", ';'), State::Value, 4700, 0, kNone, "voltage", false}));

// A port on the wrong meter or speed delivers only noise, so a codec has to throw away what can no
// longer begin a packet.
TEST(PacketStream, GarbageAloneGivesNothingAndNeverGrows)
{
    for (const PacketCodec *codec : {&kEs51919Codec, &kFs9721Codec, &kEs51922Codec}) {
        // Built anew for each codec, since TakePacket eats from it. It holds 20 bytes, more than
        // one 14-byte packet of fs9721 or es51922, so for these the size check below passes only
        // if something was dropped.
        QByteArray buffer = QByteArray::fromHex("00 0d ff 1f 2f 31 32 0d 0a 00 0d 0a 0d 30 31 32 33 34 35 36");
        EXPECT_FALSE(TakePacket(*codec, buffer)) << codec->name;
        EXPECT_LT(buffer.size(), codec->size) << codec->name;
    }
    // Framed like a packet, but a range no meter has: skipped.
    QByteArray bad = Es51922Packet(9, "12345", '3') + QByteArray("104700300020\r\n");
    // One call has to get past the refused packet and return the good one behind it. A caller that
    // loops until nothing comes back would otherwise stop early.
    const auto r = TakePacket(kEs51922Codec, bad);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->value.mantissa, 4700);
    // The names are those of the protocol setting. "scpi" gives null because a polled meter
    // answers in lines and has no packet codec.
    EXPECT_EQ(CodecByName("es51919"), &kEs51919Codec);
    EXPECT_EQ(CodecByName("scpi"), nullptr);
}

// Checks rules that hold for any input instead of exact results. The fixed seed makes a failure
// repeatable, as long as the order of the random calls below stays the same.
TEST(Decoders, AnyBytesGiveReadingsOrNothingAndAreUsedUp)
{
    // Random bytes, seeded, with real packets mixed in: every decoder ends, keeps less than a
    // packet and gives only readings it can explain.
    QRandomGenerator random(11);
    const QByteArray packets[] = {Es51919Packet(2, 1000, 2, 10), Fs9721Packet("4.700", {kFsKilo, kFsOhm}),
                                  QByteArray("104700300020\r\n")};
    for (int round = 0; round < 3000; ++round) {
        // The length runs from 0 to 79, so the empty buffer is covered too.
        QByteArray bytes(random.bounded(0, 80), '\0');
        for (char &b : bytes)
            b = static_cast<char>(random.bounded(256));
        // Every third round gets a real packet, each kind in turn: round % 9 is then 0, 3 or 6,
        // which divided by 3 picks entry 0, 1 or 2. The + 1 allows an insert at the very end and
        // keeps the bound above zero when there are no bytes.
        if (round % 3 == 0)
            bytes.insert(random.bounded(bytes.size() + 1), packets[round % 9 / 3]);
        for (const PacketCodec *codec : {&kEs51919Codec, &kFs9721Codec, &kEs51922Codec}) {
            QByteArray buffer = bytes;
            int readings = 0;
            // Ends only because each reading uses up its packet; a codec that returned one without
            // consuming it would hang here.
            while (const auto r = TakePacket(*codec, buffer)) {
                ++readings;
                EXPECT_EQ(r->raw.size(), codec->size);
                if (r->state == State::Value) {
                    // A number must come with what it measures, either as R, C or L or by name,
                    // because MeterEntryFor decides by that whether it fits the row.
                    EXPECT_TRUE(r->quantity.has_value() || !r->otherQuantity.isEmpty());
                }
            }
            EXPECT_LT(buffer.size(), codec->size);
            // No byte may serve two readings: 40 bytes hold at most two 14-byte packets.
            EXPECT_LE(readings, int(bytes.size()) / codec->size);
        }
        // The value field is 0 to 2 and the status field -1 to 2, as the upper bound is not
        // included. They may coincide or lie beyond the fields present, and the parser has to
        // cope.
        const ScpiLayout layout{int(random.bounded(3)), int(random.bounded(-1, 3)), {0}};
        // Being refused is a good outcome here; only a reading that was accepted has something to
        // check.
        if (const auto r = ParseScpiReply(bytes, layout)) {
            EXPECT_EQ(r->raw, bytes);
        }
        ScpiLineBuffer lines;
        lines.Append(bytes);
        int taken = 0;
        // The condition tests whether there is a line, not what is in it. Every line must use up
        // at least one byte, or this would never end.
        while (lines.TakeLine())
            ++taken;
        EXPECT_LE(taken, int(bytes.size()));
    }
}

// --- a reading entered into a row

MeterReading Value(const char *si, std::optional<Quantity> q, State state = State::Value)
{
    // Builds a reading in the base unit, ohm, farad or henry. The digits given in si count:
    // "+1.00000E-08" keeps its zeros, and they show up again in the entered text.
    MeterReading r;
    r.state = state;
    r.value = ParseExactDecimal(QString::fromLatin1(si)).value();
    r.quantity = q;
    return r;
}

// The reading is in base units and the text in the unit of the row, so each accepted case covers
// both the scaling and the number of digits.
struct EntryCase {
    const char *name;
    MeterReading reading;
    // An empty unit stands for a row that is compared as text, which takes no reading.
    const char *rowUnit;
    const char *text;     // entered; empty: refused
    const char *message;  // a part of the refusal
};

class EntryTest : public ::testing::TestWithParam<EntryCase> {};

TEST_P(EntryTest, WritesInTheRowsUnitOrSaysWhyNot)
{
    const EntryCase &c = GetParam();
    const MeterEntry e = MeterEntryFor(c.reading, QString::fromUtf8(c.rowUnit));
    // The first character tells whether text is empty, and an empty text is the mark of a refusal.
    // The next check then also demands that a refusal leaves no text behind.
    EXPECT_EQ(e.ok, *c.text != 0) << c.name;
    EXPECT_EQ(e.text, QString::fromUtf8(c.text)) << c.name;
    // Every string contains the empty one, so for accepted cases this passes whatever the message
    // says.
    EXPECT_TRUE(e.message.contains(QString::fromUtf8(c.message))) << c.name << ": " << e.message.toStdString();
}

// Takes the reading by value and returns the changed copy, so it can wrap Value() inside the
// table.
MeterReading WithCode(MeterReading r, const char *code)
{
    r.code = QString::fromLatin1(code);
    return r;
}

// A sound number of something that is not R, C or L. Unlike a reading that merely does not say its
// quantity, it must be refused even though quantity is empty in both.
MeterReading Other(const char *what)
{
    MeterReading r = Value("1.5", kNone);
    r.otherQuantity = QString::fromLatin1(what);
    return r;
}

INSTANTIATE_TEST_SUITE_P(
    Entries, EntryTest,
    ::testing::Values(
        EntryCase{"nF", Value("+1.00000E-08", C), "nF", "10.0000", ""},
        EntryCase{"quantity not said", Value("+1.00000E-08", kNone), "pF", "10000.0", ""},
        EntryCase{"kohm", Value("+4.70000E+03", R), "kohm", "4.70000", ""},
        EntryCase{"text row", Value("+4.70000E+03", R), "", "", "compared as text"},
        EntryCase{"unit not in the table", Value("+4.70000E+03", R), "V", "", "\"V\""},
        EntryCase{"farads for a kohm row", Value("+1.00000E-08", C), "kohm", "", "measures capacitance"},
        EntryCase{"voltage", Other("voltage"), "kohm", "", "measures voltage"},
        EntryCase{"overload", Value("0", R, State::Overload), "kohm", "", "overload (OL)"},
        EntryCase{"open", Value("0", C, State::Open), "nF", "", "open circuit"},
        EntryCase{"short", Value("0", R, State::Short), "ohm", "", "short circuit"},
        EntryCase{"relative", Value("0", C, State::NotAbsolute), "nF", "", "relative, sorting or calibration"},
        EntryCase{"meter error", WithCode(Value("0", kNone, State::MeterError), "+3"), "nF", "", "error status +3"},
        EntryCase{"no value yet", Value("0", kNone, State::NotReady), "nF", "", "no value yet"}));

// --- hands-free settling

TEST(SettleRule, TakesARunThatAgreesOnceUntilTheProbeIsLifted)
{
    // One step is one reading fed to the same rule, so the order of the steps is the test.
    struct Step {
        const char *reading;  // a value in ohm, or "OL", "----"
        bool taken;
    };
    // With 0.2 %, 4700 allows about 9.4 either way. 4712 is 12 off and starts a new run; 4701 is
    // 11 off that and starts another, which 4702 and 4705 complete. The first 2000 is far from the
    // value taken, so it ends the wait by itself and already counts as the first of its three.
    const std::vector<Step> steps = {
        {"4700", false}, {"4712", false}, {"4701", false},  // 4712 is outside 0.2 %: a new run
        {"4702", false}, {"4705", true},                    // 4712, 4701, 4702? no: 4701 .. 4705 agree
        {"4703", false}, {"4700", false}, {"4702", false},  // the same touch: nothing more
        {"----", false}, {"4701", false},                   // not ready is no lift
        {"OL", false},                                      // lifted
        {"1000", false}, {"1001", false}, {"1000", true},   // the next part
        {"2000", false}, {"2000", false}, {"2000", true},   // a part of another value without a lift
    };
    // Three readings in a row have to agree, within a tolerance relative to the value.
    SettleRule rule(3, 0.002);
    int i = 0;
    for (const Step &s : steps) {
        MeterReading r;
        // Wrapped in QByteArray to compare the text; two plain char pointers would be compared by
        // address.
        if (QByteArray(s.reading) == "OL")
            r = Value("0", R, State::Overload);
        else if (QByteArray(s.reading) == "----")
            r = Value("0", R, State::NotReady);
        else
            r = Value(s.reading, R);
        const auto taken = rule.Feed(r);
        EXPECT_EQ(taken.has_value(), s.taken) << "step " << i << " " << s.reading;
        if (taken) {
            // The run 4701, 4702, 4705 gives 4705, a reading the meter really sent, and not a
            // mean.
            EXPECT_TRUE(SameReading(*taken, r)) << "the last reading of the run is taken";
        }
        ++i;
    }
}

// With two readings needed, 5, a relative reading and 5 again must not count as two: the fault
// throws the first away, and only the fourth reading completes a run.
TEST(SettleRule, FaultsBreakARun)
{
    SettleRule rule(2, 0.01);
    EXPECT_FALSE(rule.Feed(Value("5", R)));
    EXPECT_FALSE(rule.Feed(Value("0", R, State::NotAbsolute)));
    EXPECT_FALSE(rule.Feed(Value("5", R)));
    EXPECT_TRUE(rule.Feed(Value("5", R)));
    // After a take the rule waits, and readings that agree with the one taken give nothing until a
    // lift or a different value.
    EXPECT_TRUE(rule.WaitingForLift());
    EXPECT_FALSE(rule.Feed(Value("5", C)));  // another quantity does not agree: no lift either? it is
    EXPECT_FALSE(rule.WaitingForLift());     // a reading outside the tolerance, so it lifts
    // With a count of one, each reading completes a run at once. The second zero is held back only
    // by the wait, since it equals the value just taken.
    SettleRule single(1, 0);
    EXPECT_TRUE(single.Feed(Value("0", R)));  // a zero agrees only with itself
    EXPECT_FALSE(single.Feed(Value("0", R)));
}

// --- settings

class SettingsFile : public ::testing::Test {
protected:
    // Removed with all its files when the fixture is destroyed, after each test.
    QTemporaryDir dir;
    // A file of its own each time: the settings layer caches a file it has read.
    int files = 0;
    // Names the file written last, so Write has to come before path.
    QString path() const { return dir.filePath(QStringLiteral("Ketrin%1.conf").arg(files)); }
    void Write(const QByteArray &text)
    {
        // Counted up before the file is opened, so path() already gives the new name here and to
        // the caller afterwards.
        ++files;
        // Closed when Write returns, so the text is on disk before a QSettings opens it. A failed
        // ASSERT leaves only this function, and the calling test goes on.
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
};

TEST_F(SettingsFile, MissingKeysTakeTheirDefaults)
{
    Write("");
    QSettings s(path(), QSettings::IniFormat);
    QStringList problems;
    const MeterSettings m = ReadMeterSettings(s, &problems);
    EXPECT_TRUE(problems.isEmpty());
    // Ties the fallbacks of the reader to the initial values of the struct. The literals below
    // then fix those values, so a default changed in both places is still noticed.
    EXPECT_EQ(m, MeterSettings());
    EXPECT_EQ(m.protocol, "scpi");
    EXPECT_EQ(m.port, "/dev/ttyS0");
    EXPECT_EQ(m.baud, 9600);
    EXPECT_EQ(m.query, "FETC?");
    EXPECT_EQ(m.terminator, "\n");
    EXPECT_EQ(m.statusField, 2);
    EXPECT_EQ(m.timeoutMs, 1000);
    EXPECT_FALSE(m.autoAccept);
    EXPECT_EQ(m.settleCount, 3);
    EXPECT_EQ(m.settleTolerance, 0.002);
    EXPECT_EQ(m.pollMs, 250);
    EXPECT_EQ(m.model, "generic");
    EXPECT_EQ(m.settleMs, 200);
    EXPECT_EQ(m.secondaryField, 1);
    EXPECT_FALSE(m.SendsConditions());
    EXPECT_TRUE(m.Problems().isEmpty());
}

// Nearly every value differs from its default, so a key read under a wrong name shows up as the
// default. The setup value is quoted because QSettings would otherwise end it at the semicolon and
// split it at the comma. The doubled backslashes put \r\n into the file as text, and QSettings
// turns that into CR and LF.
TEST_F(SettingsFile, EveryKeyIsReadByItsName)
{
    Write("[meter]\nprotocol=ES51922\nport=/dev/ttyUSB3\nbaud=19230\ndata_bits=7\nparity=odd\nstop_bits=2\n"
          "setup=\":FORM ASC;:FUNC:IMP CSRS, x\"\nquery=:FETC?\nterminator=\\r\\n\nvalue_field=1\nstatus_field=0\n"
          "ok_status=0,16\ntimeout_ms=2500\nfunction_r=FUNC:IMP RX\nfunction_c=FUNC:IMP CSRS\nfunction_l=FUNC:IMP LSRS\n"
          "auto=on\nsettle_count=5\nsettle_tolerance=0.01\npoll_ms=100\nmodel=E4980A\nfunction_cmd=:FUNC:IMP {}\n"
          "frequency_cmd=FREQ {}HZ\nlevel_cmd=VOLT {}V\nbias_cmd=BIAS:VOLT {}\ntrigger_cmd=*TRG\nsettle_ms=50\n"
          "secondary_field=3\n");
    QSettings s(path(), QSettings::IniFormat);
    QStringList problems;
    const MeterSettings m = ReadMeterSettings(s, &problems);
    EXPECT_TRUE(problems.isEmpty()) << problems.join("; ").toStdString();
    // The file says ES51922: protocol names are lowered on reading, as is the model further down,
    // so later comparisons need only one spelling.
    EXPECT_EQ(m.protocol, "es51922");
    EXPECT_EQ(m.port, "/dev/ttyUSB3");
    EXPECT_EQ(m.baud, 19230);
    EXPECT_EQ(m.dataBits, 7);
    EXPECT_EQ(m.parity, "odd");
    EXPECT_EQ(m.SerialParity(), QSerialPort::OddParity);
    EXPECT_EQ(m.stopBits, 2);
    // Split at semicolons only. The comma stays inside the second command, where it separates the
    // arguments for the meter.
    EXPECT_EQ(m.SetupCommands(), (QStringList{":FORM ASC", ":FUNC:IMP CSRS, x"}));
    EXPECT_EQ(m.query, ":FETC?");
    EXPECT_EQ(m.terminator, "\r\n");
    EXPECT_EQ(m.valueField, 1);
    EXPECT_EQ(m.statusField, 0);
    // Written unquoted as 0,16, which QSettings delivers as a list of strings and not as one
    // string.
    EXPECT_EQ(m.Layout().okStatus, (QList<int>{0, 16}));
    EXPECT_EQ(m.timeoutMs, 2500);
    EXPECT_EQ(m.FunctionCommand(R), "FUNC:IMP RX");
    EXPECT_EQ(m.FunctionCommand(C), "FUNC:IMP CSRS");
    EXPECT_EQ(m.FunctionCommand(L), "FUNC:IMP LSRS");
    EXPECT_TRUE(m.autoAccept);
    EXPECT_EQ(m.settleCount, 5);
    EXPECT_EQ(m.settleTolerance, 0.01);
    EXPECT_EQ(m.pollMs, 100);
    EXPECT_EQ(m.model, "e4980a");
    EXPECT_EQ(m.functionCmd, ":FUNC:IMP {}");
    EXPECT_EQ(m.frequencyCmd, "FREQ {}HZ");
    EXPECT_EQ(m.levelCmd, "VOLT {}V");
    EXPECT_EQ(m.biasCmd, "BIAS:VOLT {}");
    EXPECT_EQ(m.triggerCmd, "*TRG");
    EXPECT_EQ(m.settleMs, 50);
    EXPECT_EQ(m.secondaryField, 3);
    EXPECT_EQ(m.Layout().secondaryField, 3);

    // Written back and read again, the same.
    QSettings out(dir.filePath("again.conf"), QSettings::IniFormat);
    // No sync is needed before reading back: QSettings objects for the same file in one process
    // see each other's changes at once.
    WriteMeterSettings(out, m);
    QSettings in(dir.filePath("again.conf"), QSettings::IniFormat);
    EXPECT_EQ(ReadMeterSettings(in, &problems), m);
    EXPECT_TRUE(problems.isEmpty());
    in.beginGroup("meter");
    // The count and the list together demand exactly these keys, so none is left unwritten and
    // none is extra. A new setting needs the number, the list and the text above changed together.
    EXPECT_EQ(in.childKeys().size(), 28);
    for (const char *key : {"protocol", "port", "baud", "data_bits", "parity", "stop_bits", "setup", "query",
                            "terminator", "value_field", "status_field", "ok_status", "timeout_ms", "function_r",
                            "function_c", "function_l", "auto", "settle_count", "settle_tolerance", "poll_ms",
                            "model", "function_cmd", "frequency_cmd", "level_cmd", "bias_cmd", "trigger_cmd",
                            "settle_ms", "secondary_field"})
        EXPECT_TRUE(in.contains(key)) << key;
}

// One bad line per file, and exactly one complaint for it. The user can then find the key, and the
// program still gets settings it can run with.
TEST_F(SettingsFile, BadValuesTakeTheDefaultAndAreNamed)
{
    struct Case {
        const char *line;
        const char *named;
    };
    // An empty query or port is a fault, while a missing one quietly takes its default.
    // status_field=0 is accepted in the test above beside value_field=1 but refused here on its
    // own, so whether a key is good can depend on the others.
    for (const Case &c : {Case{"protocol=sigrok", "protocol"}, Case{"baud=0", "baud"}, Case{"baud=fast", "baud"},
                          Case{"data_bits=9", "data_bits"}, Case{"parity=yes", "parity"}, Case{"stop_bits=3", "stop_bits"},
                          Case{"terminator=;", "terminator"}, Case{"value_field=-1", "value_field"},
                          Case{"status_field=-2", "status_field"}, Case{"ok_status=ok", "ok_status"},
                          Case{"timeout_ms=0", "timeout_ms"}, Case{"auto=maybe", "auto"},
                          Case{"settle_count=0", "settle_count"}, Case{"settle_tolerance=2", "settle_tolerance"},
                          Case{"poll_ms=-5", "poll_ms"}, Case{"query=", "query"}, Case{"port=", "port"},
                          Case{"status_field=0", "status_field"}}) {
        Write(QByteArray("[meter]\n") + c.line + "\n");
        QSettings s(path(), QSettings::IniFormat);
        QStringList problems;
        const MeterSettings m = ReadMeterSettings(s, &problems);
        // An ASSERT, because first() on an empty list is not allowed.
        ASSERT_EQ(problems.size(), 1) << c.line;
        EXPECT_TRUE(problems.first().startsWith(QString::fromLatin1(c.named))) << problems.first().toStdString();
        // The settings returned must pass their own check, which shows that the bad value was
        // replaced and not just reported.
        EXPECT_TRUE(m.Problems().isEmpty()) << c.line;
    }
    MeterSettings bad;
    bad.baud = 0;
    bad.protocol = "x";
    // Problems() goes on after the first fault, so a user sees everything that is wrong at once.
    EXPECT_EQ(bad.Problems().size(), 2);
}

}  // namespace
