// The text-to-number rule: never fails on any text, and reads exactly as strtod in the C
// locale wherever the two must agree (texts of digits, signs, points, exponents and blanks).
#include <QString>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string>

#include "judge/textnumber.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *bytes = reinterpret_cast<const char *>(data);
    const double latin = TextToNumber(QString::fromLatin1(bytes, static_cast<qsizetype>(size)));
    (void)TextToNumber(QString::fromUtf8(bytes, static_cast<qsizetype>(size)));
    if (size >= 2)
        (void)TextToNumber(QString::fromUtf16(reinterpret_cast<const char16_t *>(data),
                                              static_cast<qsizetype>(size / 2)));
    if (std::isnan(latin))
        std::abort();

    const std::string text(bytes, size);
    if (text.find_first_not_of("0123456789+-.eE \t") != std::string::npos)
        return 0;
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    const double expected = strtod_l(text.c_str(), nullptr, c);
    if (latin != expected)
        std::abort();
    return 0;
}
