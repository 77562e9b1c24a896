/*
 * Renders the supervisor's data twice over: each view has a Body function that gives HTML for the
 * page's main part and a Json function that gives the same data for programs. The functions take
 * finished models and read nothing themselves; rows are written in the order they arrive. Texts
 * from the data pass through Escape on their way into HTML, while the JSON carries them raw. The
 * component views also work out control limits from the summary, and the HTML one passes them to
 * the charts.
 */
#include "supervisor/pages.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <cmath>

#include "supervisor/html.h"

namespace {
class SupervisorPage {
    Q_DECLARE_TR_FUNCTIONS(SupervisorPage)
};
using Html::Escape;

QString T(const char *text) { return SupervisorPage::tr(text); }

// JSON has no way to write NaN or infinity, so these become null like a missing number.
QJsonValue Json(std::optional<double> v)
{
    return v && std::isfinite(*v) ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}
// Keeps three states apart: true, false, and null for not known.
QJsonValue Json(std::optional<bool> v) { return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null); }
// Programs get UTC with milliseconds, whatever the server's time zone, such as
// 2024-03-01T08:15:30.250Z; the HTML pages show local time instead.
QJsonValue Json(const QDateTime &t)
{
    return t.isValid() ? QJsonValue(t.toUTC().toString(Qt::ISODateWithMs)) : QJsonValue(QJsonValue::Null);
}
// Only a null text becomes null; an empty one stays "". Callers that want null for an empty text
// must pass a null QString.
QJsonValue Json(const QString &s) { return s.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(s); }

// Puts both arguments in as they are: the content must already be escaped or be markup, and css
// must be class names chosen by this code.
QString Cell(const QString &escaped, const QString &css = QString())
{
    return css.isEmpty() ? QStringLiteral("<td>%1</td>").arg(escaped)
                         : QStringLiteral("<td class=\"%1\">%2</td>").arg(css, escaped);
}
QString Head(const QStringList &names)
{
    QString row = QStringLiteral("<thead><tr>");
    for (const QString &n : names)
        row += QStringLiteral("<th>%1</th>").arg(Escape(n));
    return row + QStringLiteral("</tr></thead>");
}

// How capable: below 1 poor, below 1.33 fair, else good.
QString Grade(std::optional<double> index)
{
    // Without an index there is no grade, and the cell keeps its other classes without a colour.
    if (!index)
        return QString();
    // The bounds belong to the better grade: 0.99 is bad, 1.0 is fair and 1.33 is good.
    return *index < 1.0 ? QStringLiteral("bad") : *index < 1.33 ? QStringLiteral("fair") : QStringLiteral("good");
}

// The value is encoded twice for two readers: percent-encoded for the URL, then escaped for the
// attribute around it. Both texts must go in by one arg call, because an encoded "&" is "%26",
// which a second call would take for a placeholder.
QString ComponentsLink(const QString &sha, const QString &text)
{
    return QStringLiteral("<a href=\"/components?workbook=%1\">%2</a>").arg(Escape(Html::UrlValue(sha)), Escape(text));
}
QString ComponentLink(const QString &sha, const QString &loc)
{
    // The "&amp;" between the parameters is the attribute's form of a plain "&". An "&" inside the
    // location does not end the parameter, since UrlValue has made it "%26".
    return QStringLiteral("<a href=\"/component?workbook=%1&amp;loc=%2\">%3</a>")
        .arg(Escape(Html::UrlValue(sha)), Escape(Html::UrlValue(loc)), Escape(loc));
}

// The part that the list of components and the single component share, so a key changed here
// changes in both. Figures that could not be worked out are null, but their keys are always there.
QJsonObject StatsJson(const ComponentStats &r)
{
    const Stats::Summary &s = r.summary;
    return QJsonObject{
        {QStringLiteral("loc"), r.loc},
        {QStringLiteral("sheet_row"), r.sheetRow},
        {QStringLiteral("unit"), Json(r.unit)},
        {QStringLiteral("std_value"), Json(r.stdValue)},
        {QStringLiteral("min_value"), Json(r.minValue)},
        {QStringLiteral("max_value"), Json(r.maxValue)},
        {QStringLiteral("boards"), r.boards},
        {QStringLiteral("n"), s.n},
        {QStringLiteral("mean"), Json(s.mean)},
        {QStringLiteral("sd"), Json(s.sd)},
        {QStringLiteral("min"), Json(s.min)},
        {QStringLiteral("max"), Json(s.max)},
        {QStringLiteral("cp"), Json(s.cp)},
        {QStringLiteral("cpk"), Json(s.cpk)},
        {QStringLiteral("ppk"), Json(s.ppk)},
        {QStringLiteral("ng"), r.ng},
        {QStringLiteral("ewma_alarm"), Json(s.ewmaAlarm)},
    };
}

QString FewBoardsNote(int boards)
{
    // An empty string lets callers append the result without a test.
    if (boards >= Stats::kFewBoards)
        return QString();
    return QStringLiteral("<p class=\"note\">%1</p>")
        .arg(Escape(SupervisorPage::tr("Only %1 boards: below %2 boards every figure is uncertain.")
                        .arg(boards)
                        .arg(Stats::kFewBoards)));
}
}

namespace Pages {

QString StationsTitle() { return T("Stations"); }

QString StationsBody(const std::vector<StationStatus> &stations)
{
    QString html = QStringLiteral("<h1>%1</h1>").arg(Escape(StationsTitle()));
    // The empty answer has an id of its own and no table, so the page holds either "empty" or
    // "stations".
    if (stations.empty())
        return html + QStringLiteral("<p id=\"empty\">%1</p>").arg(Escape(T("No station has sent a result yet.")));
    html += QStringLiteral("<table id=\"stations\">")
        + Head({T("Station"), T("Last result"), T("Workbook"), T("Board"), T("Measured"), T("NG"), T("Yield today"),
                T("Sending")})
        + QStringLiteral("<tbody>");
    for (const StationStatus &s : stations) {
        html += QStringLiteral("<tr data-station=\"%1\">").arg(Escape(s.station));
        html += Cell(QStringLiteral("<a href=\"/boards?station=%1\">%2</a>").arg(Escape(Html::UrlValue(s.station)), Escape(s.station)),
                     QStringLiteral("station"));
        html += Cell(Escape(Html::Time(s.lastResult)), QStringLiteral("time"));
        html += Cell(ComponentsLink(s.workbookSha256, s.workbookName), QStringLiteral("workbook"));
        html += Cell(Escape(s.board), QStringLiteral("board"));
        // Rows measured of rows known, such as 37/120.
        html += Cell(QStringLiteral("%1/%2").arg(s.measured).arg(s.total), QStringLiteral("num measured"));
        html += Cell(QString::number(s.ng), s.ng ? QStringLiteral("num ng bad") : QStringLiteral("num ng"));
        // The arg call belongs to the second literal alone, so the percent sign of the yield is
        // never read as a placeholder. With 19 of 20 boards the cell shows 95.0% (boards: 20);
        // without a board today it shows a dash and 0.
        html += Cell(Escape(Html::Percent(s.YieldToday())) + QStringLiteral(" <span class=\"quiet\">(%1)</span>")
                                                                  .arg(Escape(SupervisorPage::tr("boards: %1").arg(s.boardsToday))),
                     QStringLiteral("num yield"));
        // The 5 in this text repeats StationStatus::kActiveMinutes and is not taken from it, so
        // the two have to be changed together.
        html += Cell(s.active ? Escape(T("yes")) : Escape(T("no, quiet for 5 minutes")),
                     s.active ? QStringLiteral("active good") : QStringLiteral("active quiet"));
        html += QStringLiteral("</tr>");
    }
    return html + QStringLiteral("</tbody></table>");
}

// yield_today is the plain fraction, 0.95 where the page shows 95.0%, and null when the station
// has no board today.
QJsonObject StationsJson(const std::vector<StationStatus> &stations)
{
    QJsonArray list;
    for (const StationStatus &s : stations) {
        list.append(QJsonObject{
            {QStringLiteral("station"), s.station},
            {QStringLiteral("last_result"), Json(s.lastResult)},
            {QStringLiteral("workbook"), Json(s.workbookName)},
            {QStringLiteral("workbook_sha256"), Json(s.workbookSha256)},
            {QStringLiteral("board"), Json(s.board)},
            {QStringLiteral("measured"), s.measured},
            {QStringLiteral("total"), s.total},
            {QStringLiteral("ng"), s.ng},
            {QStringLiteral("yield_today"), Json(s.YieldToday())},
            {QStringLiteral("boards_today"), s.boardsToday},
            {QStringLiteral("active"), s.active},
        });
    }
    return QJsonObject{{QStringLiteral("stations"), list}};
}

QString BoardsTitle() { return T("Boards"); }

// station and since only fill the form again; the boards are shown as given and are not filtered
// here.
QString BoardsBody(const std::vector<BoardStatus> &boards, const QString &station, const QString &since)
{
    QString html = QStringLiteral("<h1>%1</h1>").arg(Escape(BoardsTitle()));
    // The form uses get, so the chosen filter becomes part of the address and survives a reload.
    // It is written before the test for an empty list, so that a filter that finds nothing can
    // still be changed.
    html += QStringLiteral("<form method=\"get\" action=\"/boards\"><label>%1 <input name=\"station\" value=\"%2\"></label> "
                           "<label>%3 <input name=\"since\" type=\"date\" value=\"%4\"></label> <button>%5</button></form>")
                .arg(Escape(T("Station")), Escape(station), Escape(T("Since")), Escape(since), Escape(T("Show")));
    if (boards.empty())
        return html + QStringLiteral("<p id=\"empty\">%1</p>").arg(Escape(T("No boards.")));
    html += QStringLiteral("<table id=\"boards\">")
        + Head({T("Board"), T("Attempt"), T("Station"), T("Workbook"), T("Operator"), T("Start"), T("End"),
                T("Components"), T("NG"), T("Sign-off")})
        + QStringLiteral("<tbody>");
    for (const BoardStatus &b : boards) {
        // signedBy alone decides whether there is a sign-off; a decision or comment without it is
        // not shown. The parts are joined raw, as "decision by name: comment", and escaped once
        // when the cell is written.
        const QString signOff = b.signedBy.isEmpty()
            ? QString()
            : SupervisorPage::tr("%1 by %2").arg(b.decision, b.signedBy)
                + (b.comment.isEmpty() ? QString() : QStringLiteral(": ") + b.comment);
        html += QStringLiteral("<tr>");
        // A board without a serial is shown by the first 8 characters of its session, which is for
        // reading only; the JSON gives the whole session.
        html += Cell(Escape(b.serial.isEmpty() ? b.session.left(8) : b.serial), QStringLiteral("board"));
        html += Cell(b.attempt ? QString::number(*b.attempt) : QStringLiteral("—"), QStringLiteral("num"));
        html += Cell(Escape(b.station), QStringLiteral("station"));
        html += Cell(ComponentsLink(b.workbookSha256, b.workbookName), QStringLiteral("workbook"));
        html += Cell(Escape(b.operatorName.isEmpty() ? QStringLiteral("—") : b.operatorName));
        html += Cell(Escape(Html::Time(b.start)));
        html += Cell(Escape(Html::Time(b.end)));
        html += Cell(QString::number(b.components), QStringLiteral("num"));
        html += Cell(QString::number(b.ng), b.ng ? QStringLiteral("num bad") : QStringLiteral("num"));
        html += Cell(Escape(signOff.isEmpty() ? QStringLiteral("—") : signOff));
        html += QStringLiteral("</tr>");
    }
    return html + QStringLiteral("</tbody></table>");
}

QJsonObject BoardsJson(const std::vector<BoardStatus> &boards)
{
    QJsonArray list;
    for (const BoardStatus &b : boards) {
        // The model uses empty texts for "not given". The null QString in these choices makes Json
        // write null for them instead of "".
        list.append(QJsonObject{
            {QStringLiteral("serial"), Json(b.serial.isEmpty() ? QString() : b.serial)},
            {QStringLiteral("attempt"), b.attempt ? QJsonValue(*b.attempt) : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("session"), b.session},
            {QStringLiteral("station"), b.station},
            {QStringLiteral("workbook"), b.workbookName},
            {QStringLiteral("workbook_sha256"), b.workbookSha256},
            {QStringLiteral("operator"), Json(b.operatorName.isEmpty() ? QString() : b.operatorName)},
            {QStringLiteral("start"), Json(b.start)},
            {QStringLiteral("end"), Json(b.end)},
            {QStringLiteral("components"), b.components},
            {QStringLiteral("ng"), b.ng},
            {QStringLiteral("signed_by"), Json(b.signedBy.isEmpty() ? QString() : b.signedBy)},
            {QStringLiteral("decision"), Json(b.decision.isEmpty() ? QString() : b.decision)},
            {QStringLiteral("comment"), Json(b.comment.isEmpty() ? QString() : b.comment)},
        });
    }
    return QJsonObject{{QStringLiteral("boards"), list}};
}

// A workbook without a name is called by its hash, so the title is not left open.
QString ComponentsTitle(const Workbook &workbook)
{
    return SupervisorPage::tr("Components of %1").arg(workbook.name.isEmpty() ? workbook.sha256 : workbook.name);
}

QString ComponentsBody(const Workbook &workbook, const std::vector<ComponentStats> &rows)
{
    // The title is escaped here as a whole, name included, because ComponentsTitle returns plain
    // text.
    QString html = QStringLiteral("<h1>%1</h1><p class=\"quiet\">SHA-256 %2 · %3</p>")
                       .arg(Escape(ComponentsTitle(workbook)), Escape(workbook.sha256),
                            Escape(SupervisorPage::tr("boards: %1, each board's last result").arg(workbook.boards)));
    if (rows.empty())
        return html + QStringLiteral("<p id=\"empty\">%1</p>").arg(Escape(T("No results for this workbook.")));
    // Judged by the workbook's number of boards; a single row may have fewer. The page of one
    // component uses the row's own number.
    html += FewBoardsNote(workbook.boards);
    // This outer div lays the table and the NG chart side by side. It stays open until the chart
    // has been added.
    html += QStringLiteral("<div class=\"row\"><table id=\"components\">")
        + Head({T("Location"), T("Unit"), T("Std"), T("Min"), T("Max"), QStringLiteral("n"), T("Mean"), T("SD"),
                T("Lowest"), T("Highest"), QStringLiteral("Cp"), QStringLiteral("Cpk"), QStringLiteral("Ppk"), T("NG"),
                QStringLiteral("EWMA")})
        + QStringLiteral("<tbody>");
    for (const ComponentStats &r : rows) {
        const Stats::Summary &s = r.summary;
        html += QStringLiteral("<tr data-loc=\"%1\">").arg(Escape(r.loc));
        html += Cell(ComponentLink(workbook.sha256, r.loc), QStringLiteral("loc"));
        html += Cell(Escape(r.unit));
        html += Cell(Escape(r.stdValue));
        html += Cell(Escape(r.minValue));
        html += Cell(Escape(r.maxValue));
        html += Cell(QString::number(s.n), QStringLiteral("num n"));
        html += Cell(Html::Number(s.mean), QStringLiteral("num mean"));
        html += Cell(Html::Number(s.sd, 4), QStringLiteral("num sd"));
        html += Cell(Html::Number(s.min), QStringLiteral("num min"));
        html += Cell(Html::Number(s.max), QStringLiteral("num max"));
        // The grade is added to the fixed classes, so a Cp of 1.2 gives "num cp fair". Cp, Cpk and
        // Ppk are graded each by its own value and may differ in colour within a row.
        html += Cell(Html::Index(s.cp), QStringLiteral("num cp ") + Grade(s.cp));
        html += Cell(Html::Index(s.cpk), QStringLiteral("num cpk ") + Grade(s.cpk));
        html += Cell(Html::Index(s.ppk), QStringLiteral("num ppk ") + Grade(s.ppk));
        html += Cell(QString::number(r.ng), r.ng ? QStringLiteral("num ng bad") : QStringLiteral("num ng"));
        // Three states: a dash when there is no EWMA verdict, else drift or steady. The test for a
        // value has to come before the dereference, in the text and in the class alike.
        html += Cell(!s.ewmaAlarm ? QStringLiteral("—") : *s.ewmaAlarm ? Escape(T("drift")) : Escape(T("steady")),
                     s.ewmaAlarm && *s.ewmaAlarm ? QStringLiteral("ewma bad") : QStringLiteral("ewma"));
        html += QStringLiteral("</tr>");
    }
    html += QStringLiteral("</tbody></table>");
    std::vector<Svg::Bar> bars;
    // NgPareto gives at most 20 rows by its default limit, most NG first, and BarList keeps that
    // order. The pointers lead into rows, which lives until the page is built.
    for (const ComponentStats *r : NgPareto(rows))
        bars.push_back({r->loc, static_cast<double>(r->ng)});
    // The second closing div ends the row opened before the table; it is written whether or not
    // there are bars.
    html += QStringLiteral("<div id=\"pareto\">")
        + (bars.empty() ? QStringLiteral("<p>%1</p>").arg(Escape(T("No NG.")))
                        : Svg::BarList(T("NG by location"), bars))
        + QStringLiteral("</div></div>");
    return html;
}

QJsonObject ComponentsJson(const Workbook &workbook, const std::vector<ComponentStats> &rows)
{
    QJsonArray list;
    for (const ComponentStats &r : rows)
        list.append(StatsJson(r));
    QJsonArray pareto;
    // The same selection as the page's chart, with the same limit, while the list of locations
    // above is complete.
    for (const ComponentStats *r : NgPareto(rows))
        pareto.append(QJsonObject{{QStringLiteral("loc"), r->loc}, {QStringLiteral("sheet_row"), r->sheetRow},
                                  {QStringLiteral("ng"), r->ng}});
    return QJsonObject{{QStringLiteral("workbook_sha256"), workbook.sha256},
                       {QStringLiteral("workbook"), Json(workbook.name)},
                       {QStringLiteral("boards"), workbook.boards},
                       {QStringLiteral("locations"), list},
                       {QStringLiteral("pareto"), pareto}};
}

QString ComponentTitle(const Workbook &workbook, const QString &loc)
{
    // Both texts go in by one call, so a percent sign in a location is not read as a placeholder.
    // The result is plain text: whoever puts it into HTML must escape it.
    return SupervisorPage::tr("%1 on %2").arg(loc, workbook.name.isEmpty() ? workbook.sha256 : workbook.name);
}

// row may be null, for a location without results; the heading and the link back are still
// written, then a message takes the place of the figures.
QString ComponentBody(const Workbook &workbook, const QString &loc, const ComponentStats *row)
{
    QString html = QStringLiteral("<h1>%1</h1><p><a href=\"/components?workbook=%2\">%3</a></p>")
                       .arg(Escape(ComponentTitle(workbook, loc)), Escape(Html::UrlValue(workbook.sha256)),
                            Escape(T("All components of this workbook")));
    if (!row)
        return html + QStringLiteral("<p id=\"empty\">%1</p>").arg(Escape(T("No results for this location.")));
    const Stats::Summary &s = row->summary;
    // All ten texts go in by one call, which lets "%10" be read as the tenth place and not as "%1"
    // with a zero. The filled sentence is escaped as a whole, so the cell texts must not be
    // escaped beforehand.
    html += QStringLiteral("<p>%1</p>")
                .arg(Escape(SupervisorPage::tr("Std %1, min %2, max %3 %4; n %5, mean %6, SD %7; Cp %8, Cpk %9, Ppk %10")
                                .arg(row->stdValue, row->minValue, row->maxValue, row->unit, QString::number(s.n),
                                     Html::Number(s.mean), Html::Number(s.sd, 4), Html::Index(s.cp),
                                     Html::Index(s.cpk), Html::Index(s.ppk))));
    html += FewBoardsNote(row->boards);
    // The numbers keep the time order of the row's values, on which the moving ranges depend, as
    // they compare neighbours.
    const std::vector<double> xs = NumbersOf(*row);
    // These lines come from the row's min and max cells and are drawn in the histogram only. The
    // individuals chart shows control limits instead, which come from the measured numbers, so the
    // two kinds are not mixed in one picture.
    std::vector<Svg::Line> limitLines;
    if (row->limits.lower)
        limitLines.push_back({*row->limits.lower, SupervisorPage::tr("min %1").arg(Html::Number(*row->limits.lower)), QStringLiteral("limit")});
    if (row->limits.upper)
        limitLines.push_back({*row->limits.upper, SupervisorPage::tr("max %1").arg(Html::Number(*row->limits.upper)), QStringLiteral("limit")});
    html += QStringLiteral("<div id=\"charts\">");
    // mrBar stands for "there is enough to draw". The mean is read below without a test of its
    // own, so a summary that holds mrBar must hold the mean as well.
    if (s.mrBar) {
        const Stats::ControlLimits i = Stats::IndividualsLimits(*s.mean, *s.mrBar);
        std::vector<Svg::Line> lines = {{i.centre, SupervisorPage::tr("mean %1").arg(Html::Number(i.centre, 5)), QStringLiteral("centre")},
                                        {i.lower, SupervisorPage::tr("LCL %1").arg(Html::Number(i.lower, 5)), QStringLiteral("control")},
                                        {i.upper, SupervisorPage::tr("UCL %1").arg(Html::Number(i.upper, 5)), QStringLiteral("control")}};
        // One mark for each number in the same order, as PointChart pairs them by index. A number
        // exactly on a limit is not marked.
        std::vector<bool> out;
        for (double x : xs)
            out.push_back(x < i.lower || x > i.upper);
        html += QStringLiteral("<div id=\"individuals\">")
            + Svg::PointChart(T("Individuals"), xs, lines, out) + QStringLiteral("</div>");
        const Stats::ControlLimits m = Stats::MovingRangeLimits(*s.mrBar);
        const std::vector<double> mr = Stats::MovingRanges(xs);
        std::vector<bool> mrOut;
        // Only the upper limit counts here, and only the centre and that limit are drawn: a small
        // range between neighbours is no sign of trouble.
        for (double r : mr)
            mrOut.push_back(r > m.upper);
        html += QStringLiteral("<div id=\"movingrange\">")
            + Svg::PointChart(T("Moving range"), mr,
                              {{m.centre, SupervisorPage::tr("MR %1").arg(Html::Number(m.centre, 4)), QStringLiteral("centre")},
                               {m.upper, SupervisorPage::tr("UCL %1").arg(Html::Number(m.upper, 4)), QStringLiteral("control")}},
                              mrOut)
            + QStringLiteral("</div>");
    } else {
        html += QStringLiteral("<p>%1</p>").arg(Escape(T("Charts need the numbers of two boards at least.")));
    }
    // Needs one number only, unlike the charts above, so a row with a single number shows the
    // message and a histogram. With no number at all there is nothing to divide into bars.
    if (!xs.empty()) {
        const Stats::Histogram h = Stats::MakeHistogram(xs, row->limits);
        html += QStringLiteral("<div id=\"histogram\">") + Svg::Histogram(T("Histogram"), h.from, h.width, h.counts, limitLines)
            + QStringLiteral("</div>");
    }
    // Closes the charts block in every case, even when it holds just the message.
    html += QStringLiteral("</div>");
    html += QStringLiteral("<table id=\"values\">")
        + Head({T("Board"), T("Station"), T("Time"), T("Source"), T("Value"), T("Verdict")}) + QStringLiteral("<tbody>");
    // Goes through all the results, not through xs: one without a number, such as a row judged by
    // text, has its line here with a dash as the value. The table can therefore be longer than the
    // chart has points.
    for (const ComponentValue *v : row->values) {
        // measuredAt counts milliseconds in UTC; it is made a UTC time first, and Html::Time then
        // turns it into local time. The value is shown with up to 10 digits, more than the figures
        // above, so that it stays close to what was stored.
        html += QStringLiteral("<tr>") + Cell(Escape(v->board), QStringLiteral("board")) + Cell(Escape(v->station))
            + Cell(Escape(Html::Time(QDateTime::fromMSecsSinceEpoch(v->measuredAt, Qt::UTC)))) + Cell(Escape(v->source.isEmpty() ? QStringLiteral("—") : v->source))
            + Cell(Html::Number(v->value, 10), QStringLiteral("num value"))
            + Cell(Escape(v->verdict), v->verdict == QLatin1String("NG") ? QStringLiteral("bad") : QString())
            + QStringLiteral("</tr>");
    }
    return html + QStringLiteral("</tbody></table>");
}

// Takes a reference where ComponentBody takes a pointer, so the caller has to deal with a location
// without results before the call.
QJsonObject ComponentJson(const Workbook &workbook, const ComponentStats &row)
{
    QJsonObject o = StatsJson(row);
    o.insert(QStringLiteral("workbook_sha256"), workbook.sha256);
    o.insert(QStringLiteral("workbook"), Json(workbook.name));
    const Stats::Summary &s = row.summary;
    o.insert(QStringLiteral("mr_bar"), Json(s.mrBar));
    // Without mrBar the keys individuals and moving_range are left out, whereas mr_bar itself is
    // present as null. Readers can test mr_bar before they look for the limits.
    if (s.mrBar) {
        const Stats::ControlLimits i = Stats::IndividualsLimits(*s.mean, *s.mrBar);
        const Stats::ControlLimits m = Stats::MovingRangeLimits(*s.mrBar);
        o.insert(QStringLiteral("individuals"), QJsonObject{{QStringLiteral("centre"), i.centre},
                                                            {QStringLiteral("lower"), i.lower},
                                                            {QStringLiteral("upper"), i.upper}});
        // No lower limit is given for the moving range, in line with the page, which does not draw
        // one.
        o.insert(QStringLiteral("moving_range"), QJsonObject{{QStringLiteral("centre"), m.centre},
                                                             {QStringLiteral("upper"), m.upper}});
    }
    QJsonArray values;
    // The values come in time order and include those without a number, whose value is null. The
    // times are UTC, unlike those in the page's table.
    for (const ComponentValue *v : row.values)
        values.append(QJsonObject{{QStringLiteral("board"), v->board},
                                  {QStringLiteral("station"), v->station},
                                  {QStringLiteral("measured_at"), Json(QDateTime::fromMSecsSinceEpoch(v->measuredAt, Qt::UTC))},
                                  {QStringLiteral("source"), Json(v->source.isEmpty() ? QString() : v->source)},
                                  {QStringLiteral("value"), Json(v->value)},
                                  {QStringLiteral("verdict"), v->verdict}});
    o.insert(QStringLiteral("values"), values);
    return o;
}

// The message may quote any text, so it is escaped here and must be passed in plain.
QString ProblemBody(const QString &message)
{
    return QStringLiteral("<p class=\"error\" id=\"problem\">%1</p>").arg(Escape(message));
}

}  // namespace Pages
