// The test conditions read from outside: a row's optional cells (split on tabs: function,
// frequency, level, bias, secondary, secondary min, secondary max, standard value, unit) and
// the conditions defaults of the settings file. Nothing fails on any text; the conditions
// resolved are finite and positive where they must be, a secondary limit read is judged, and
// the defaults written back read as the same table.
#include <QString>
#include <QStringList>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "meter/testconditions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QStringList f = text.split(u'\t');
    RowConditionTexts t{f.value(0), f.value(1), f.value(2), f.value(3), f.value(4), f.value(5), f.value(6)};
    const RowConditions row = ParseRowConditions(t);
    const ConditionDefaults standard = ConditionDefaults::Standard();
    if (const auto c = ResolveRowConditions(f.value(7), f.value(8), row, standard)) {
        if (!(c->frequency > 0) || !std::isfinite(c->frequency) || !(c->level > 0) || !(c->bias >= 0))
            std::abort();
        SentConditions sent;
        for (const QString &model : MeterModelNames()) {
            const auto templates = ModelTemplates(model);
            if (!templates)
                std::abort();
            (void)sent.Changes(*c, *templates);
            if (!sent.Changes(*c, *templates).isEmpty())
                std::abort();  // the same conditions again send nothing
            sent.Forget();
        }
    }
    (void)SecondaryOutside(QStringLiteral("D"), ExactDecimal{31, -2}, row);

    const ConditionDefaults read = ConditionDefaults::FromText(text, nullptr);
    const ConditionDefaults again = ConditionDefaults::FromText(read.Text(), nullptr);
    if (again.bands.size() != read.bands.size())
        std::abort();
    return 0;
}
