// The typed-entry rule over any value, unit field and row unit: it never fails, a number it
// takes on the row's own unit is what strtod reads from the whole text, and a text strtod reads
// whole and finite (plain decimal, no hex or words) is never refused.
#include <QString>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <locale.h>
#include <string>

#include "judge/typedentry.h"

namespace {
bool PlainDecimal(const std::string &t)
{
    return t.find_first_not_of("0123456789+-.eE \t") == std::string::npos;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // value \n unit field \n row unit; the row unit defaults to one of the table's.
    const std::string all(reinterpret_cast<const char *>(data), size);
    const size_t a = all.find('\n');
    const std::string value = all.substr(0, a);
    const size_t b = a == std::string::npos ? a : all.find('\n', a + 1);
    const std::string unit = a == std::string::npos ? std::string() : all.substr(a + 1, b == std::string::npos ? b : b - a - 1);
    const std::string rowUnit = b == std::string::npos ? std::string("kohm") : all.substr(b + 1);
    const TypedEntry e = ReadTypedEntry(QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())),
                                        QString::fromUtf8(unit.data(), static_cast<qsizetype>(unit.size())),
                                        QString::fromUtf8(rowUnit.data(), static_cast<qsizetype>(rowUnit.size())));
    if (e.kind == TypedEntry::Kind::Refused && e.message.isEmpty())
        std::abort();
    if (e.kind == TypedEntry::Kind::Number && (!e.number || !std::isfinite(*e.number)))
        std::abort();
    if (!unit.empty() || rowUnit.empty() || !PlainDecimal(value))
        return 0;
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    char *end = nullptr;
    const double expected = strtod_l(value.c_str(), &end, c);
    size_t rest = static_cast<size_t>(end - value.c_str());
    while (rest < value.size() && (value[rest] == ' ' || value[rest] == '\t'))
        ++rest;
    const bool whole = end != value.c_str() && rest == value.size() && std::isfinite(expected);
    if (whole != (e.kind == TypedEntry::Kind::Number))
        std::abort();
    if (whole && *e.number != expected)
        std::abort();
    return 0;
}
