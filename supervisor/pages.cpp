/*
 * Turns the supervisor's model into what a browser or program receives: a page's title and HTML
 * body, and the same data as JSON or CSV. Nothing is fetched or kept here; callers pass in rows
 * already read and analysed and get new strings or objects back. Texts stay raw until they enter
 * markup, and are escaped there; values in addresses are percent-encoded first and escaped after.
 * Html formats numbers and times, Svg draws the charts, and Stats supplies the limits, rules and
 * gage analysis. The row's analysis and the page have to use the same rule set, since alarms carry
 * bare rule numbers.
 */
#include "supervisor/pages.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <algorithm>
#include <cmath>

#include "supervisor/html.h"

namespace {
// Exists for its translation context alone: tr() looks texts up under this class name, so renaming
// it detaches the translations filed under it.
class SupervisorPage {
    Q_DECLARE_TR_FUNCTIONS(SupervisorPage)
};
using Html::Escape;

// Looks the text up at the time of the call. The result is plain text, so it still needs Escape
// before it goes into markup written here, or Head, which escapes for its callers.
QString T(const char *text) { return SupervisorPage::tr(text); }

// The overloads give the JSON forms one rule for absent values: null, so that a reader can tell
// nothing measured from a measured 0. An optional int has no overload of its own; it converts
// equally well to the double and the bool one, which makes the call ambiguous, so callers write
// that choice out.
QJsonValue Json(std::optional<double> v)
{
    // JSON cannot write NaN or infinity, so a figure that is not finite goes out as null like a
    // missing one.
    return v && std::isfinite(*v) ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}
QJsonValue Json(std::optional<bool> v) { return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null); }
QJsonValue Json(const QDateTime &t)
{
    // Moments leave in UTC with milliseconds and a final Z, so the reader needs no knowledge of
    // the server's time zone.
    return t.isValid() ? QJsonValue(t.toUTC().toString(Qt::ISODateWithMs)) : QJsonValue(QJsonValue::Null);
}
// Null and empty differ here: an empty but non-null text goes out as "". Callers that want null
// for both pass a default QString() in place of the empty text.
QJsonValue Json(const QString &s) { return s.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(s); }

// The first argument goes in as it stands, because cells also hold links and spans; the caller has
// to escape the texts inside it. css is not escaped either and must be plain class names.
QString Cell(const QString &escaped, const QString &css = QString())
{
    return css.isEmpty() ? QStringLiteral("<td>%1</td>").arg(escaped)
                         : QStringLiteral("<td class=\"%1\">%2</td>").arg(css, escaped);
}
// Names come in unescaped, unlike the content of Cell. Their order has to match the cells of the
// rows that follow, which no compiler checks.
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
    // A row without the index gets no colour class rather than a poor grade.
    if (!index)
        return QString();
    // A bound belongs to the better grade: 0.99 is bad, exactly 1.0 is fair and exactly 1.33 is
    // good.
    return *index < 1.0 ? QStringLiteral("bad") : *index < 1.33 ? QStringLiteral("fair") : QStringLiteral("good");
}

QString ComponentsLink(const QString &sha, const QString &text)
{
    // Both values go into one arg call. Percent codes such as %20 look like place markers, and a
    // chain of arg calls would scan the first value again while filling in the second.
    return QStringLiteral("<a href=\"/components?workbook=%1\">%2</a>").arg(Escape(Html::UrlValue(sha)), Escape(text));
}
QString ComponentLink(const QString &sha, const QString &loc, Stats::RuleSet rules = Stats::RuleSet::WesternElectric)
{
    // &amp; is how an attribute holds the separator; the browser asks for a plain &. The rule set
    // travels in the link, so a component opens with the rules of the page it was clicked on.
    // Callers that leave it out, such as the board's page, lead to the Western Electric view.
    return QStringLiteral("<a href=\"/component?workbook=%1&amp;loc=%2&amp;rules=%3\">%4</a>")
        .arg(Escape(Html::UrlValue(sha)), Escape(Html::UrlValue(loc)), Stats::RuleSetName(rules), Escape(loc));
}

// Shared by the list of components and by the single component, so a key added or renamed here
// changes both answers. boards is the row's count of boards with a result, while n is the
// summary's own count; the two need not be equal.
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
        {QStringLiteral("cp_low"), Json(s.cpLow)},
        {QStringLiteral("cp_high"), Json(s.cpHigh)},
        {QStringLiteral("cpk_low"), Json(s.cpkLow)},
        {QStringLiteral("too_few"), s.tooFew},
        {QStringLiteral("alarms"), r.alarms},
        {QStringLiteral("ng"), r.ng},
        {QStringLiteral("ewma_alarm"), Json(s.ewmaAlarm)},
    };
}

QString FewBoardsNote(int boards)
{
    // Empty from kFewBoards boards up, so callers can append the result without a check of their
    // own.
    if (boards >= Stats::kFewBoards)
        return QString();
    return QStringLiteral("<p class=\"note\">%1</p>")
        .arg(Escape(SupervisorPage::tr("Only %1 boards: below %2 boards every figure is uncertain.")
                        .arg(boards)
                        .arg(Stats::kFewBoards)));
}

QString CpIntervalText(const Stats::Summary &s)
{
    // Both ends are needed; with one missing the text is empty and CapabilityCell leaves its span
    // out. Ends of 1.104 and 1.562 read 1.10–1.56.
    if (!s.cpLow || !s.cpHigh)
        return QString();
    return SupervisorPage::tr("95 % %1–%2").arg(QString::number(*s.cpLow, 'f', 2), QString::number(*s.cpHigh, 'f', 2));
}
QString CpkBoundText(const Stats::Summary &s)
{
    // One-sided, unlike the interval of Cp: it says how low the index may be and gives no upper
    // end.
    if (!s.cpkLow)
        return QString();
    return SupervisorPage::tr("95 % ≥ %1").arg(QString::number(*s.cpkLow, 'f', 2));
}
// The figure, what it is sure of beside it, and "too few" below kFewBoards values.
QString CapabilityCell(std::optional<double> figure, const QString &confidence, bool tooFew)
{
    // The result is HTML with its texts escaped, so it goes into Cell as it is.
    QString html = QStringLiteral("<span class=\"figure\">%1</span>").arg(Html::Index(figure));
    // Without a figure there is nothing for a confidence or a mark of too few to qualify, so both
    // are left out.
    if (!figure)
        return html;
    if (!confidence.isEmpty())
        html += QStringLiteral("<span class=\"ci\">%1</span>").arg(Escape(confidence));
    if (tooFew)
        html += QStringLiteral("<span class=\"few\">%1</span>").arg(Escape(T("too few")));
    return html;
}

QString RulesSelect(Stats::RuleSet rules)
{
    // The values we and nelson are what comes back in the query, whatever language the label is
    // in. The selected mark shows the set the page was made with, so sending the form again
    // unchanged gives the same page.
    return QStringLiteral("<label>%1 <select name=\"rules\"><option value=\"we\"%2>Western Electric</option>"
                          "<option value=\"nelson\"%3>Nelson</option></select></label>")
        .arg(Escape(T("Rules")), rules == Stats::RuleSet::WesternElectric ? QStringLiteral(" selected") : QString(),
             rules == Stats::RuleSet::Nelson ? QStringLiteral(" selected") : QString());
}
QString RulesForm(const QString &action, const std::vector<std::pair<QString, QString>> &hidden, Stats::RuleSet rules)
{
    // A browser builds a GET form's query from its fields and drops any query in the action
    // address. Whatever the page needs besides the rules, such as the workbook's hash, therefore
    // has to come along as a hidden field.
    QString inputs;
    for (const auto &[name, value] : hidden)
        inputs += QStringLiteral("<input type=\"hidden\" name=\"%1\" value=\"%2\">").arg(Escape(name), Escape(value));
    return QStringLiteral("<form class=\"filter\" id=\"rules-form\" method=\"get\" action=\"%1\">%2%3 <button>%4</button></form>")
        .arg(Escape(action), inputs, RulesSelect(rules), Escape(T("Show")));
}
// The same page as CSV: the address with format=csv, made in the browser's own address.
QString CsvLink()
{
    return QStringLiteral("<p class=\"csv\"><a class=\"csv\" href=\"?format=csv\" data-csv=\"1\">%1</a></p>").arg(Escape(T("CSV")));
}

QString GageVerdictText(Stats::GageVerdict v)
{
    // There is no default case, so a compiler that checks switches over enums can point out a
    // verdict added later without a text. The return after it covers values outside the enum.
    switch (v) {
    case Stats::GageVerdict::Acceptable: return T("acceptable (under 10 %)");
    case Stats::GageVerdict::Conditional: return T("may be acceptable (10 to 30 %)");
    case Stats::GageVerdict::Unacceptable: return T("not acceptable (over 30 %)");
    }
    return QString();
}

QJsonObject StudyJson(const GageStudy &g)
{
    // The workbook, location, unit and limits may be absent and go through Json() to become null;
    // the counts are plain numbers. The object serves both the list of studies and the single
    // study, which adds its analysis to it.
    return QJsonObject{{QStringLiteral("study"), g.uuid},           {QStringLiteral("name"), g.name},
                       {QStringLiteral("station"), g.station},      {QStringLiteral("workbook_sha256"), Json(g.workbookSha256)},
                       {QStringLiteral("loc"), Json(g.loc)},        {QStringLiteral("unit"), Json(g.unit)},
                       {QStringLiteral("lsl"), Json(g.lsl)},        {QStringLiteral("usl"), Json(g.usl)},
                       {QStringLiteral("parts"), g.parts},          {QStringLiteral("operators"), g.operators},
                       {QStringLiteral("trials"), g.trials},        {QStringLiteral("started"), Json(g.started)},
                       {QStringLiteral("values"), g.values}};
}

QString CsvNumber(std::optional<double> v)
{
    // Fifteen significant digits hide the noise of binary fractions: 0.1 + 0.2 comes out as 0.3.
    // QString::number writes a dot as the decimal point in every locale. An absent figure leaves
    // the field empty, so it cannot be read as 0.
    return v && std::isfinite(*v) ? QString::number(*v, 'g', 15) : QString();
}

// Puts the head and the rows through the same field rule and ends lines with CRLF. Cells come in
// raw, without HTML escaping. Rows are not compared with the head, so a column added by a caller
// has to be added to both, in the same place.
QByteArray Csv(const QStringList &head, const std::vector<QStringList> &rows)
{
    auto field = [](QString text) {
        // A text a spreadsheet would run as a formula is written as text. A number stays one.
        bool number = false;
        // Numbers are told apart first, since a minus sign starts both -12.5, which stays as it
        // is, and -R5, which becomes '-R5. The test for an empty text has to come before text[0]
        // is read.
        text.toDouble(&number);
        if (!number && !text.isEmpty()
            && (text[0] == QLatin1Char('=') || text[0] == QLatin1Char('+') || text[0] == QLatin1Char('-')
                || text[0] == QLatin1Char('@') || text[0] == QLatin1Char('\t') || text[0] == QLatin1Char('\r')))
            text.prepend(QLatin1Char('\''));
        // Quoting comes after the apostrophe, so that the test above sees the text's own first
        // character and the apostrophe ends up inside the quotes. The field =A1,"x" becomes
        // "'=A1,""x"""; without doubling its quotes, the field would end early and shift the
        // columns after it.
        if (text.contains(QLatin1Char('"')) || text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('\n'))
            || text.contains(QLatin1Char('\r')))
            text = QLatin1Char('"') + QString(text).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
        return text;
    };
    QString out;
    auto line = [&](const QStringList &cells) {
        QStringList f;
        for (const QString &c : cells)
            f << field(c);
        out += f.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    };
    line(head);
    for (const QStringList &r : rows)
        line(r);
    // The three bytes are the UTF-8 byte order mark. Without it many spreadsheets read the file in
    // a local code page and spoil the letters outside ASCII.
    return QByteArray("\xEF\xBB\xBF") + out.toUtf8();
}

QString ShortSha(const QString &sha)
{
    // The first twelve characters are shown for comparing by eye; the whole hash stays reachable
    // in the title attribute.
    return QStringLiteral("<span class=\"sha\" title=\"SHA-256 %1\">%2…</span>").arg(Escape(sha), Escape(sha.left(12)));
}
// The picture itself, small, opening whole; without the folder its hash alone; else why not.
QString PictureCell(const BoardStatus &b, const ComponentValue &v)
{
    // A result without a picture gives an empty cell, which still keeps the row's columns in line
    // with the head.
    if (v.imageName.isEmpty())
        return QString();
    switch (v.picture) {
    case PictureState::Found: {
        // PictureUrl gives a raw address with plain &, so it is escaped before it enters the two
        // attributes. Link and image use the same address: the small picture is the whole file,
        // and lazy loading lets the browser put off those that are out of view.
        const QString url = Escape(Pages::PictureUrl(b, v));
        return QStringLiteral("<a class=\"picture\" href=\"%1\"><img class=\"thumb\" src=\"%1\" alt=\"%2\" "
                              "loading=\"lazy\"></a>")
            .arg(url, Escape(SupervisorPage::tr("Picture of %1").arg(v.loc)));
    }
    case PictureState::NotLooked:
        // No folder was searched, so the cell offers no link and shows what the server recorded:
        // the hash, or the file name when there is no hash.
        return v.imageSha256.isEmpty() ? Escape(v.imageName) : ShortSha(v.imageSha256);
    case PictureState::Changed:
    case PictureState::Missing:
    case PictureState::Refused:
        break;
    }
    // Reached for Changed, Missing and Refused, since Found and NotLooked have returned above.
    // Changed alone also gets the class bad: there a file exists, but it is not the one the
    // verdict was given on.
    return QStringLiteral("<span class=\"picture-problem %1\">%2</span>")
        .arg(v.picture == PictureState::Changed ? QStringLiteral("changed bad")
                 : v.picture == PictureState::Missing ? QStringLiteral("missing")
                                                      : QStringLiteral("refused"),
             Escape(Pages::PictureText(v.picture)));
}
}

namespace Pages {

QString StationsTitle() { return T("Stations"); }

QString StationsBody(const std::vector<StationStatus> &stations)
{
    QString html = QStringLiteral("<h1>%1</h1>").arg(Escape(StationsTitle()));
    // An empty list ends the page here, without a table and without a CSV link.
    if (stations.empty())
        return html + QStringLiteral("<p id=\"empty\">%1</p>").arg(Escape(T("No station has sent a result yet.")));
    html += QStringLiteral("<table id=\"stations\">")
        + Head({T("Station"), T("Last result"), T("Workbook"), T("Board"), T("Measured"), T("NG"), T("Yield today"),
                T("Sending")})
        + QStringLiteral("<tbody>");
    for (const StationStatus &s : stations) {
        html += QStringLiteral("<tr data-station=\"%1\">").arg(Escape(s.station));
        // The station's name leads to the boards page filtered to this station. The name is
        // encoded for the address but only escaped for display, hence the two forms of it.
        html += Cell(QStringLiteral("<a href=\"/boards?station=%1\">%2</a>").arg(Escape(Html::UrlValue(s.station)), Escape(s.station)),
                     QStringLiteral("station"));
        html += Cell(Escape(Html::Time(s.lastResult)), QStringLiteral("time"));
        html += Cell(ComponentsLink(s.workbookSha256, s.workbookName), QStringLiteral("workbook"));
        html += Cell(Escape(s.board), QStringLiteral("board"));
        // Progress on the latest board: 40/52 means 40 rows have a result out of the 52 rows of
        // the workbook the server knows of.
        html += Cell(QStringLiteral("%1/%2").arg(s.measured).arg(s.total), QStringLiteral("num measured"));
        html += Cell(QString::number(s.ng), s.ng ? QStringLiteral("num ng bad") : QStringLiteral("num ng"));
        // The yield leaves out incomplete and abandoned boards, so the count beside it can be
        // larger than the number the yield rests on. With 9 passed, 1 failed and 2 abandoned, the
        // yield is 9 of 10 beside a count of 12.
        html += Cell(Escape(Html::Percent(s.YieldToday())) + QStringLiteral(" <span class=\"quiet\">(%1)</span>")
                                                                  .arg(Escape(SupervisorPage::tr("boards: %1").arg(s.boardsToday))),
                     QStringLiteral("num yield"));
        // The 5 is written into the translated text, so it has to change together with
        // StationStatus::kActiveMinutes.
        html += Cell(s.active ? Escape(T("yes")) : Escape(T("no, quiet for 5 minutes")),
                     s.active ? QStringLiteral("active good") : QStringLiteral("active quiet"));
        html += QStringLiteral("</tr>");
    }
    return html + QStringLiteral("</tbody></table>") + CsvLink();
}

QJsonObject StationsJson(const std::vector<StationStatus> &stations)
{
    QJsonArray list;
    for (const StationStatus &s : stations) {
        // The yield goes out as a number, not as the page's percent text, and as null while no
        // board of today has passed or failed.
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

QString BoardUrl(const BoardStatus &b)
{
    // A board is addressed by station and serial when it has a serial, else by its session. Serial
    // A7, attempt 2, at station S1 gives /board?station=S1&serial=A7&attempt=2; without an attempt
    // that parameter is left out. The & is plain, as JSON needs it, so HTML callers escape the
    // result.
    if (!b.serial.isEmpty())
        return QStringLiteral("/board?station=%1&serial=%2%3")
            .arg(Html::UrlValue(b.station), Html::UrlValue(b.serial),
                 b.attempt ? QStringLiteral("&attempt=%1").arg(*b.attempt) : QString());
    return QStringLiteral("/board?session=%1").arg(Html::UrlValue(b.session));
}

QString BoardsBody(const std::vector<BoardStatus> &boards, const QString &station, const QString &since)
{
    // A shorter call for the two commonest texts of the filter; the remaining fields keep the
    // defaults of BoardsForm, and the overload below makes the page.
    BoardsForm form;
    form.station = station;
    form.since = since;
    return BoardsBody(boards, form);
}

QString BoardsBody(const std::vector<BoardStatus> &boards, const BoardsForm &form)
{
    QString html = QStringLiteral("<h1>%1</h1>").arg(Escape(BoardsTitle()));
    // The first option sends an empty text, which filters nothing, however its label is
    // translated. The others have no value attribute, so the browser sends the text they show; it
    // has to stay untranslated because it is the very word a board's result is compared with.
    QString results = QStringLiteral("<option value=\"\">%1</option>").arg(Escape(T("any")));
    for (const char *r : {"pass", "fail", "incomplete", "abandoned"})
        results += QStringLiteral("<option%1>%2</option>")
                       .arg(form.result == QLatin1String(r) ? QStringLiteral(" selected") : QString(), QLatin1String(r));
    // The form comes before the check for an empty list, so a filter that matches nothing can
    // still be seen and changed. Its twelve texts go into one arg call, so a typed filter that
    // holds something like %5 is not taken for a place marker. The lot field appears when
    // form.lots is set, and its absence leaves the other fields as they are.
    html += QStringLiteral("<form class=\"filter\" id=\"filter\" method=\"get\" action=\"/boards\">"
                           "<label>%1 <input name=\"station\" value=\"%2\"></label>"
                           "<label>%3 <input name=\"operator\" value=\"%4\"></label>%5"
                           "<label>%6 <input name=\"since\" type=\"date\" value=\"%7\"></label>"
                           "<label>%8 <input name=\"until\" type=\"date\" value=\"%9\"></label>"
                           "<label>%10 <select name=\"result\">%11</select></label> <button>%12</button></form>")
                .arg(Escape(T("Station")), Escape(form.station), Escape(T("Operator")), Escape(form.operatorName),
                     form.lots ? QStringLiteral("<label>%1 <input name=\"lot\" value=\"%2\"></label>")
                                     .arg(Escape(T("Lot")), Escape(form.lot))
                               : QString(),
                     Escape(T("Since")), Escape(form.since), Escape(T("Until")), Escape(form.until), Escape(T("Result")), results,
                     Escape(T("Show")));
    if (boards.empty())
        return html + QStringLiteral("<p id=\"empty\">%1</p>").arg(Escape(T("No boards.")));
    // Counts the boards passed in, so the yield follows the filter. With 18 pass, 2 fail and 3
    // incomplete it is 18 of 20; the incomplete ones are named beside it and do not lower it.
    const BoardCounts c = CountBoards(boards);
    html += QStringLiteral("<p id=\"yield\">%1</p>")
                .arg(Escape(SupervisorPage::tr("Yield %1 (pass %2 of pass and fail %3); incomplete %4, abandoned %5")
                                .arg(Html::Percent(c.Yield()))
                                .arg(c.pass)
                                .arg(c.pass + c.fail)
                                .arg(c.incomplete)
                                .arg(c.abandoned)));
    html += QStringLiteral("<table id=\"boards\">")
        + Head({T("Board"), T("Attempt"), T("Station"), T("Workbook"), T("Operator"), T("Start"), T("End"), T("Result"),
                T("Measured"), T("NG"), T("Sign-off")})
        + QStringLiteral("<tbody>");
    for (const BoardStatus &b : boards) {
        // A filled signedBy is what makes a board signed off; decision and comment are not looked
        // at without it. The text is still raw here and is escaped when it enters its cell, where
        // an empty one turns into a dash.
        const QString signOff = b.signedBy.isEmpty()
            ? QString()
            : SupervisorPage::tr("%1 by %2").arg(b.decision, b.signedBy)
                + (b.comment.isEmpty() ? QString() : QStringLiteral(": ") + b.comment);
        html += QStringLiteral("<tr data-result=\"%1\">").arg(Escape(b.result));
        // A board without a serial is shown by the first eight characters of its session, while
        // the link carries the whole session and so stays unambiguous.
        html += Cell(QStringLiteral("<a href=\"%1\">%2</a>").arg(Escape(BoardUrl(b)), Escape(b.serial.isEmpty() ? b.session.left(8) : b.serial)),
                     QStringLiteral("board"));
        html += Cell(b.attempt ? QString::number(*b.attempt) : QStringLiteral("—"), QStringLiteral("num attempt"));
        html += Cell(Escape(b.station), QStringLiteral("station"));
        html += Cell(ComponentsLink(b.workbookSha256, b.workbookName), QStringLiteral("workbook"));
        html += Cell(Escape(b.operatorName.isEmpty() ? QStringLiteral("—") : b.operatorName), QStringLiteral("operator"));
        html += Cell(Escape(Html::Time(b.start)));
        html += Cell(Escape(Html::Time(b.end)));
        // Whatever is neither pass nor fail, such as incomplete or abandoned, gets the middle
        // class.
        const QString resultCss = b.result == QLatin1String("pass") ? QStringLiteral("good")
            : b.result == QLatin1String("fail")                     ? QStringLiteral("bad")
                                                                    : QStringLiteral("fair");
        // A result worked out from the rows, not recorded by the station, is marked as such, so
        // that the two are not taken for equally firm.
        html += Cell(Escape(b.result)
                         + (b.resultDerived ? QStringLiteral(" <span class=\"quiet\">(%1)</span>").arg(Escape(T("from its results")))
                                            : QString()),
                     QStringLiteral("result ") + resultCss);
        // Boards sent before stations recorded these two figures have neither. They show the
        // number of rows with a result, without a total to compare it with.
        html += Cell(b.measured && b.total ? QStringLiteral("%1/%2").arg(*b.measured).arg(*b.total) : QString::number(b.components),
                     QStringLiteral("num measured"));
        html += Cell(QString::number(b.ng), b.ng ? QStringLiteral("num ng bad") : QStringLiteral("num ng"));
        html += Cell(Escape(signOff.isEmpty() ? QStringLiteral("—") : signOff), QStringLiteral("signoff"));
        html += QStringLiteral("</tr>");
    }
    return html + QStringLiteral("</tbody></table>") + CsvLink();
}

QJsonObject BoardsJson(const std::vector<BoardStatus> &boards)
{
    QJsonArray list;
    for (const BoardStatus &b : boards) {
        // An empty serial, operator, lot or sign-off stands for none, so it is swapped for a null
        // text first and goes out as null. measured and total stay null for boards whose station
        // did not record them; components is there in either case.
        list.append(QJsonObject{
            {QStringLiteral("serial"), Json(b.serial.isEmpty() ? QString() : b.serial)},
            {QStringLiteral("attempt"), b.attempt ? QJsonValue(*b.attempt) : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("session"), b.session},
            {QStringLiteral("station"), b.station},
            {QStringLiteral("workbook"), b.workbookName},
            {QStringLiteral("workbook_sha256"), b.workbookSha256},
            {QStringLiteral("operator"), Json(b.operatorName.isEmpty() ? QString() : b.operatorName)},
            {QStringLiteral("lot"), Json(b.lot.isEmpty() ? QString() : b.lot)},
            {QStringLiteral("start"), Json(b.start)},
            {QStringLiteral("end"), Json(b.end)},
            {QStringLiteral("components"), b.components},
            {QStringLiteral("ng"), b.ng},
            {QStringLiteral("result"), b.result},
            {QStringLiteral("result_derived"), b.resultDerived},
            {QStringLiteral("measured"), b.measured ? QJsonValue(*b.measured) : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("total"), b.total ? QJsonValue(*b.total) : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("signed_by"), Json(b.signedBy.isEmpty() ? QString() : b.signedBy)},
            {QStringLiteral("decision"), Json(b.decision.isEmpty() ? QString() : b.decision)},
            {QStringLiteral("comment"), Json(b.comment.isEmpty() ? QString() : b.comment)},
        });
    }
    // The same counting as on the page, so both forms agree on the yield for the same list. The
    // four counts go along, because the yield alone does not tell how many boards were left out of
    // it.
    const BoardCounts c = CountBoards(boards);
    return QJsonObject{{QStringLiteral("boards"), list},
                       {QStringLiteral("yield"), Json(c.Yield())},
                       {QStringLiteral("pass"), c.pass},
                       {QStringLiteral("fail"), c.fail},
                       {QStringLiteral("incomplete"), c.incomplete},
                       {QStringLiteral("abandoned"), c.abandoned}};
}

QString PictureUrl(const BoardStatus &b, const ComponentValue &v)
{
    // Takes over BoardUrl's query by cutting off its path, so both forms of that address must
    // begin with /board and hold a parameter for &name to follow: /board?session=ab becomes
    // /picture?session=ab and then &name=. It is joined with + and kept out of arg, so percent
    // codes in it are not touched. Lowering the hash gives a picture one address whichever case
    // the hash is stored in.
    return QStringLiteral("/picture") + BoardUrl(b).mid(QStringLiteral("/board").size())
        + QStringLiteral("&name=%1&sha=%2").arg(Html::UrlValue(v.imageName), Html::UrlValue(v.imageSha256.toLower()));
}

QString PictureText(PictureState state)
{
    // Found and NotLooked fall through to an empty text, as PictureCell shows those two in its own
    // way. A new state needs a text here and a class there.
    switch (state) {
    case PictureState::Changed: return T("picture changed since it was taken");
    case PictureState::Missing: return T("picture not found");
    case PictureState::Refused: return T("picture not served: its name is not a plain file name");
    case PictureState::NotLooked:
    case PictureState::Found: break;
    }
    return QString();
}

QString BoardTitle(const BoardStatus &b)
{
    // Uses the same fallback as the list of boards, so a board without a serial carries the same
    // short name in both places.
    return SupervisorPage::tr("Board %1").arg(b.serial.isEmpty() ? b.session.left(8) : b.serial);
}

QString BoardBody(const BoardStatus &b, const std::vector<ComponentValue> &values)
{
    QString html = QStringLiteral("<h1>%1</h1>").arg(Escape(BoardTitle(b)));
    // No results is taken to mean no such board, so nothing but the title is read from b in that
    // case.
    if (values.empty())
        return html + QStringLiteral("<p id=\"empty\">%1</p>").arg(Escape(T("No such board.")));
    html += QStringLiteral("<table id=\"board\"><tbody>");
    // Escapes the name but not the content, because the workbook's row passes a finished link. A
    // call added here has to escape its own texts.
    auto row = [&](const QString &name, const QString &escaped, const QString &css) {
        html += QStringLiteral("<tr><th>%1</th><td class=\"%2\">%3</td></tr>").arg(Escape(name), css, escaped);
    };
    row(T("Station"), Escape(b.station), QStringLiteral("station"));
    row(T("Workbook"), ComponentsLink(b.workbookSha256, b.workbookName), QStringLiteral("workbook"));
    row(T("Attempt"), b.attempt ? QString::number(*b.attempt) : QStringLiteral("—"), QStringLiteral("attempt"));
    row(T("Operator"), Escape(b.operatorName.isEmpty() ? QStringLiteral("—") : b.operatorName), QStringLiteral("operator"));
    // The lot is left out rather than shown as a dash, since an empty one can mean that the server
    // keeps no lots at all.
    if (!b.lot.isEmpty())
        row(T("Lot"), Escape(b.lot), QStringLiteral("lot"));
    row(T("Start"), Escape(Html::Time(b.start)), QStringLiteral("start"));
    row(T("End"), Escape(Html::Time(b.end)), QStringLiteral("end"));
    row(T("Result"),
        Escape(b.result) + (b.resultDerived ? QStringLiteral(" <span class=\"quiet\">(%1)</span>").arg(Escape(T("from its results"))) : QString()),
        QStringLiteral("result"));
    row(T("Measured"),
        b.measured && b.total ? QStringLiteral("%1/%2").arg(*b.measured).arg(*b.total) : QString::number(b.components),
        QStringLiteral("measured"));
    row(T("NG"), QString::number(b.ng), QStringLiteral("ng"));
    row(T("Sign-off"),
        Escape(b.signedBy.isEmpty() ? QStringLiteral("—")
                                    : SupervisorPage::tr("%1 by %2").arg(b.decision, b.signedBy)
                                        + (b.comment.isEmpty() ? QString() : QStringLiteral(": ") + b.comment)),
        QStringLiteral("signoff"));
    html += QStringLiteral("</tbody></table>");
    // The board's map, when the station sent where its parts stand.
    std::vector<Svg::Part> parts;
    // A part needs both coordinates to be placed. They are optionals, so a part at 0, 0 is drawn
    // and not mistaken for one without a place.
    for (const ComponentValue &v : values) {
        if (v.x && v.y)
            parts.push_back({v.loc, *v.x, *v.y, v.verdict});
    }
    if (!parts.empty())
        html += QStringLiteral("<h2>%1</h2>").arg(Escape(T("Map"))) + Svg::BoardMap(parts);
    html += QStringLiteral("<h2>%1</h2>").arg(Escape(T("Results")));
    // A column of pictures only for a board whose station kept some.
    const bool pictures = std::any_of(values.begin(), values.end(), [](const ComponentValue &v) { return !v.imageName.isEmpty(); });
    QStringList head = {T("Row"), T("Location"), T("Value"), T("Unit"), T("Verdict"), T("Std"), T("Min"), T("Max"), T("Time"),
                        T("Source")};
    if (pictures)
        head << T("Picture");
    html += QStringLiteral("<table id=\"results\">") + Head(head) + QStringLiteral("<tbody>");
    for (const ComponentValue &v : values) {
        html += QStringLiteral("<tr data-loc=\"%1\">").arg(Escape(v.loc));
        html += Cell(QString::number(v.sheetRow), QStringLiteral("num"));
        // Links by location to the same row across the workbook's other boards.
        html += Cell(ComponentLink(b.workbookSha256, v.loc), QStringLiteral("loc"));
        html += Cell(Html::Number(v.value, 10), QStringLiteral("num value"));
        html += Cell(Escape(v.unit));
        html += Cell(Escape(v.verdict), v.verdict == QLatin1String("NG") ? QStringLiteral("verdict bad") : QStringLiteral("verdict"));
        html += Cell(Escape(v.stdValue)) + Cell(Escape(v.minValue)) + Cell(Escape(v.maxValue));
        // measuredAt counts milliseconds in UTC. Naming Qt::UTC makes the QDateTime a UTC one; the
        // default would be the server's local time.
        html += Cell(Escape(Html::Time(QDateTime::fromMSecsSinceEpoch(v.measuredAt, Qt::UTC))));
        html += Cell(Escape(v.source.isEmpty() ? QStringLiteral("—") : v.source));
        if (pictures)
            html += Cell(PictureCell(b, v), QStringLiteral("picture"));
        html += QStringLiteral("</tr>");
    }
    return html + QStringLiteral("</tbody></table>") + CsvLink();
}

QJsonObject BoardJson(const BoardStatus &b, const std::vector<ComponentValue> &values)
{
    // Runs the board through BoardsJson as a list of one and takes its object out, so a board has
    // the same keys in both answers. first() is sure to find it, since one board gives one object.
    // The yield and counts beside the list are dropped.
    QJsonObject o = BoardsJson({b})[QStringLiteral("boards")].toArray().first().toObject();
    QJsonArray list;
    // picture holds an address for a picture that was found and null otherwise. The name and hash
    // go out whenever they were recorded, so a reader can still tell a picture that is not
    // available from one that was not kept.
    for (const ComponentValue &v : values)
        list.append(QJsonObject{{QStringLiteral("sheet_row"), v.sheetRow},
                                {QStringLiteral("loc"), v.loc},
                                {QStringLiteral("value"), Json(v.value)},
                                {QStringLiteral("unit"), Json(v.unit)},
                                {QStringLiteral("verdict"), v.verdict},
                                {QStringLiteral("std_value"), Json(v.stdValue)},
                                {QStringLiteral("min_value"), Json(v.minValue)},
                                {QStringLiteral("max_value"), Json(v.maxValue)},
                                {QStringLiteral("measured_at"), Json(QDateTime::fromMSecsSinceEpoch(v.measuredAt, Qt::UTC))},
                                {QStringLiteral("source"), Json(v.source.isEmpty() ? QString() : v.source)},
                                {QStringLiteral("x"), Json(v.x)},
                                {QStringLiteral("y"), Json(v.y)},
                                {QStringLiteral("image_name"), Json(v.imageName.isEmpty() ? QString() : v.imageName)},
                                {QStringLiteral("image_sha256"), Json(v.imageSha256.isEmpty() ? QString() : v.imageSha256)},
                                {QStringLiteral("picture"), v.picture == PictureState::Found
                                                                ? QJsonValue(PictureUrl(b, v))
                                                                : QJsonValue(QJsonValue::Null)}});
    o.insert(QStringLiteral("results"), list);
    return o;
}

QString ComponentsTitle(const Workbook &workbook)
{
    // The hash stands in for a missing name, so that the title still tells workbooks apart.
    return SupervisorPage::tr("Components of %1").arg(workbook.name.isEmpty() ? workbook.sha256 : workbook.name);
}

QString ComponentsBody(const Workbook &workbook, const std::vector<ComponentStats> &rows, Stats::RuleSet rules)
{
    QString html = QStringLiteral("<h1>%1</h1><p class=\"quiet\">SHA-256 %2 · %3</p>")
                       .arg(Escape(ComponentsTitle(workbook)), Escape(workbook.sha256),
                            Escape(SupervisorPage::tr("boards: %1, each board's last result").arg(workbook.boards)));
    // The form goes out before the check for no rows and carries the workbook's hash, so changing
    // the rules does not lose the workbook.
    html += RulesForm(QStringLiteral("/components"), {{QStringLiteral("workbook"), workbook.sha256}}, rules);
    if (rows.empty())
        return html + QStringLiteral("<p id=\"empty\">%1</p>").arg(Escape(T("No results for this workbook.")));
    // Judged by the boards of the whole workbook. A row can have fewer results than that, so its
    // figures carry their own mark from the row's summary.
    html += FewBoardsNote(workbook.boards);
    // Two divs open here. The inner one holds the table with its CSV link and is closed right
    // after that link; the outer one also takes in the Pareto and is closed at the very end.
    html += QStringLiteral("<div class=\"row\"><div><table id=\"components\">")
        + Head({T("Location"), T("Unit"), T("Std"), T("Min"), T("Max"), QStringLiteral("n"), T("Mean"), T("SD"),
                T("Lowest"), T("Highest"), QStringLiteral("Cp"), QStringLiteral("Cpk"), QStringLiteral("Ppk"), T("NG"),
                T("Alarms"), QStringLiteral("EWMA")})
        + QStringLiteral("<tbody>");
    for (const ComponentStats &r : rows) {
        const Stats::Summary &s = r.summary;
        html += QStringLiteral("<tr data-loc=\"%1\">").arg(Escape(r.loc));
        // The link passes the chosen rule set on, since the alarms counted in this row were found
        // by it.
        html += Cell(ComponentLink(workbook.sha256, r.loc, rules), QStringLiteral("loc"));
        html += Cell(Escape(r.unit));
        html += Cell(Escape(r.stdValue));
        html += Cell(Escape(r.minValue));
        html += Cell(Escape(r.maxValue));
        html += Cell(QString::number(s.n), QStringLiteral("num n"));
        html += Cell(Html::Number(s.mean), QStringLiteral("num mean"));
        html += Cell(Html::Number(s.sd, 4), QStringLiteral("num sd"));
        html += Cell(Html::Number(s.min), QStringLiteral("num min"));
        html += Cell(Html::Number(s.max), QStringLiteral("num max"));
        // Cp has a two-sided interval, Cpk a lower bound and Ppk no confidence text. The colour
        // goes by the figure itself and not by how sure it is: a Cp of 1.40 is graded good even
        // with the mark of too few beside it.
        html += Cell(CapabilityCell(s.cp, CpIntervalText(s), s.tooFew), QStringLiteral("num cp ") + Grade(s.cp));
        html += Cell(CapabilityCell(s.cpk, CpkBoundText(s), s.tooFew), QStringLiteral("num cpk ") + Grade(s.cpk));
        html += Cell(CapabilityCell(s.ppk, QString(), s.tooFew), QStringLiteral("num ppk ") + Grade(s.ppk));
        html += Cell(QString::number(r.ng), r.ng ? QStringLiteral("num ng bad") : QStringLiteral("num ng"));
        html += Cell(QString::number(r.alarms), r.alarms ? QStringLiteral("num alarms bad") : QStringLiteral("num alarms"));
        // There are three states: no EWMA result gives a dash, true means drift and false steady.
        // The test for no result has to come first, as the value is read right after it.
        html += Cell(!s.ewmaAlarm ? QStringLiteral("—") : *s.ewmaAlarm ? Escape(T("drift")) : Escape(T("steady")),
                     s.ewmaAlarm && *s.ewmaAlarm ? QStringLiteral("ewma bad") : QStringLiteral("ewma"));
        html += QStringLiteral("</tr>");
    }
    html += QStringLiteral("</tbody></table>%1</div>").arg(CsvLink());
    std::vector<Svg::Bar> bars;
    // NgPareto gives pointers into rows, most NG first and at most 20 of them. They are good here
    // because rows outlives the loop; they must not be kept longer than it.
    for (const ComponentStats *r : NgPareto(rows))
        bars.push_back({r->loc, static_cast<double>(r->ng)});
    html += QStringLiteral("<div id=\"pareto\">")
        + (bars.empty() ? QStringLiteral("<p>%1</p>").arg(Escape(T("No NG.")))
                        : Svg::BarList(T("NG by location"), bars))
        + QStringLiteral("</div></div>");
    return html;
}

QJsonObject ComponentsJson(const Workbook &workbook, const std::vector<ComponentStats> &rows, Stats::RuleSet rules)
{
    QJsonArray list;
    for (const ComponentStats &r : rows)
        list.append(StatsJson(r));
    QJsonArray pareto;
    // locations keeps the order of rows, while pareto is a shorter list in an order of its own.
    // loc and sheet_row tie its entries back to the full figures.
    for (const ComponentStats *r : NgPareto(rows))
        pareto.append(QJsonObject{{QStringLiteral("loc"), r->loc}, {QStringLiteral("sheet_row"), r->sheetRow},
                                  {QStringLiteral("ng"), r->ng}});
    return QJsonObject{{QStringLiteral("workbook_sha256"), workbook.sha256},
                       {QStringLiteral("workbook"), Json(workbook.name)},
                       {QStringLiteral("boards"), workbook.boards},
                       {QStringLiteral("rules"), Stats::RuleSetName(rules)},
                       {QStringLiteral("locations"), list},
                       {QStringLiteral("pareto"), pareto}};
}

QString RuleText(Stats::RuleSet rules, int rule)
{
    // Rule 1 is the same in both sets. From 2 on, a number has a meaning only together with its
    // set: two of three points beyond 2 sigma is rule 2 of Western Electric but rule 5 of Nelson.
    if (rule == 1)
        return T("one point beyond 3 sigma");
    if (rules == Stats::RuleSet::WesternElectric) {
        switch (rule) {
        case 2: return T("two of three points beyond 2 sigma on one side");
        case 3: return T("four of five points beyond 1 sigma on one side");
        case 4: return T("eight points in a row on one side of the centre");
        }
        // Keeps unknown numbers of this set away from the Nelson texts: without it, rule 5 would
        // run on into the switch below and get Nelson's wording.
        return QString();
    }
    switch (rule) {
    case 2: return T("nine points in a row on one side of the centre");
    case 3: return T("six points in a row steadily increasing or decreasing");
    case 4: return T("fourteen points in a row alternating up and down");
    case 5: return T("two of three points beyond 2 sigma on one side");
    case 6: return T("four of five points beyond 1 sigma on one side");
    case 7: return T("fifteen points in a row within 1 sigma");
    case 8: return T("eight points in a row none within 1 sigma, on both sides");
    }
    return QString();
}

QString ComponentTitle(const Workbook &workbook, const QString &loc)
{
    return SupervisorPage::tr("%1 on %2").arg(loc, workbook.name.isEmpty() ? workbook.sha256 : workbook.name);
}

QString ComponentBody(const Workbook &workbook, const QString &loc, const ComponentStats *row, Stats::RuleSet rules,
                      const QStringList &stations, const QString &station)
{
    QString html = QStringLiteral("<h1>%1</h1><p><a href=\"/components?workbook=%2&amp;rules=%3\">%4</a></p>")
                       .arg(Escape(ComponentTitle(workbook, loc)), Escape(Html::UrlValue(workbook.sha256)),
                            Stats::RuleSetName(rules), Escape(T("All components of this workbook")));
    // The station and the rules, asked of the server again (no script: the page's policy).
    QString options = QStringLiteral("<option value=\"\">%1</option>").arg(Escape(T("all stations")));
    // With no station chosen, or one that is not in the list, no option is marked and the browser
    // shows the first, all stations.
    for (const QString &s : stations)
        options += QStringLiteral("<option%1>%2</option>").arg(s == station ? QStringLiteral(" selected") : QString(), Escape(s));
    // Workbook and location travel as hidden fields, because the form's fields make up the whole
    // new query. The form is written even without a row, so that someone who picked a station with
    // no results here can pick another.
    html += QStringLiteral("<form class=\"filter\" id=\"filter\" method=\"get\" action=\"/component\">"
                           "<input type=\"hidden\" name=\"workbook\" value=\"%1\"><input type=\"hidden\" name=\"loc\" value=\"%2\">"
                           "<label>%3 <select name=\"station\">%4</select></label>%5 <button>%6</button></form>")
                .arg(Escape(workbook.sha256), Escape(loc), Escape(T("Station")), options, RulesSelect(rules), Escape(T("Show")));
    // row is null when there is nothing to show for this location, and everything below reads it.
    if (!row)
        return html + QStringLiteral("<p id=\"empty\">%1</p>").arg(Escape(T("No results for this location.")));
    const Stats::Summary &s = row->summary;
    // The sentence is escaped as a whole and the spans are added after it, with their own texts
    // escaped one by one. Escaping the joined text would show the tags on the page.
    html += QStringLiteral("<p id=\"figures\">%1</p>")
                .arg(Escape(SupervisorPage::tr("Std %1, min %2, max %3 %4; n %5, mean %6, SD %7; Cp %8, Cpk %9, Ppk %10")
                                .arg(row->stdValue, row->minValue, row->maxValue, row->unit, QString::number(s.n),
                                     Html::Number(s.mean), Html::Number(s.sd, 4), Html::Index(s.cp),
                                     Html::Index(s.cpk), Html::Index(s.ppk)))
                     + QStringLiteral("<span class=\"ci\">%1</span><span class=\"ci\">%2</span>%3")
                           .arg(Escape(CpIntervalText(s)), Escape(CpkBoundText(s)),
                                s.tooFew ? QStringLiteral("<span class=\"few\">%1</span>").arg(Escape(T("too few"))) : QString()));
    html += FewBoardsNote(row->boards);
    // The charts draw these numbers of the latest boards; the histogram further down takes the
    // numbers of row->values. Both get the same limit lines.
    const std::vector<double> xs = RecentNumbersOf(*row);
    std::vector<Svg::Line> limitLines;
    // A limit can be missing on either side, and then gets no line, so the chart does not show one
    // at 0.
    if (row->limits.lower)
        limitLines.push_back({*row->limits.lower, SupervisorPage::tr("LSL %1").arg(Html::Number(*row->limits.lower)), QStringLiteral("lsl")});
    if (row->limits.upper)
        limitLines.push_back({*row->limits.upper, SupervisorPage::tr("USL %1").arg(Html::Number(*row->limits.upper)), QStringLiteral("usl")});
    html += QStringLiteral("<div id=\"charts\">");
    // Without a mean moving range there are no control limits and so no charts. The branch also
    // counts on the summary having a mean whenever it has mrBar, as *s.mean is read below without
    // a test.
    if (s.mrBar && !xs.empty()) {
        // The figures can come from counts kept over the whole history, while the chart has at
        // most kRuleBoards points. With 2500 boards the note speaks of the latest 100 of 2500,
        // which explains why the lines need not fit the points drawn.
        if (static_cast<int>(xs.size()) < s.n)
            html += QStringLiteral("<p class=\"quiet\">%1</p>")
                        .arg(Escape(SupervisorPage::tr("The latest %1 of %2 boards; the limits are of all of them.")
                                        .arg(xs.size())
                                        .arg(s.n)));
        // The limits come from the summary's mean and mean moving range and not from the points
        // drawn, so the lines agree with the figures in the sentence above.
        const Stats::ControlLimits i = Stats::IndividualsLimits(*s.mean, *s.mrBar);
        // Starts from a copy, since the specification lines are used once more for the histogram,
        // which gets neither the nominal value nor the control limits.
        std::vector<Svg::Line> lines = limitLines;
        if (row->nominal)
            lines.push_back({*row->nominal, SupervisorPage::tr("nominal %1").arg(Html::Number(*row->nominal, 5)), QStringLiteral("nominal")});
        lines.push_back({i.centre, SupervisorPage::tr("mean %1").arg(Html::Number(i.centre, 5)), QStringLiteral("centre")});
        lines.push_back({i.lower, SupervisorPage::tr("LCL %1").arg(Html::Number(i.lower, 5)), QStringLiteral("lcl")});
        lines.push_back({i.upper, SupervisorPage::tr("UCL %1").arg(Html::Number(i.upper, 5)), QStringLiteral("ucl")});
        std::vector<Svg::Point> points;
        // recent holds values with a number, so *v->value can be read without a test. The points
        // must keep its order and length, because the violations count their indexes in it.
        for (const ComponentValue *v : row->recent) {
            Svg::Point p;
            p.y = *v->value;
            // The station's place in the same list that is handed to the chart; -1 when the list
            // does not hold it.
            p.station = static_cast<int>(stations.indexOf(v->station));
            // Marked by number or by verdict, since a board can be NG without its number lying
            // beyond a limit as read here. A value on the limit counts as inside: with a lower
            // limit of 90, 89.9 is marked and 90 is not.
            p.ng = (row->limits.lower && p.y < *row->limits.lower) || (row->limits.upper && p.y > *row->limits.upper)
                || v->verdict == QLatin1String("NG");
            p.time = v->measuredAt;
            p.label = v->board;
            points.push_back(p);
        }
        // One point can break several rules, so each violation adds its number to the point's
        // list.
        for (const Stats::Violation &v : row->violations)
            points[v.index].rules.push_back(v.rule);
        html += QStringLiteral("<div id=\"individuals\">")
            + Svg::BoardChart(QStringLiteral("individuals-chart"), T("Individuals"), points, lines, stations, false)
            + QStringLiteral("</div>");
        const Stats::ControlLimits m = Stats::MovingRangeLimits(*s.mrBar);
        // A range is the distance between two neighbouring boards, so there is one fewer than
        // there are numbers: 10.0, 10.4 and 10.1 give 0.4 and 0.3.
        const std::vector<double> mr = Stats::MovingRanges(xs);
        std::vector<Svg::Point> ranges;
        for (size_t k = 0; k < mr.size(); ++k) {
            // A range is booked to the later board of its pair, so range k takes station, time and
            // label from point k + 1 and the first board has no range. The copied value and NG
            // mark are replaced, and the rule numbers cleared, because those belong to the
            // individual values.
            Svg::Point p = points[k + 1];
            p.y = mr[k];
            // In this chart the mark means a jump beyond the upper control limit; it says nothing
            // about the board's verdict.
            p.ng = mr[k] > m.upper;
            p.rules.clear();
            ranges.push_back(p);
        }
        // Only the centre and the upper limit are drawn: for ranges between two values the lower
        // control limit is 0.
        html += QStringLiteral("<div id=\"movingrange\">")
            + Svg::BoardChart(QStringLiteral("movingrange-chart"), T("Moving range"), ranges,
                              {{m.centre, SupervisorPage::tr("MR %1").arg(Html::Number(m.centre, 4)), QStringLiteral("centre")},
                               {m.upper, SupervisorPage::tr("UCL %1").arg(Html::Number(m.upper, 4)), QStringLiteral("ucl")}},
                              stations, true)
            + QStringLiteral("</div>");
        html += QStringLiteral("<h2>%1</h2>").arg(Escape(SupervisorPage::tr("Rule alarms (%1)")
                                                          .arg(rules == Stats::RuleSet::Nelson ? QStringLiteral("Nelson")
                                                                                               : QStringLiteral("Western Electric"))));
        if (row->violations.empty()) {
            html += QStringLiteral("<p id=\"violations-none\">%1</p>").arg(Escape(T("No rule is broken.")));
        } else {
            html += QStringLiteral("<ol id=\"violations\">");
            for (const Stats::Violation &v : row->violations) {
                // The index counts in recent and not in values, which can be longer; looking it up
                // there would name the wrong board. RuleText likewise needs the rule set the row
                // was analysed with, or the number gets another rule's text.
                const ComponentValue *at = row->recent[v.index];
                html += QStringLiteral("<li data-rule=\"%1\" data-index=\"%2\">%3</li>")
                            .arg(QString::number(v.rule), QString::number(v.index),
                                 Escape(SupervisorPage::tr("Rule %1, %2: board %3 (%4), %5")
                                            .arg(QString::number(v.rule), RuleText(rules, v.rule), at->board, at->station,
                                                 Html::Time(QDateTime::fromMSecsSinceEpoch(at->measuredAt, Qt::UTC)))));
            }
            html += QStringLiteral("</ol>");
        }
    } else {
        html += QStringLiteral("<p>%1</p>").arg(Escape(T("Charts need the numbers of two boards at least.")));
    }
    // The histogram needs no moving range, so it stands outside the branch above, and a single
    // number is enough to get here.
    const std::vector<double> all = NumbersOf(*row);
    if (!all.empty()) {
        const Stats::Histogram h = Stats::MakeHistogram(all, row->limits);
        html += QStringLiteral("<div id=\"histogram\">") + Svg::Histogram(T("Histogram"), h.from, h.width, h.counts, limitLines)
            + QStringLiteral("</div>");
    }
    html += QStringLiteral("</div>");
    html += QStringLiteral("<table id=\"values\">")
        + Head({T("Board"), T("Station"), T("Time"), T("Source"), T("Value"), T("Verdict")}) + QStringLiteral("<tbody>");
    // Lists the results in row->values in board order, including those without a number, which the
    // charts and the histogram leave out.
    for (const ComponentValue *v : row->values) {
        html += QStringLiteral("<tr>") + Cell(Escape(v->board), QStringLiteral("board")) + Cell(Escape(v->station))
            + Cell(Escape(Html::Time(QDateTime::fromMSecsSinceEpoch(v->measuredAt, Qt::UTC)))) + Cell(Escape(v->source.isEmpty() ? QStringLiteral("—") : v->source))
            + Cell(Html::Number(v->value, 10), QStringLiteral("num value"))
            + Cell(Escape(v->verdict), v->verdict == QLatin1String("NG") ? QStringLiteral("bad") : QString())
            + QStringLiteral("</tr>");
    }
    return html + QStringLiteral("</tbody></table>") + CsvLink();
}

QJsonObject ComponentJson(const Workbook &workbook, const ComponentStats &row, Stats::RuleSet rules)
{
    // Starts from the object used in the list of components, so the shared figures have the same
    // keys in both. row is a reference here, unlike in ComponentBody, so the caller has to deal
    // with a location that has no results.
    QJsonObject o = StatsJson(row);
    o.insert(QStringLiteral("workbook_sha256"), workbook.sha256);
    o.insert(QStringLiteral("workbook"), Json(workbook.name));
    o.insert(QStringLiteral("rules"), Stats::RuleSetName(rules));
    const Stats::Summary &s = row.summary;
    o.insert(QStringLiteral("mr_bar"), Json(s.mrBar));
    o.insert(QStringLiteral("nominal"), Json(row.nominal));
    // As on the page, the mean is read on the strength of mrBar. Without it the two limit objects
    // are left out altogether, while mr_bar itself is there as null.
    if (s.mrBar) {
        const Stats::ControlLimits i = Stats::IndividualsLimits(*s.mean, *s.mrBar);
        const Stats::ControlLimits m = Stats::MovingRangeLimits(*s.mrBar);
        o.insert(QStringLiteral("individuals"), QJsonObject{{QStringLiteral("centre"), i.centre},
                                                            {QStringLiteral("lower"), i.lower},
                                                            {QStringLiteral("upper"), i.upper}});
        o.insert(QStringLiteral("moving_range"), QJsonObject{{QStringLiteral("centre"), m.centre},
                                                             {QStringLiteral("upper"), m.upper}});
    }
    QJsonArray violations;
    for (const Stats::Violation &v : row.violations) {
        // The index is resolved to its board, station and moment, because recent is not part of
        // the answer and a bare index into it would mean nothing to the reader.
        const ComponentValue *at = row.recent[v.index];
        violations.append(QJsonObject{{QStringLiteral("rule"), v.rule},
                                      {QStringLiteral("board"), at->board},
                                      {QStringLiteral("station"), at->station},
                                      {QStringLiteral("measured_at"), Json(QDateTime::fromMSecsSinceEpoch(at->measuredAt, Qt::UTC))},
                                      {QStringLiteral("value"), Json(at->value)}});
    }
    o.insert(QStringLiteral("violations"), violations);
    QJsonArray values;
    // A result without a number stays in the list with a null value, since its verdict still
    // counts.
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

QString GageTitle() { return T("Gage studies"); }

QString GageListBody(const std::vector<GageStudy> &studies)
{
    QString html = QStringLiteral("<h1>%1</h1>").arg(Escape(GageTitle()));
    if (studies.empty())
        return html + QStringLiteral("<p id=\"empty\">%1</p>").arg(Escape(T("No gage study yet.")));
    html += QStringLiteral("<table id=\"studies\">")
        + Head({T("Study"), T("Station"), T("Location"), T("Parts"), T("Operators"), T("Trials"), T("Measured"), T("Started")})
        + QStringLiteral("<tbody>");
    for (const GageStudy &g : studies) {
        html += QStringLiteral("<tr data-study=\"%1\">").arg(Escape(g.uuid));
        // The link goes by the study's uuid and not by its name, which the page shows but does not
        // rely on to be unique.
        html += Cell(QStringLiteral("<a href=\"/gage?study=%1\">%2</a>").arg(Escape(Html::UrlValue(g.uuid)), Escape(g.name)),
                     QStringLiteral("name"));
        html += Cell(Escape(g.station)) + Cell(Escape(g.loc));
        html += Cell(QString::number(g.parts), QStringLiteral("num")) + Cell(QString::number(g.operators), QStringLiteral("num"))
            + Cell(QString::number(g.trials), QStringLiteral("num"));
        // A full study has parts × operators × trials values, so 45/90 is half of one with 10
        // parts, 3 operators and 3 trials.
        html += Cell(QStringLiteral("%1/%2").arg(g.values).arg(g.parts * g.operators * g.trials), QStringLiteral("num measured"));
        html += Cell(Escape(Html::Time(g.started)));
        html += QStringLiteral("</tr>");
    }
    return html + QStringLiteral("</tbody></table>") + CsvLink();
}

QJsonObject GageListJson(const std::vector<GageStudy> &studies)
{
    QJsonArray list;
    for (const GageStudy &g : studies)
        list.append(StudyJson(g));
    return QJsonObject{{QStringLiteral("studies"), list}};
}

QString GageStudyTitle(const GageStudy &study) { return SupervisorPage::tr("Gage study %1").arg(study.name); }

QString GageBody(const GageStudy &study, const std::vector<GageValue> &values)
{
    // Counts the values passed in and not study.values, so the line speaks of the same values that
    // the analysis below works on.
    QString html = QStringLiteral("<h1>%1</h1><p class=\"quiet\">%2</p>")
                       .arg(Escape(GageStudyTitle(study)),
                            Escape(SupervisorPage::tr("%1 on %2: %3 parts, %4 operators, %5 trials; %6 of %7 values")
                                       .arg(study.loc, study.station)
                                       .arg(study.parts)
                                       .arg(study.operators)
                                       .arg(study.trials)
                                       .arg(values.size())
                                       .arg(study.parts * study.operators * study.trials)));
    QStringList operators;
    const auto table = GageTable(study, values, &operators);
    // Either step can come back empty: GageTable does unless every cell of the study is full, and
    // AnalyseGage returns an optional of its own. Both cases end the page with the note below,
    // because the tables need all the figures in g.
    const std::optional<Stats::GageAnova> g = table ? Stats::AnalyseGage(*table) : std::nullopt;
    if (!g)
        return html + QStringLiteral("<p id=\"incomplete\">%1</p>")
                          .arg(Escape(T("The study is not complete: every part needs every trial of every operator.")));
    // A share of the tolerance needs both limits. With one missing, the sentence at the end drops
    // the phrase and the column has no value to show.
    const std::optional<double> tolerance =
        study.lsl && study.usl ? std::optional<double>(*study.usl - *study.lsl) : std::nullopt;
    html += QStringLiteral("<h2>%1</h2><table id=\"anova\">").arg(Escape(T("Two-way ANOVA with interaction")))
        + Head({T("Source"), T("DF"), T("SS"), T("MS"), QStringLiteral("F"), QStringLiteral("p")}) + QStringLiteral("<tbody>");
    // f and p are optional because repeatability and total are not tested against anything.
    auto anovaRow = [&](const QString &name, int df, double ss, double ms, std::optional<double> f, std::optional<double> p) {
        html += QStringLiteral("<tr>") + Cell(Escape(name)) + Cell(QString::number(df), QStringLiteral("num"))
            + Cell(Html::Number(ss, 6), QStringLiteral("num ss")) + Cell(Html::Number(ms, 6), QStringLiteral("num ms"))
            + Cell(Html::Number(f, 4), QStringLiteral("num")) + Cell(Html::Number(p, 3), QStringLiteral("num p"))
            + QStringLiteral("</tr>");
    };
    // Part and operator are tested against the interaction's mean square, and the interaction
    // against that of repeatability, as in a model where parts and operators are samples of many.
    // The second degrees of freedom handed to FUpperTail must belong to the mean square divided
    // by, here the interaction's.
    anovaRow(T("Part"), g->dfPart, g->ssPart, g->msPart, g->msPart / g->msInteraction,
             Stats::FUpperTail(g->msPart / g->msInteraction, g->dfPart, g->dfInteraction));
    anovaRow(T("Operator"), g->dfOperator, g->ssOperator, g->msOperator, g->msOperator / g->msInteraction,
             Stats::FUpperTail(g->msOperator / g->msInteraction, g->dfOperator, g->dfInteraction));
    anovaRow(T("Part × operator"), g->dfInteraction, g->ssInteraction, g->msInteraction, g->msInteraction / g->msError,
             g->pInteraction);
    anovaRow(T("Repeatability"), g->dfError, g->ssError, g->msError, std::nullopt, std::nullopt);
    // The degrees of freedom add up to one less than the number of values, which is also the
    // divisor of the mean square. With 10 parts, 3 operators and 3 trials that is 9 + 2 + 18 + 60
    // = 89.
    anovaRow(T("Total"), g->dfPart + g->dfOperator + g->dfInteraction + g->dfError, g->ssTotal, g->ssTotal / (g->parts * g->operators * g->trials - 1),
             std::nullopt, std::nullopt);
    // Reports what the analysis decided about pooling and does not compare the p-value again, so
    // the text cannot disagree with the components below.
    html += QStringLiteral("</tbody></table><p class=\"quiet\">%1</p>")
                .arg(Escape(g->interactionPooled
                                ? SupervisorPage::tr("The interaction's p-value is above %1: it is pooled into the repeatability.")
                                      .arg(Stats::kPoolInteraction)
                                : SupervisorPage::tr("The interaction's p-value is %1 or below: it is kept.").arg(Stats::kPoolInteraction)));
    html += QStringLiteral("<h2>%1</h2><table id=\"components\">").arg(Escape(T("Variance components")))
        + Head({T("Source"), T("Variance"), T("% contribution"), T("SD"), T("Study var (6 SD)"), T("% study var"), T("% tolerance")})
        + QStringLiteral("<tbody>");
    // Works from variances, which add up, while standard deviations do not. With a total of 1, a
    // variance of 0.04 contributes 4 %, but its SD of 0.2 is 20 % of the study variation, so that
    // column can add up to more than 100. Against a tolerance of 6, the same row takes 100 × 6 ×
    // 0.2 / 6 = 20 %.
    auto componentRow = [&](const QString &name, const QString &css, double variance) {
        const double sd = std::sqrt(variance);
        // The two shares of the total are left without a value when it is 0, as they would divide
        // by zero.
        html += QStringLiteral("<tr data-source=\"%1\">").arg(css) + Cell(Escape(name))
            + Cell(Html::Number(variance, 6), QStringLiteral("num variance"))
            + Cell(Html::Number(g->total > 0 ? 100 * variance / g->total : std::optional<double>(), 4), QStringLiteral("num contribution"))
            + Cell(Html::Number(sd, 6), QStringLiteral("num sd")) + Cell(Html::Number(6 * sd, 6), QStringLiteral("num study"))
            + Cell(Html::Number(g->total > 0 ? 100 * sd / std::sqrt(g->total) : std::optional<double>(), 4), QStringLiteral("num percent-study"))
            + Cell(Html::Number(tolerance ? 100 * 6 * sd / *tolerance : std::optional<double>(), 4), QStringLiteral("num percent-tolerance"))
            + QStringLiteral("</tr>");
    };
    componentRow(T("Total gage R&R"), QStringLiteral("grr"), g->grr);
    componentRow(T("Repeatability"), QStringLiteral("repeatability"), g->repeatability);
    // In g, reproducibility is the operators' own part. The row of that name adds the interaction
    // to it, and the two rows after it show the parts separately, so the rows overlap and must not
    // be summed.
    componentRow(T("Reproducibility"), QStringLiteral("reproducibility"), g->reproducibility + g->interaction);
    componentRow(T("Operator"), QStringLiteral("operator"), g->reproducibility);
    componentRow(T("Part × operator"), QStringLiteral("interaction"), g->interaction);
    componentRow(T("Part to part"), QStringLiteral("part"), g->part);
    componentRow(T("Total"), QStringLiteral("total"), g->total);
    html += QStringLiteral("</tbody></table>");
    // The verdict goes by the share of the study variation alone. The share of the tolerance and
    // the number of distinct categories are told beside it and do not change it.
    const double percent = g->PercentOfStudy();
    const Stats::GageVerdict verdict = Stats::VerdictOf(percent);
    const int ndc = g->DistinctCategories();
    // %GRR is safe from arg, which takes a percent sign for a place marker when a digit follows.
    // The phrase about the tolerance is built separately, so that it can vanish together with its
    // comma.
    html += QStringLiteral("<p id=\"verdict\" class=\"%1\">%2</p>")
                .arg(verdict == Stats::GageVerdict::Acceptable    ? QStringLiteral("good")
                         : verdict == Stats::GageVerdict::Conditional ? QStringLiteral("fair")
                                                                      : QStringLiteral("bad"),
                     Escape(SupervisorPage::tr("%GRR %1 % of the study variation%2; %3 distinct categories (%4): %5")
                                .arg(QString::number(percent, 'f', 2),
                                     g->PercentOfTolerance(tolerance)
                                         ? SupervisorPage::tr(", %1 % of the tolerance").arg(QString::number(*g->PercentOfTolerance(tolerance), 'f', 2))
                                         : QString(),
                                     QString::number(ndc), ndc >= 5 ? T("enough, 5 or more") : T("too few, under 5"),
                                     GageVerdictText(verdict))));
    return html + CsvLink();
}

QJsonObject GageJson(const GageStudy &study, const std::vector<GageValue> &values)
{
    QJsonObject o = StudyJson(study);
    QStringList operators;
    const auto table = GageTable(study, values, &operators);
    const std::optional<Stats::GageAnova> g = table ? Stats::AnalyseGage(*table) : std::nullopt;
    // Written before the early return, so complete is there in both cases and tells the reader
    // whether the analysis follows. An incomplete study still sends its own data.
    o.insert(QStringLiteral("complete"), g.has_value());
    if (!g)
        return o;
    const std::optional<double> tolerance =
        study.lsl && study.usl ? std::optional<double>(*study.usl - *study.lsl) : std::nullopt;
    o.insert(QStringLiteral("anova"),
             QJsonObject{{QStringLiteral("ss_part"), g->ssPart}, {QStringLiteral("ss_operator"), g->ssOperator},
                         {QStringLiteral("ss_interaction"), g->ssInteraction}, {QStringLiteral("ss_repeatability"), g->ssError},
                         {QStringLiteral("ss_total"), g->ssTotal}, {QStringLiteral("ms_part"), g->msPart},
                         {QStringLiteral("ms_operator"), g->msOperator}, {QStringLiteral("ms_interaction"), g->msInteraction},
                         {QStringLiteral("ms_repeatability"), g->msError}, {QStringLiteral("p_interaction"), g->pInteraction},
                         {QStringLiteral("interaction_pooled"), g->interactionPooled}});
    o.insert(QStringLiteral("repeatability"), g->repeatability);
    // The same split as on the page: reproducibility includes the interaction, while operator is
    // the operators' part without it.
    o.insert(QStringLiteral("reproducibility"), g->reproducibility + g->interaction);
    o.insert(QStringLiteral("operator"), g->reproducibility);
    o.insert(QStringLiteral("interaction"), g->interaction);
    o.insert(QStringLiteral("grr"), g->grr);
    o.insert(QStringLiteral("part"), g->part);
    o.insert(QStringLiteral("total"), g->total);
    o.insert(QStringLiteral("percent_grr_study"), g->PercentOfStudy());
    o.insert(QStringLiteral("percent_grr_tolerance"), Json(g->PercentOfTolerance(tolerance)));
    o.insert(QStringLiteral("ndc"), g->DistinctCategories());
    const Stats::GageVerdict verdict = Stats::VerdictOf(g->PercentOfStudy());
    // These are fixed words, unlike the translated sentence on the page, so that a program can
    // compare them.
    o.insert(QStringLiteral("verdict"), verdict == Stats::GageVerdict::Acceptable    ? QStringLiteral("acceptable")
                                        : verdict == Stats::GageVerdict::Conditional ? QStringLiteral("conditional")
                                                                                     : QStringLiteral("unacceptable"));
    return o;
}

QString ProblemBody(const QString &message)
{
    // The message is plain text and is escaped here; a caller that escapes it first would show the
    // entities to the reader.
    return QStringLiteral("<p class=\"error\" id=\"problem\">%1</p>").arg(Escape(message));
}

QByteArray StationsCsv(const std::vector<StationStatus> &stations)
{
    std::vector<QStringList> rows;
    // Cells go in raw, as Csv does its own quoting and HTML escapes would show up in a
    // spreadsheet. The yield keeps the page's percent text here and is not a bare number as in the
    // JSON. The yes and no of the last column are not translated, unlike the head.
    for (const StationStatus &s : stations)
        rows.push_back({s.station, Html::Time(s.lastResult), s.workbookName, s.board, QString::number(s.measured),
                        QString::number(s.total), QString::number(s.ng), Html::Percent(s.YieldToday()),
                        QString::number(s.boardsToday), s.active ? QStringLiteral("yes") : QStringLiteral("no")});
    return Csv({T("Station"), T("Last result"), T("Workbook"), T("Board"), T("Measured"), T("Total"), T("NG"), T("Yield today"),
                T("Boards today"), T("Sending")},
               rows);
}

QByteArray BoardsCsv(const std::vector<BoardStatus> &boards)
{
    std::vector<QStringList> rows;
    // A board without a serial is given by its whole session and not by eight characters as on the
    // page. Measured and Total have columns of their own, empty where the station recorded none;
    // Components holds the count the page falls back on.
    for (const BoardStatus &b : boards)
        rows.push_back({b.serial.isEmpty() ? b.session : b.serial, b.attempt ? QString::number(*b.attempt) : QString(), b.station,
                        b.workbookName, b.operatorName, b.lot, Html::Time(b.start), Html::Time(b.end), b.result,
                        b.measured ? QString::number(*b.measured) : QString(), b.total ? QString::number(*b.total) : QString(),
                        QString::number(b.components), QString::number(b.ng), b.signedBy, b.decision, b.comment});
    return Csv({T("Board"), T("Attempt"), T("Station"), T("Workbook"), T("Operator"), T("Lot"), T("Start"), T("End"), T("Result"),
                T("Measured"), T("Total"), T("Components"), T("NG"), T("Signed by"), T("Decision"), T("Comment")},
               rows);
}

QByteArray BoardCsv(const BoardStatus &, const std::vector<ComponentValue> &values)
{
    std::vector<QStringList> rows;
    // The file has the rows of the results table and nothing of the board's own summary, so the
    // board is not read. The value goes out as a number of up to 15 digits, while std, min and max
    // are passed on as the texts the row was judged by.
    for (const ComponentValue &v : values)
        rows.push_back({QString::number(v.sheetRow), v.loc, CsvNumber(v.value), v.unit, v.verdict, v.stdValue, v.minValue,
                        v.maxValue, Html::Time(QDateTime::fromMSecsSinceEpoch(v.measuredAt, Qt::UTC)), v.source});
    return Csv({T("Row"), T("Location"), T("Value"), T("Unit"), T("Verdict"), T("Std"), T("Min"), T("Max"), T("Time"), T("Source")},
               rows);
}

QByteArray ComponentsCsv(const std::vector<ComponentStats> &rows)
{
    std::vector<QStringList> out;
    for (const ComponentStats &r : rows) {
        const Stats::Summary &s = r.summary;
        // Figures keep the digits of CsvNumber and not the page's rounding, so they can be
        // calculated with. The confidence bounds, which the page puts beside their figure, get
        // columns of their own here.
        out.push_back({r.loc, r.unit, r.stdValue, r.minValue, r.maxValue, QString::number(s.n), CsvNumber(s.mean),
                       CsvNumber(s.sd), CsvNumber(s.min), CsvNumber(s.max), CsvNumber(s.cp), CsvNumber(s.cpLow),
                       CsvNumber(s.cpHigh), CsvNumber(s.cpk), CsvNumber(s.cpkLow), CsvNumber(s.ppk), QString::number(r.ng),
                       QString::number(r.alarms), s.tooFew ? QStringLiteral("yes") : QStringLiteral("no")});
    }
    return Csv({T("Location"), T("Unit"), T("Std"), T("Min"), T("Max"), QStringLiteral("n"), T("Mean"), T("SD"), T("Lowest"),
                T("Highest"), QStringLiteral("Cp"), QStringLiteral("Cp 95 % low"), QStringLiteral("Cp 95 % high"),
                QStringLiteral("Cpk"), QStringLiteral("Cpk 95 % low"), QStringLiteral("Ppk"), T("NG"), T("Alarms"), T("Too few")},
               out);
}

QByteArray ComponentCsv(const ComponentStats &row)
{
    std::vector<QStringList> rows;
    // Writes the page's table of values, without the row's figures or alarms. A result without a
    // number leaves its field empty and keeps its verdict.
    for (const ComponentValue *v : row.values)
        rows.push_back({v->board, v->station, Html::Time(QDateTime::fromMSecsSinceEpoch(v->measuredAt, Qt::UTC)), v->source,
                        CsvNumber(v->value), v->verdict});
    return Csv({T("Board"), T("Station"), T("Time"), T("Source"), T("Value"), T("Verdict")}, rows);
}

QByteArray GageListCsv(const std::vector<GageStudy> &studies)
{
    std::vector<QStringList> rows;
    // The uuid goes first, as it is what /gage?study= asks for. Measured is the study's own count
    // here, since the list has no values to count.
    for (const GageStudy &g : studies)
        rows.push_back({g.uuid, g.name, g.station, g.loc, QString::number(g.parts), QString::number(g.operators),
                        QString::number(g.trials), QString::number(g.values), Html::Time(g.started)});
    return Csv({T("Study"), T("Name"), T("Station"), T("Location"), T("Parts"), T("Operators"), T("Trials"), T("Measured"),
                T("Started")},
               rows);
}

QByteArray GageCsv(const GageStudy &, const std::vector<GageValue> &values)
{
    std::vector<QStringList> rows;
    // Seventeen significant digits bring a double back bit for bit, so the study can be analysed
    // again elsewhere on the same numbers; the price is that 0.1 reads 0.10000000000000001. Values
    // are written for an incomplete study too.
    for (const GageValue &v : values)
        rows.push_back({QString::number(v.part), v.operatorName, QString::number(v.trial), QString::number(v.value, 'g', 17)});
    return Csv({T("Part"), T("Operator"), T("Trial"), T("Value")}, rows);
}

}  // namespace Pages
