/*
 * Draws the order of a gage study, turns it into text and back, and splits the typed operator
 * names.
 */
#include "gage/gagestudy.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <algorithm>
#include <random>

namespace {
// Gives the free functions below a translation context, as they belong to no QObject.
class GageText {
    Q_DECLARE_TR_FUNCTIONS(GageText)
};
}

std::vector<GageStep> GageOrder(int parts, int operators, int trials, quint64 seed)
{
    std::vector<GageStep> order;
    if (parts < 1 || operators < 1 || trials < 1)
        return order;
    // One generator runs through all the draws, so the order depends on the seed and on the three
    // counts.
    std::mt19937_64 random(seed);
    std::vector<int> drawn(static_cast<size_t>(parts));
    for (int t = 1; t <= trials; ++t) {
        for (int o = 0; o < operators; ++o) {
            for (int p = 0; p < parts; ++p)
                drawn[static_cast<size_t>(p)] = p + 1;
            // Fisher and Yates, with the generator's own numbers (the same on every platform).
            for (int i = parts - 1; i > 0; --i) {
                // j falls in 0..i. std::shuffle may give another order from library to library;
                // changing this loop would change the order an old seed gives.
                const int j = static_cast<int>(random() % static_cast<quint64>(i + 1));
                std::swap(drawn[static_cast<size_t>(i)], drawn[static_cast<size_t>(j)]);
            }
            for (int p : drawn)
                order.push_back({p, o, t});
        }
    }
    return order;
}

QString GageOrderText(const std::vector<GageStep> &order)
{
    QStringList steps;
    for (const GageStep &s : order)
        steps << QStringLiteral("%1:%2:%3").arg(s.part).arg(s.operatorIndex).arg(s.trial);
    return steps.join(QLatin1Char(';'));
}

std::vector<GageStep> GageOrderFromText(const QString &text)
{
    std::vector<GageStep> order;
    for (const QString &step : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // Missing fields read as empty text and fail toInt, so 1:0 or 1:x:2 makes the whole result
        // empty; ranges are not checked.
        const QStringList f = step.split(QLatin1Char(':'));
        bool a = false, b = false, c = false;
        GageStep s{f.value(0).toInt(&a), f.value(1).toInt(&b), f.value(2).toInt(&c)};
        if (f.size() != 3 || !a || !b || !c)
            return {};
        order.push_back(s);
    }
    return order;
}

QStringList GageOperators(const QString &text, QString *error)
{
    QStringList names;
    for (const QString &part : text.split(QRegularExpression(QStringLiteral("[,;]")), Qt::SkipEmptyParts)) {
        const QString name = part.trimmed();
        if (name.isEmpty())
            continue;
        // The comparison minds case: Ann and ann count as two operators.
        if (names.contains(name)) {
            *error = GageText::tr("The operator %1 is named twice.").arg(name);
            return {};
        }
        names << name;
    }
    // The count is taken after blanks are skipped, so "Ann,," is one name and is refused.
    if (names.size() < 2 || names.size() > kGageMaxOperators) {
        *error = GageText::tr("A gage study needs 2 to %1 operators, their names apart by commas.").arg(kGageMaxOperators);
        return {};
    }
    return names;
}
