/*
 * Turns plain values into the supervisor's HTML pages and inline SVG charts, all by building
 * strings: nothing is kept between calls and nothing is drawn here but text. Texts and numbers go
 * through the small formatters of Html, and the chart functions of Svg return a whole svg element
 * that can stand in the body handed to Page. Each chart settles its value range first, makes small
 * functions that map values to pixels from it, and then appends elements from back to front, since
 * SVG paints in document order. The class names and data attributes written into the elements are
 * what the style sheet in Page and any script can hold on to.
 */
#include "supervisor/html.h"

#include <QCoreApplication>
#include <QUrl>
#include <algorithm>
#include <cmath>

namespace {
// Gives the free functions of this file a tr() with a translation context of its own, as they
// belong to no QObject.
class SupervisorHtml {
    Q_DECLARE_TR_FUNCTIONS(SupervisorHtml)
};

// A tenth of a pixel is enough for a drawing and keeps the markup short. QString::number ignores
// the locale, so the decimal sign is a point; a comma would split a coordinate in two inside a
// points list.
QString Coord(double v) { return QString::number(v, 'f', 1); }

// The y range of a chart: the values and the lines, with a little room around.
std::pair<double, double> Range(const std::vector<double> &ys, const std::vector<Svg::Line> &lines)
{
    // The ends start crossed over, so the first finite value sets both and no made-up start value
    // can widen the range.
    double lo = HUGE_VAL, hi = -HUGE_VAL;
    for (double y : ys) {
        if (std::isfinite(y)) {
            lo = std::min(lo, y);
            hi = std::max(hi, y);
        }
    }
    // The lines count too, so that a limit far from all the values is still inside the chart.
    for (const Svg::Line &l : lines) {
        if (std::isfinite(l.y)) {
            lo = std::min(lo, l.y);
            hi = std::max(hi, l.y);
        }
    }
    // Still crossed over means there was no finite value at all: an empty chart gets the axis 0 to
    // 1.
    if (!(hi >= lo))
        return {0, 1};
    // A flat series would give a range of zero height, and the charts divide by that height. It is
    // opened by 5 % of its size each way, so 200 becomes 190 to 210; for 0, where 5 % is nothing,
    // it becomes -1 to 1.
    if (hi == lo) {
        const double half = lo == 0 ? 1 : std::fabs(lo) * 0.05;
        return {lo - half, hi + half};
    }
    // Values from 0 to 100 give -6 to 106, which keeps the outermost points off the edge of the
    // plot.
    const double pad = (hi - lo) * 0.06;
    return {lo - pad, hi + pad};
}
}

namespace Html {

// One pass over the characters, so the ampersand of a reference just written is not escaped again.
// The result must not go through here a second time: "&lt;" would become "&amp;lt;" and show as
// such.
QString Escape(const QString &text)
{
    QString out;
    // An eighth more is a guess for the references; a text with more of them just makes the string
    // grow.
    out.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\'': out += QLatin1String("&#39;"); break;
        default: out += c;
        }
    }
    return out;
}

// The 'g' format counts significant digits, drops trailing zeros and turns to an exponent when the
// number is too long for them: with 6 digits 12.50 gives "12.5" and 1234567 gives "1.23457e+06".
QString Number(std::optional<double> value, int digits)
{
    if (!value || !std::isfinite(*value))
        return QStringLiteral("—");
    return QString::number(*value, 'g', digits);
}

// Fixed decimals, unlike Number, so that the indices in a column line up: 1.5 gives "1.500".
QString Index(std::optional<double> value)
{
    if (!value || !std::isfinite(*value))
        return QStringLiteral("—");
    return QString::number(*value, 'f', 3);
}

// Takes a fraction, not a percentage: 0.125 gives "12.5%".
QString Percent(std::optional<double> fraction)
{
    if (!fraction)
        return QStringLiteral("—");
    return QString::number(*fraction * 100, 'f', 1) + QLatin1Char('%');
}

// Local means the time zone of the supervisor's process, not that of the browser that shows the
// page.
QString Time(const QDateTime &time)
{
    if (!time.isValid())
        return QStringLiteral("—");
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Encodes the UTF-8 bytes of everything but letters, digits and - . _ ~, so "a b&c" gives
// "a%20b%26c" and cannot start another parameter. The result is plain ASCII, so reading it as
// Latin-1 loses nothing.
QString UrlValue(const QString &value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); }

QString Page(const QString &title, const QString &body)
{
    // All the texts go in with one arg call, which replaces in a single pass: a "%1" inside the
    // body or title stays as it is. Chained calls would read it as a placeholder. For the same
    // reason a percent sign followed by a digit cannot be added to the style sheet as it stands.
    // The body is put in unescaped, so its maker has to escape its parts.
    return QStringLiteral(
               "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
               "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
               "<title>%1</title><style>"
               "body{font-family:sans-serif;margin:0;color:#222;background:#fafafa}"
               "nav{background:#234;padding:.5em 1em}nav a{color:#fff;margin-right:1.5em;text-decoration:none}"
               "main{padding:1em}h1{font-size:1.3em}table{border-collapse:collapse;background:#fff}"
               "th,td{border:1px solid #ccc;padding:.2em .5em;text-align:left;font-size:.9em}"
               "td.num{text-align:right;font-variant-numeric:tabular-nums}"
               ".bad{background:#f8d0d0}.fair{background:#fbecc0}.good{background:#d6f0d6}"
               ".quiet{color:#888}.note{color:#a50}.error{color:#b00}.row{display:flex;gap:2em;align-items:flex-start;flex-wrap:wrap}"
               "svg{background:#fff;border:1px solid #ccc}svg text{font-size:11px}"
               "svg .centre{stroke:#26a}svg .control{stroke:#c33;stroke-dasharray:4 3}"
               "svg .limit{stroke:#080;stroke-dasharray:8 3}svg .data{stroke:#444;fill:none}"
               "svg .bar{fill:#6a9ad0}svg .lsl,svg .usl{stroke:#c00;stroke-width:1.5}svg .nominal{stroke:#080;stroke-dasharray:2 2}"
               "svg .ucl,svg .lcl{stroke:#c60;stroke-dasharray:4 3}svg .axis{stroke:#888}svg .data{stroke:#bbb}"
               "svg .rule{fill:#b00;font-weight:bold;font-size:10px}svg .tick{font-size:9px;fill:#555}"
               ".ci,.few{font-size:.8em;color:#666;margin-left:.3em}.few{color:#a50}form.filter{margin:.5em 0}"
               "form.filter label{margin-right:1em}.csv{font-size:.85em;margin-left:1em}"
               "img.thumb{max-width:96px;max-height:72px;vertical-align:middle}.sha{font-family:monospace;color:#666}"
               "</style></head><body><nav><a href=\"/\">%2</a><a href=\"/boards\">%3</a><a href=\"/gage\">%5</a></nav>"
               "<main id=\"main\">%4</main><script src=\"/live.js\"></script></body></html>\n")
        .arg(Escape(title), Escape(SupervisorHtml::tr("Stations")), Escape(SupervisorHtml::tr("Boards")), body,
             Escape(SupervisorHtml::tr("Gage studies")));
}

}  // namespace Html

namespace Svg {

// Draws the title and scale, then the lines, then the joined points with a circle on each, so the
// data lies over the lines. The points are spaced evenly by their index.
QString PointChart(const QString &title, const std::vector<double> &ys, const std::vector<Line> &lines,
                   const std::vector<bool> &marked, int width, int height)
{
    // The wide margin on the right holds the labels of the lines, the left one the two numbers of
    // the scale. At the default size 550 by 176 pixels are left for the plot.
    const double left = 60, right = 110, top = 24, bottom = 20;
    const double plotW = width - left - right, plotH = height - top - bottom;
    const auto [lo, hi] = Range(ys, lines);
    // Five points at the default width stand at 60, 197.5, 335, 472.5 and 610. A single point goes
    // in the middle, as dividing by size - 1 would be dividing by zero.
    auto x = [&](size_t i) { return left + (ys.size() > 1 ? plotW * i / (ys.size() - 1) : plotW / 2); };
    // SVG counts y downwards, so hi lands on the top edge and lo on the bottom one. The names are
    // captured by copies of their own because a structured binding cannot be captured plainly
    // before C++20.
    auto y = [&, lo = lo, hi = hi](double v) { return top + plotH * (hi - v) / (hi - lo); };
    // These arg calls are chained, so each reads the text the one before it has put in. The title
    // therefore goes last: put in earlier, a "%4" in it would be taken for a placeholder.
    QString svg = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" viewBox=\"0 0 %1 %2\">"
                                 "<text x=\"%3\" y=\"16\">%4</text>")
                      .arg(width)
                      .arg(height)
                      .arg(Coord(left))
                      .arg(Html::Escape(title));
    // These are the ends of the padded range, not the smallest and largest value.
    svg += QStringLiteral("<text x=\"4\" y=\"%1\">%2</text><text x=\"4\" y=\"%3\">%4</text>")
               .arg(Coord(top + 10), Html::Number(hi, 4), Coord(top + plotH), Html::Number(lo, 4));
    // A line without a finite value is left out. The 4 pixels added to the label's y bring the
    // middle of the text, which is placed by its baseline, level with the line.
    for (const Line &l : lines) {
        if (!std::isfinite(l.y))
            continue;
        svg += QStringLiteral("<line class=\"%1\" x1=\"%2\" x2=\"%3\" y1=\"%4\" y2=\"%4\"/>"
                              "<text x=\"%5\" y=\"%6\">%7</text>")
                   .arg(Html::Escape(l.css), Coord(left), Coord(left + plotW), Coord(y(l.y)), Coord(left + plotW + 4),
                        Coord(y(l.y) + 4), Html::Escape(l.label));
    }
    if (!ys.empty()) {
        QString points;
        for (size_t i = 0; i < ys.size(); ++i)
            points += Coord(x(i)) + QLatin1Char(',') + Coord(y(ys[i])) + QLatin1Char(' ');
        svg += QStringLiteral("<polyline class=\"data\" points=\"%1\"/>").arg(points.trimmed());
        for (size_t i = 0; i < ys.size(); ++i) {
            // marked may be shorter than ys, and is empty by default: points past its end count as
            // not marked.
            const bool out = i < marked.size() && marked[i];
            svg += QStringLiteral("<circle cx=\"%1\" cy=\"%2\" r=\"%3\" fill=\"%4\"/>")
                       .arg(Coord(x(i)), Coord(y(ys[i])), out ? QStringLiteral("3.5") : QStringLiteral("2.5"),
                            out ? QStringLiteral("#d00") : QStringLiteral("#345"));
        }
    }
    return svg + QStringLiteral("</svg>");
}

QString StationColour(int index)
{
    // None of these is the NG colour, so that red in a board chart means NG and not a station.
    static const char *const colours[] = {"#1f77b4", "#2ca02c", "#9467bd", "#ff7f0e", "#17becf", "#8c564b", "#e377c2", "#7f7f7f"};
    // The ninth station (index 8) starts again at the first colour, and a negative index takes the
    // first one as well.
    return QString::fromLatin1(colours[static_cast<size_t>(std::max(index, 0)) % std::size(colours)]);
}

// Works like PointChart, with stations, rule numbers, dates and a legend added. The data-index and
// data-station attributes tie the circles, rule numbers, dates and legend entries to each other.
QString BoardChart(const QString &id, const QString &title, const std::vector<Point> &points, const std::vector<Line> &lines,
                   const QStringList &stations, bool fromZero, int width, int height)
{
    const double left = 60, right = 120, top = 24, bottom = 46;
    const double plotW = width - left - right, plotH = height - top - bottom;
    std::vector<double> ys;
    for (const Point &p : points)
        ys.push_back(p.y);
    auto [lo, hi] = Range(ys, lines);
    // This comes after the padding, so the axis starts at exactly 0: values from 2 to 10 give 1.52
    // to 10.48 and then 0 to 10.48.
    if (fromZero)
        lo = 0;
    // Setting lo to 0 can leave hi below it when all the values are negative. The axis is then 0
    // to 1, as y needs a height above zero to divide by.
    if (!(hi > lo))
        hi = lo + 1;
    const size_t n = points.size();
    // Placed by index and not by time: two boards a minute apart stand as far from each other as
    // two a week apart.
    auto x = [&](size_t i) { return left + (n > 1 ? plotW * i / (n - 1) : plotW / 2); };
    // Copies lo and hi, so it has to be made after both have been corrected above.
    auto y = [&, lo = lo, hi = hi](double v) { return top + plotH * (hi - v) / (hi - lo); };
    QString svg = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" id=\"%1\" class=\"chart\" width=\"%2\" height=\"%3\""
                                 " viewBox=\"0 0 %2 %3\"><text x=\"%4\" y=\"16\">%5</text>")
                      .arg(Html::Escape(id), QString::number(width), QString::number(height), Coord(left), Html::Escape(title));
    svg += QStringLiteral("<text class=\"yaxis\" x=\"4\" y=\"%1\">%2</text><text class=\"yaxis\" x=\"4\" y=\"%3\">%4</text>")
               .arg(Coord(top + 10), Html::Number(hi, 4), Coord(top + plotH), Html::Number(lo, 4));
    // The x axis: the boards in time order, a date under a few of them.
    svg += QStringLiteral("<line class=\"axis\" x1=\"%1\" x2=\"%2\" y1=\"%3\" y2=\"%3\"/>")
               .arg(Coord(left), Coord(left + plotW), Coord(top + plotH));
    if (n) {
        const size_t ticks = std::min<size_t>(n, 6);
        for (size_t t = 0; t < ticks; ++t) {
            // Multiplied before it is divided, so the whole-number steps spread over the row and
            // the first and last board both get a date: ten boards give the indices 0, 1, 3, 5, 7
            // and 9. A single board has no steps to divide by.
            const size_t i = ticks > 1 ? t * (n - 1) / (ticks - 1) : 0;
            const QDateTime when = QDateTime::fromMSecsSinceEpoch(points[i].time, Qt::UTC).toLocalTime();
            // The date and below it the time of day, 14 and 27 pixels under the axis. With the
            // axis title on the last line they fill the bottom margin of 46.
            svg += QStringLiteral("<text class=\"tick\" data-index=\"%1\" x=\"%2\" y=\"%3\" text-anchor=\"middle\">%4</text>"
                                  "<text class=\"tick\" x=\"%2\" y=\"%5\" text-anchor=\"middle\">%6</text>")
                       .arg(QString::number(i), Coord(x(i)), Coord(top + plotH + 14), when.toString(QStringLiteral("yyyy-MM-dd")),
                            Coord(top + plotH + 27), when.toString(QStringLiteral("HH:mm")));
        }
        svg += QStringLiteral("<text class=\"xaxis\" x=\"%1\" y=\"%2\" text-anchor=\"middle\">%3</text>")
                   .arg(Coord(left + plotW / 2), Coord(height - 4.0), Html::Escape(SupervisorHtml::tr("boards in time order")));
    }
    for (const Line &l : lines) {
        if (!std::isfinite(l.y))
            continue;
        svg += QStringLiteral("<line class=\"%1\" data-line=\"%1\" x1=\"%2\" x2=\"%3\" y1=\"%4\" y2=\"%4\"/>"
                              "<text x=\"%5\" y=\"%6\">%7</text>")
                   .arg(Html::Escape(l.css), Coord(left), Coord(left + plotW), Coord(y(l.y)), Coord(left + plotW + 4),
                        Coord(y(l.y) + 4), Html::Escape(l.label));
    }
    if (n) {
        QString path;
        // One path through all the points in their given order, whatever their station; the colour
        // of the circles tells the stations apart.
        for (size_t i = 0; i < n; ++i)
            path += Coord(x(i)) + QLatin1Char(',') + Coord(y(points[i].y)) + QLatin1Char(' ');
        svg += QStringLiteral("<polyline class=\"data\" points=\"%1\"/>").arg(path.trimmed());
        for (size_t i = 0; i < n; ++i) {
            const Point &p = points[i];
            // A station index outside the list gives an empty name, and the point is still drawn.
            const QString station = p.station >= 0 && p.station < stations.size() ? stations[p.station] : QString();
            // The tooltip is put together from raw parts and then escaped once as a whole. Parts
            // escaped beforehand would show their references as text.
            svg += QStringLiteral("<circle class=\"point%1\" data-index=\"%2\" data-station=\"%3\" cx=\"%4\" cy=\"%5\" r=\"%6\""
                                  " fill=\"%7\"><title>%8</title></circle>")
                       .arg(p.ng ? QStringLiteral(" ng") : QString(), QString::number(i), Html::Escape(station), Coord(x(i)),
                            Coord(y(p.y)), p.ng ? QStringLiteral("4") : QStringLiteral("3"),
                            p.ng ? QString::fromLatin1(kNgColour) : StationColour(p.station),
                            Html::Escape(QStringLiteral("%1 · %2 · %3 · %4")
                                             .arg(p.label, station, Html::Time(QDateTime::fromMSecsSinceEpoch(p.time, Qt::UTC)),
                                                  Html::Number(p.y, 8))));
            // Several rules are stacked upwards: the first number stands 7 pixels above the point,
            // each further one 10 higher. For a point at y 100 that is 93, then 83.
            for (size_t r = 0; r < p.rules.size(); ++r)
                svg += QStringLiteral("<text class=\"rule\" data-rule=\"%1\" data-index=\"%2\" x=\"%3\" y=\"%4\""
                                      " text-anchor=\"middle\">%1</text>")
                           .arg(QString::number(p.rules[r]), QString::number(i), Coord(x(i)), Coord(y(p.y) - 7 - 10.0 * r));
        }
    }
    // The legend: one entry per station.
    for (qsizetype i = 0; i < stations.size(); ++i) {
        // The baseline of the first entry is at 98, the next at 114. The colour comes from the
        // place in the list, the same index a point carries, so both must refer to the same list.
        const double ly = top + 14 + 16.0 * i + 60;
        svg += QStringLiteral("<g class=\"legend\" data-station=\"%1\"><rect x=\"%2\" y=\"%3\" width=\"10\" height=\"10\" fill=\"%4\"/>"
                              "<text x=\"%5\" y=\"%6\">%1</text></g>")
                   .arg(Html::Escape(stations[i]), Coord(left + plotW + 4), Coord(ly - 9), StationColour(static_cast<int>(i)),
                        Coord(left + plotW + 18), Coord(ly));
    }
    return svg + QStringLiteral("</svg>");
}

// The bars stand side by side from `from` on, bar i covering from + i * step to from + (i + 1) *
// step. step must be above zero, as the axis is divided by its length.
QString Histogram(const QString &title, double from, double step, const std::vector<int> &counts,
                  const std::vector<Line> &verticals, int width, int height)
{
    const double left = 40, right = 50, top = 24, bottom = 30;
    const double plotW = width - left - right, plotH = height - top - bottom;
    // At least 1, so that no bars, or bars that are all 0, do not lead to a division by zero.
    // max_element has nothing to point at in an empty list.
    const int most = counts.empty() ? 1 : std::max(1, *std::max_element(counts.begin(), counts.end()));
    const double span = step * static_cast<double>(std::max<size_t>(counts.size(), 1));
    // With from 10, step 0.5 and eight bars the axis runs from 10 to 14, and at the default width
    // the value 11 lands at 40 + 630 / 4 = 197.5.
    auto x = [&](double v) { return left + plotW * (v - from) / span; };
    // One pass over all the placeholders: a text given is never read for placeholders.
    QString svg = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" viewBox=\"0 0 %1 %2\">"
                                 "<text x=\"%3\" y=\"16\">%4</text><text x=\"4\" y=\"%5\">%6</text>")
                      .arg(QString::number(width), QString::number(height), Coord(left), Html::Escape(title),
                           Coord(top + 10), QString::number(most));
    for (size_t i = 0; i < counts.size(); ++i) {
        const double h = plotH * counts[i] / most;
        // Each bar is a pixel narrower than its slot and moved by half of that, which leaves a gap
        // between neighbours. With very many bars the width stops at half a pixel instead of
        // reaching zero or below.
        svg += QStringLiteral("<rect class=\"bar\" x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\"/>")
                   .arg(Coord(x(from + step * i) + 0.5), Coord(top + plotH - h), Coord(std::max(plotW / counts.size() - 1, 0.5)),
                        Coord(h));
    }
    svg += QStringLiteral("<text x=\"%1\" y=\"%2\">%3</text><text x=\"%4\" y=\"%2\" text-anchor=\"end\">%5</text>")
               .arg(Coord(left), Coord(height - 8.0), Html::Number(from, 5), Coord(left + plotW), Html::Number(from + span, 5));
    // Here the y of a Line is a value on the horizontal axis. x does not clamp it, so from, step
    // and the number of bars have to be chosen to take in the limits.
    for (const Line &l : verticals) {
        if (!std::isfinite(l.y))
            continue;
        svg += QStringLiteral("<line class=\"%1\" x1=\"%2\" x2=\"%2\" y1=\"%3\" y2=\"%4\"/><text x=\"%5\" y=\"%6\">%7</text>")
                   .arg(Html::Escape(l.css), Coord(x(l.y)), Coord(top), Coord(top + plotH), Coord(x(l.y) + 3),
                        Coord(top + 10), Html::Escape(l.label));
    }
    return svg + QStringLiteral("</svg>");
}

// Draws the bars in the order given and does not sort them: the caller puts the largest first.
QString BarList(const QString &title, const std::vector<Bar> &bars, int width)
{
    const double rowH = 18, top = 24, labelW = 120;
    // The height follows the number of bars: five of them give 24 + 90 + 8 = 122.
    const double height = top + rowH * static_cast<double>(bars.size()) + 8;
    // Starting at 1 avoids dividing by zero when all the values are 0. It also means that values
    // below 1 are measured against 1, so a lone 0.5 fills half the width.
    double most = 1;
    for (const Bar &b : bars)
        most = std::max(most, b.value);
    QString svg = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" viewBox=\"0 0 %1 %2\">"
                                 "<text x=\"4\" y=\"16\">%3</text>")
                      .arg(width)
                      .arg(Coord(height))
                      .arg(Html::Escape(title));
    const double plotW = width - labelW - 40;
    for (size_t i = 0; i < bars.size(); ++i) {
        const double y = top + rowH * i;
        // The label is cut to 18 characters before it is escaped, as a cut afterwards could split
        // a reference. A bar is at least one pixel wide, so a zero still shows. At the default
        // width a value of 3 with a largest of 12 is 200 * 3 / 12 = 50 wide, and its number stands
        // at 174.
        svg += QStringLiteral("<text x=\"4\" y=\"%1\">%2</text><rect class=\"bar\" x=\"%3\" y=\"%4\" width=\"%5\" height=\"%6\"/>"
                              "<text x=\"%7\" y=\"%1\">%8</text>")
                   .arg(Coord(y + 12), Html::Escape(bars[i].label.left(18)), Coord(labelW), Coord(y + 2),
                        Coord(std::max(plotW * bars[i].value / most, 1.0)), Coord(rowH - 4),
                        Coord(labelW + plotW * bars[i].value / most + 4), Html::Number(bars[i].value, 6));
    }
    return svg + QStringLiteral("</svg>");
}

QString BoardMap(const std::vector<Part> &parts, int width, int height)
{
    const double margin = 24;
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        const Part &p = parts[i];
        // The first part sets all four ends. Starting from the zeros above would stretch the board
        // to the origin.
        minX = i ? std::min(minX, p.x) : p.x;
        maxX = i ? std::max(maxX, p.x) : p.x;
        minY = i ? std::min(minY, p.y) : p.y;
        maxY = i ? std::max(maxY, p.y) : p.y;
    }
    // One scale for both axes, so that the board keeps its shape; a single part stands in the middle.
    const double spanX = maxX - minX, spanY = maxY - minY;
    const double plotW = width - 2 * margin, plotH = height - 2 * margin;
    double scale = 1;
    // The smaller scale is the one at which both sides fit. At the default size a span of 200 by
    // 100 gives min(3.36, 3.72) = 3.36. Parts in one row or column have one span of zero, and the
    // other one alone decides.
    if (spanX > 0 && spanY > 0)
        scale = std::min(plotW / spanX, plotH / spanY);
    else if (spanX > 0)
        scale = plotW / spanX;
    else if (spanY > 0)
        scale = plotH / spanY;
    // Shares out the room that is left over on both sides: in the example above the drawing is 336
    // high of 372, so it starts at 24 + 18 = 42.
    const double offsetX = margin + (plotW - spanX * scale) / 2, offsetY = margin + (plotH - spanY * scale) / 2;
    auto sx = [&](double x) { return offsetX + (x - minX) * scale; };
    auto sy = [&](double y) { return offsetY + (maxY - y) * scale; };
    QString svg = QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" id=\"map\" class=\"map\" width=\"%1\" height=\"%2\""
                                 " viewBox=\"0 0 %1 %2\">")
                      .arg(width)
                      .arg(height);
    // Reaches 12 pixels past the centres of the outermost parts, so their circles of radius 6 lie
    // inside. It is filled, so it must come before the parts or it would cover them. Without parts
    // it is a small square in the middle.
    svg += QStringLiteral("<rect class=\"outline\" x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" fill=\"#f4f1e8\" stroke=\"#555\"/>")
               .arg(Coord(offsetX - margin / 2), Coord(offsetY - margin / 2), Coord(spanX * scale + margin),
                    Coord(spanY * scale + margin));
    for (const Part &p : parts) {
        // Compared exactly, case included. Anything else, an empty verdict too, is drawn grey with
        // the class "other", and its text still shows in the tooltip.
        const bool ok = p.verdict == QLatin1String("OK"), ng = p.verdict == QLatin1String("NG");
        const QString css = ok ? QStringLiteral("ok") : ng ? QStringLiteral("ng") : QStringLiteral("other");
        const QString colour = ok ? QLatin1String(kOkColour) : ng ? QLatin1String(kNgColour) : QStringLiteral("#999");
        svg += QStringLiteral("<g class=\"part %1\" data-loc=\"%2\"><circle cx=\"%3\" cy=\"%4\" r=\"6\" fill=\"%5\"/>"
                              "<text x=\"%6\" y=\"%7\">%2</text><title>%2 %8</title></g>")
                   .arg(css, Html::Escape(p.loc), Coord(sx(p.x)), Coord(sy(p.y)), colour, Coord(sx(p.x) + 8),
                        Coord(sy(p.y) - 8), Html::Escape(p.verdict));
    }
    return svg + QStringLiteral("</svg>");
}

}  // namespace Svg
