/*
 * Reads decimal text into doubles whatever the locale of the process. TextToNumber marks out the
 * longest decimal prefix, computes short numbers directly and leaves the others to strtod_l.
 * WholeNumber is the strict counterpart, giving nothing where TextToNumber would give 0 or drop a
 * tail.
 */
#include "judge/textnumber.h"

#include <QByteArray>
#include <QLocale>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace {
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

locale_t CLocale()
{
    // The static creates the locale once, on first use, and keeps it for the life of the process.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}
}

double TextToNumber(const QString &text)
{
    const QChar *s = text.constData();
    const int n = static_cast<int>(text.size());
    int i = 0;
    while (i < n && (s[i] == u' ' || s[i] == u'\t'))
        ++i;
    // Past the end, and for a character outside ASCII, this yields '\0', which stops each scan
    // below without a separate bounds check.
    auto ascii = [&](int at) { return at < n && s[at].unicode() < 128 ? char(s[at].unicode()) : '\0'; };

    const int start = i;
    if (ascii(i) == '+' || ascii(i) == '-')
        ++i;
    int digits = 0;
    while (IsDigit(ascii(i))) {
        ++i;
        ++digits;
    }
    if (ascii(i) == '.') {
        ++i;
        while (IsDigit(ascii(i))) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return 0.0;
    int end = i;
    if (ascii(i) == 'e' || ascii(i) == 'E') {
        int j = i + 1;
        if (ascii(j) == '+' || ascii(j) == '-')
            ++j;
        // An e counts only when a digit follows it, so "5e" and "5e+" both end after the 5.
        if (IsDigit(ascii(j))) {
            while (IsDigit(ascii(j)))
                ++j;
            end = j;
        }
    }
    // Few digits and a small exponent: mantissa and power of ten are both exact doubles, so
    // one multiplication or division rounds correctly, as strtod would.
    {
        static const double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                         1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        int k = start;
        const bool negative = ascii(k) == '-';
        if (ascii(k) == '+' || ascii(k) == '-')
            ++k;
        long long mantissa = 0;
        int significant = 0, scale = 0;
        bool point = false, simple = true;
        for (; k < end && ascii(k) != 'e' && ascii(k) != 'E'; ++k) {
            const char c = ascii(k);
            if (c == '.') {
                point = true;
                continue;
            }
            // Leading zeros use up none of the 15 digits, but those after the point still move the
            // scale: "0.0047" becomes 47 with scale -4.
            if (mantissa == 0 && c == '0') {
                if (point)
                    --scale;
                continue;
            }
            // Fifteen digits stay below 2^53, so the mantissa converts to a double without loss.
            if (++significant > 15) {
                simple = false;
                break;
            }
            mantissa = mantissa * 10 + (c - '0');
            if (point)
                --scale;
        }
        if (simple && k < end) {
            ++k; // past e or E
            bool negativeExponent = false;
            if (ascii(k) == '+' || ascii(k) == '-')
                negativeExponent = ascii(k++) == '-';
            int exponent = 0;
            // The cap stops the int from overflowing on a long run of exponent digits.
            for (; k < end && exponent < 10000; ++k)
                exponent = exponent * 10 + (ascii(k) - '0');
            scale += negativeExponent ? -exponent : exponent;
        }
        if (simple && scale >= -22 && scale <= 22) {
            const double m = static_cast<double>(mantissa);
            // Negative powers are divided by, since 0.01 is no exact double while 100 is: "4.7e-1"
            // gives 47 with scale -2, so 47 / 100.
            const double v = scale >= 0 ? m * kPowers[scale] : m / kPowers[-scale];
            return negative ? -v : v;
        }
    }

    // Otherwise strtod reads the prefix, ASCII by its nature, gathered into a small buffer.
    char stackBuffer[64];
    // Declared outside the branch because prefix may point into it until strtod_l has run.
    QByteArray heapBuffer;
    char *prefix = stackBuffer;
    const int length = end - start;
    if (length >= static_cast<int>(sizeof stackBuffer)) {
        heapBuffer.resize(length + 1);
        prefix = heapBuffer.data();
    }
    for (int k = 0; k < length; ++k)
        prefix[k] = ascii(start + k);
    prefix[length] = '\0';
    // The prefix is plain decimal now, so strtod cannot see hex or words in it;
    // it still gives HUGE_VAL with the sign on overflow.
    return strtod_l(prefix, nullptr, CLocale());
}

std::optional<double> WholeNumber(const QString &text)
{
    bool ok = false;
    const double v = QLocale::c().toDouble(text.trimmed(), &ok);
    // A conversion can succeed with an infinity or a not-a-number, so success alone is not enough.
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}
