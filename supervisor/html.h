#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// The one way a text reaches the pages: every text that is not the program's own markup goes
// through Escape (locations, workbook names, stations, operators, values, error messages).
namespace Html {

// & < > " ' as character references: safe in element content and in quoted attributes.
QString Escape(const QString &text);

// A number for a table: `digits` significant digits, or "—" for none.
QString Number(std::optional<double> value, int digits = 6);
// A capability index with three decimals, or "—".
QString Index(std::optional<double> value);
QString Percent(std::optional<double> fraction);
// Local time, "yyyy-MM-dd HH:mm:ss", or "—" for none.
QString Time(const QDateTime &time);
// A query value for a link: percent-encoded.
QString UrlValue(const QString &value);

// A whole page: the title (escaped here), the navigation, the body (markup already made of
// escaped parts) in <main id="main">, and the page's own live script.
QString Page(const QString &title, const QString &body);

}  // namespace Html

// Charts as inline SVG, drawn from the numbers alone.
namespace Svg {

struct Line {
    double y = 0;
    QString label;   // escaped when drawn
    QString css;     // a class of the page's style: "centre", "control", "limit"
};

// Points joined in order, with horizontal lines; marked points (out of their limits) in red.
QString PointChart(const QString &title, const std::vector<double> &ys, const std::vector<Line> &lines,
                   const std::vector<bool> &marked = {}, int width = 720, int height = 220);

// A chart of the boards in time order: each point in its station's colour (the NG colour when
// outside the row's limits), the lines drawn across with their class (lsl, usl, nominal, centre,
// ucl, lcl), the rule numbers a point breaks above it, dates along the x axis, a legend of the
// stations. fromZero: the y axis starts at 0 (a range cannot be below it).
struct Point {
    double y = 0;
    int station = 0;        // index into the stations
    bool ng = false;
    qint64 time = 0;        // UTC ms
    QString label;          // the board, escaped when drawn
    std::vector<int> rules; // the rules this point breaks
};
QString BoardChart(const QString &id, const QString &title, const std::vector<Point> &points, const std::vector<Line> &lines,
                   const QStringList &stations, bool fromZero, int width = 760, int height = 260);
// The colour of the i-th station, and the colour of an NG.
QString StationColour(int index);
inline constexpr const char *kNgColour = "#ff0000";

struct Bar {
    QString label;   // escaped when drawn
    double value = 0;
};
// Vertical bars over a number axis from `from` by `step` each, with vertical lines at limits.
QString Histogram(const QString &title, double from, double step, const std::vector<int> &counts,
                  const std::vector<Line> &verticals, int width = 720, int height = 220);
// Horizontal bars, largest first, labelled.
QString BarList(const QString &title, const std::vector<Bar> &bars, int width = 360);

// A board seen from above: each part at its X and Y (Y up, as on the station's map) in its
// verdict's colour, the board the rectangle around them. Same scale on both axes.
struct Part {
    QString loc;      // escaped when drawn
    double x = 0, y = 0;
    QString verdict;  // "OK", "NG", anything else: neither
};
QString BoardMap(const std::vector<Part> &parts, int width = 720, int height = 420);
inline constexpr const char *kOkColour = "#2ca02c";

}  // namespace Svg
