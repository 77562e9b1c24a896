#pragma once

#include <QByteArray>
#include <QString>

// Packets of the handheld meter chips, built from their byte layouts, for the fake meter and the
// decoder tests.

// ES51919: primary quantity (1 L, 2 C, 3 R, 4 DCR), value, decimals, unit code, display state,
// flags (b0 HOLD, b2 delta, b3 calibration, b4 sorting; LCR mode and auto are set).
inline QByteArray Es51919Packet(int quantity, int value, int decimals, int unit, int display = 0, int flags = 0)
{
    QByteArray p(17, '\0');
    p[0] = 0x00;
    p[1] = 0x0D;
    p[2] = static_cast<char>(0x60 | flags);
    p[3] = static_cast<char>(2 << 5);  // 1 kHz
    p[5] = static_cast<char>(quantity);
    p[6] = static_cast<char>((value >> 8) & 0xFF);
    p[7] = static_cast<char>(value & 0xFF);
    p[8] = static_cast<char>((unit << 3) | decimals);
    p[9] = static_cast<char>(display);
    p[10] = 0x01;  // secondary D
    p[11] = 0x00;
    p[12] = 0x7B;
    p[13] = 0x04;  // 0.0123
    p[14] = 0x00;
    p[15] = 0x0D;
    p[16] = 0x0A;
    return p;
}

// FS9721 flags, one bit each in bytes 9 .. 12.
enum Fs9721Flag : unsigned {
    kFsMicro = 9u << 8 | 0x8, kFsNano = 9u << 8 | 0x4, kFsKilo = 9u << 8 | 0x2, kFsDiode = 9u << 8 | 0x1,
    kFsMilli = 10u << 8 | 0x8, kFsPercent = 10u << 8 | 0x4, kFsMega = 10u << 8 | 0x2,
    kFsFarad = 11u << 8 | 0x8, kFsOhm = 11u << 8 | 0x4, kFsRel = 11u << 8 | 0x2, kFsHold = 11u << 8 | 0x1,
    kFsAmp = 12u << 8 | 0x8, kFsVolt = 12u << 8 | 0x4, kFsHertz = 12u << 8 | 0x2,
};

// FS9721: the display as text ("4.700", "-1.234", "OL" for overload), and flags.
inline QByteArray Fs9721Packet(const QString &display, std::initializer_list<unsigned> flags)
{
    static const unsigned char kDigits[] = {0x7D, 0x05, 0x5B, 0x1F, 0x27, 0x3E, 0x7E, 0x15, 0x7F, 0x3F};
    unsigned char seg[4] = {0, 0, 0, 0};
    bool minus = false;
    int point = -1;  // the digit the point stands before
    if (display == QLatin1String("OL")) {
        seg[1] = 0x7D;
        seg[2] = 0x68;
    } else {
        int d = 0;
        for (QChar c : display) {
            if (c == u'-')
                minus = true;
            else if (c == u'.')
                point = d;
            else if (d < 4)
                seg[d++] = kDigits[c.unicode() - u'0'];
        }
    }
    QByteArray p(14, '\0');
    for (int i = 0; i < 14; ++i)
        p[i] = static_cast<char>((i + 1) << 4);
    p[0] = static_cast<char>(p[0] | 0x02 | 0x01 | 0x08);  // AUTO, RS232, AC off.. DC
    for (int i = 0; i < 4; ++i) {
        unsigned char hi = (seg[i] >> 4) & 0x07;
        if ((i == 0 && minus) || (i > 0 && point == i))
            hi |= 0x08;
        p[1 + 2 * i] = static_cast<char>(p[1 + 2 * i] | hi);
        p[2 + 2 * i] = static_cast<char>(p[2 + 2 * i] | (seg[i] & 0x0F));
    }
    for (unsigned f : flags)
        p[f >> 8] = static_cast<char>(p[f >> 8] | (f & 0x0F));
    return p;
}

// ES51922: range, five digits, function character, status, option nibbles.
inline QByteArray Es51922Packet(int range, const char *digits, char function, int status = 0, int opt1 = 0,
                                int opt2 = 0, int opt3 = 0x2, int opt4 = 0)
{
    QByteArray p;
    p += static_cast<char>('0' + range);
    p += QByteArray(digits, 5);
    p += function;
    for (int nibble : {status, opt1, opt2, opt3, opt4})
        p += static_cast<char>(0x30 | nibble);
    p += "\r\n";
    return p;
}
