#include "judge/textnumber.h"

#include <QByteArray>
#include <clocale>
#include <cstdlib>
#include <locale.h>

namespace {
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

locale_t CLocale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}
}

double TextToNumber(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    const char *s = bytes.constData();
    const int n = bytes.size();
    int i = 0;
    while (i < n && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    const int start = i;
    if (i < n && (s[i] == '+' || s[i] == '-'))
        ++i;
    int digits = 0;
    while (i < n && IsDigit(s[i])) {
        ++i;
        ++digits;
    }
    if (i < n && s[i] == '.') {
        ++i;
        while (i < n && IsDigit(s[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return 0.0;
    int end = i;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        int j = i + 1;
        if (j < n && (s[j] == '+' || s[j] == '-'))
            ++j;
        if (j < n && IsDigit(s[j])) {
            while (j < n && IsDigit(s[j]))
                ++j;
            end = j;
        }
    }
    // The prefix is plain decimal now, so strtod cannot see hex or words in it;
    // it still gives HUGE_VAL with the sign on overflow.
    const QByteArray prefix(s + start, end - start);
    return strtod_l(prefix.constData(), nullptr, CLocale());
}
