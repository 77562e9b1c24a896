/*
 * Checks the supervisor's statistics, component analysis, HTML and CSV output, access decisions,
 * picture lookup and command line against figures and strings fixed in the tests. The usual shape
 * is a local table of cases run through one function, with the row's name or input attached to a
 * failure. Component tests build their rows with Value and optional figures go through
 * ExpectFigure, where a NaN stands for a figure that must be absent. The tests share no mutable
 * state and can run in any order, but the steps of the folder test build on each other, since it
 * adds and rewrites files between lookups.
 */
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cmath>
#include <set>

#include "supervisor/access.h"
#include "supervisor/html.h"
#include "supervisor/model.h"
#include "supervisor/options.h"
#include "supervisor/pages.h"
#include "supervisor/pictures.h"
#include "supervisor/stats.h"

namespace {
using Stats::Limits;
using Stats::Summarize;
// NaN can stand in a plain double column of a case table, but it compares unequal even to itself,
// so it must be recognised with isnan, as ExpectFigure does, and not with an equality check.
constexpr double kNone = NAN;  // the figure is none

// Compares an optional figure with a table entry. The tolerance is relative above 1 and flat below
// it: an expected 100 allows 1e-7, an expected 0.5 allows 1e-9.
void ExpectFigure(std::optional<double> actual, double expected, const char *name)
{
    if (std::isnan(expected)) {
        EXPECT_FALSE(actual.has_value()) << name << " = " << actual.value_or(0);
        return;
    }
    // ASSERT leaves only this helper, not the calling test, which goes on to its next figure. It
    // has to come before the dereference below, which is undefined on an empty optional.
    ASSERT_TRUE(actual.has_value()) << name;
    EXPECT_NEAR(*actual, expected, 1e-9 * std::max(1.0, std::fabs(expected))) << name;
}

// Worked by hand: {1, 2, 4, 7} has mean 3.5, squares 21 (s = sqrt 7), moving ranges 1 2 3
// (MR-bar 2, sigma within 2 / 1.128).
TEST(Statistics, TheFiguresOfAComponentAsWorkedByHand)
{
    // The within-sigma is the mean moving range over 1.128, here about 1.773. It feeds Cp and Cpk,
    // while Ppk uses the overall sd of sqrt 7, about 2.646, so the two indices differ for the same
    // values.
    const double sw = 2 / 1.128;
    // Cpk and Ppk take the distance from the mean to the nearer limit that exists: 3.5 down to 0
    // when both are given, 6.5 up to 10 when only the upper is. Cp needs both limits: 10 / (6 *
    // 1.773) is about 0.94. For {11, 12} the mean 11.5 lies 1.5 above the limit 10, which gives
    // the numerator -1.5.
    const struct {
        const char *name;
        std::vector<double> values;
        Limits limits;
        int n;
        double mean, sd, cp, cpk, ppk;
    } cases[] = {
        {"both limits", {1, 2, 4, 7}, {0.0, 10.0}, 4, 3.5, std::sqrt(7.0), 10 / (6 * sw), 3.5 / (3 * sw), 3.5 / (3 * std::sqrt(7.0))},
        {"the upper only", {1, 2, 4, 7}, {std::nullopt, 10.0}, 4, 3.5, std::sqrt(7.0), kNone, 6.5 / (3 * sw),
         6.5 / (3 * std::sqrt(7.0))},
        {"the lower only", {1, 2, 4, 7}, {0.0, std::nullopt}, 4, 3.5, std::sqrt(7.0), kNone, 3.5 / (3 * sw),
         3.5 / (3 * std::sqrt(7.0))},
        {"no limits", {1, 2, 4, 7}, {}, 4, 3.5, std::sqrt(7.0), kNone, kNone, kNone},
        // The mean beyond the upper limit: a negative Cpk, as it should be.
        {"outside", {11, 12}, {0.0, 10.0}, 2, 11.5, std::sqrt(0.5), 10 / (6 / 1.128), -1.5 / (3 / 1.128),
         -1.5 / (3 * std::sqrt(0.5))},
        {"one board", {5}, {4.0, 6.0}, 1, 5, kNone, kNone, kNone, kNone},
        // No spread: no index rather than an infinite one.
        {"all alike", {5, 5, 5}, {4.0, 6.0}, 3, 5, 0, kNone, kNone, kNone},
        {"nothing", {}, {4.0, 6.0}, 0, kNone, kNone, kNone, kNone, kNone},
    };
    for (const auto &c : cases) {
        // ExpectFigure reports its own line and the figure's name, so the trace is what tells
        // which row failed.
        SCOPED_TRACE(c.name);
        const Stats::Summary s = Summarize(c.values, c.limits);
        EXPECT_EQ(s.n, c.n);
        ExpectFigure(s.mean, c.mean, "mean");
        ExpectFigure(s.sd, c.sd, "sd");
        ExpectFigure(s.cp, c.cp, "cp");
        ExpectFigure(s.cpk, c.cpk, "cpk");
        ExpectFigure(s.ppk, c.ppk, "ppk");
    }
    const Stats::Summary s = Summarize({1, 2, 4, 7}, {0.0, 10.0});
    ExpectFigure(s.min, 1, "min");
    ExpectFigure(s.max, 7, "max");
    ExpectFigure(s.mrBar, 2, "mrBar");
    // Limits from the mean 3.5 and mean moving range 2: 3.5 - 5.32 = -1.82 and 3.5 + 5.32 = 8.82.
    // The comparison allows only a few units in the last place, so the factor must be exactly
    // 2.66; the unrounded 3 / 1.128 would give 5.319 and fail.
    const Stats::ControlLimits i = Stats::IndividualsLimits(*s.mean, *s.mrBar);
    EXPECT_DOUBLE_EQ(i.lower, 3.5 - 2.66 * 2);
    EXPECT_DOUBLE_EQ(i.upper, 3.5 + 2.66 * 2);
    EXPECT_DOUBLE_EQ(Stats::MovingRangeLimits(2).upper, 3.267 * 2);
}

TEST(Statistics, TheEwmaFollowsTheValuesWithinLimitsThatWidenToTheirEnd)
{
    // z1 = 0.2 * 1 + 0.8 * 3.5 = 3.0; half width 2.7 * sigma * sqrt(0.2 / 1.8 * (1 - 0.8^2)).
    const double sigma = 2 / 1.128;
    const std::vector<Stats::EwmaPoint> e = Stats::Ewma({1, 2, 4, 7}, 3.5, sigma);
    ASSERT_EQ(e.size(), 4u);
    // Each z carries on from the one before: 0.2 * 2 + 0.8 * 3.0 = 2.8, then 0.2 * 4 + 0.8 * 2.8 =
    // 3.04, then 0.2 * 7 + 0.8 * 3.04 = 3.832. A wrong start value or weight would therefore show
    // in the later points too.
    const double zs[] = {3.0, 2.8, 3.04, 3.832};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(e[i].z, zs[i], 1e-12) << i;
        // The exponent counts points from 1, so the first has 1 - 0.64 = 0.36, a root of 0.2 and a
        // half width of about 0.957. The root grows towards 1/3, a half width of about 1.596. The
        // first z is 0.5 from the centre and so inside.
        const double half = 2.7 * sigma * std::sqrt(0.2 / 1.8 * (1 - std::pow(0.8, 2 * (i + 1))));
        EXPECT_NEAR(e[i].upper - 3.5, half, 1e-12) << i;
        EXPECT_NEAR(3.5 - e[i].lower, half, 1e-12) << i;
        EXPECT_FALSE(e[i].out) << i;
    }
    // The alarm has three states. A single value has no moving range and gives no answer at all,
    // which is not the same as "no alarm". Three equal values have zero spread but still give a
    // definite false.
    EXPECT_EQ(Summarize({1, 2, 4, 7}, {}).ewmaAlarm, std::optional<bool>(false));
    EXPECT_FALSE(Summarize({5}, {}).ewmaAlarm.has_value());
    EXPECT_EQ(Summarize({5, 5, 5}, {}).ewmaAlarm, std::optional<bool>(false));
}

// A small lasting shift after 25 steady boards: no point leaves the individuals chart, the EWMA
// gives the alarm.
TEST(Statistics, ASmallLastingShiftIsCaughtByTheEwmaBeforeTheIndividualsChart)
{
    // Alternating around 10 gives a constant moving range of 0.2, and the ten later boards do the
    // same around 10.5. Only the single step between the two stretches, 9.9 to 10.4, is larger, so
    // the shift hardly widens the limits.
    std::vector<double> values;
    for (int i = 0; i < 25; ++i)
        values.push_back(i % 2 ? 10.1 : 9.9);
    for (int i = 0; i < 10; ++i)
        values.push_back(i % 2 ? 10.6 : 10.4);
    const Stats::Summary s = Summarize(values, {9.0, 11.0});
    // Worked through: the mean of all 35 values is 10.14 and the mean moving range 7.1 / 34, about
    // 0.209, so the limits are about 9.58 and 10.70. The highest value, 10.6, stays inside.
    const Stats::ControlLimits i = Stats::IndividualsLimits(*s.mean, *s.mrBar);
    for (double v : values)
        EXPECT_TRUE(v > i.lower && v < i.upper) << v;
    EXPECT_EQ(s.ewmaAlarm, std::optional<bool>(true));
    // The same boards without the shift: no alarm.
    std::vector<double> steady(values.begin(), values.begin() + 25);
    EXPECT_EQ(Summarize(steady, {9.0, 11.0}).ewmaAlarm, std::optional<bool>(false));
    // The centre is the mean of the first 25 values only, thirteen at 9.9 and twelve at 10.1,
    // which is 9.996. The mean of all 35 would be 10.14, already pulled towards the shift that the
    // chart has to show.
    EXPECT_DOUBLE_EQ(Stats::EwmaCentre(values), 9.9 + 0.2 * 12 / 25);
}

TEST(Statistics, TheHistogramHoldsEveryValueAndBothLimits)
{
    // The expected bins agree with the square root of the number of values held between 5 and 30:
    // 4 values give 2 and so 5, 100 give 10, 2000 give about 44.7 and so 30. Three of the rows
    // hold equal values or just one, so a bin width cannot rest on the spread of the data alone.
    const struct {
        std::vector<double> values;
        Limits limits;
        size_t bins;
    } cases[] = {
        {{4.6, 4.7, 4.7, 4.8}, {4.5, 5.0}, 5},
        {std::vector<double>(100, 1.0), {0.0, 2.0}, 10},
        {{3.0}, {}, 5},
        {std::vector<double>(2000, 7.0), {6.0, 8.0}, 30},
    };
    for (const auto &c : cases) {
        const Stats::Histogram h = Stats::MakeHistogram(c.values, c.limits);
        // ASSERT rather than EXPECT, since the sums below mean little with the wrong number of
        // bins.
        ASSERT_EQ(h.counts.size(), c.bins);
        int total = 0;
        for (int n : h.counts)
            total += n;
        // A value on the outer edge of the range has to be counted in an end bin; if it fell past
        // the last one, the total would come out short.
        EXPECT_EQ(total, static_cast<int>(c.values.size()));
        if (c.limits.lower) {
            EXPECT_LE(h.from, *c.limits.lower);
        }
        if (c.limits.upper) {
            // The upper end is computed as start plus width times count, which can round to just
            // under the limit; 1e-12 absorbs that.
            EXPECT_GE(h.from + h.width * h.counts.size() + 1e-12, *c.limits.upper);
        }
    }
}

TEST(Statistics, TheRowsLimitsAreReadAsTheStationJudgesThem)
{
    // Empty text means no limit, not a limit of 0. Leading blanks are skipped and whatever follows
    // the number is dropped without scaling, so "4.5 kohm" reads as 4.5 and not 4500.
    const struct {
        const char *min, *max;
        std::optional<double> lower, upper;
    } cases[] = {
        {"4.5", "5.5", 4.5, 5.5},
        {"", "0.5", std::nullopt, 0.5},
        {" -0.5", "", -0.5, std::nullopt},
        {"4.5 kohm", "5.5x", 4.5, 5.5},  // the longest numeric prefix, as the judgement reads it
    };
    for (const auto &c : cases) {
        const Limits l = LimitsOf(QString::fromUtf8(c.min), QString::fromUtf8(c.max));
        // Both sides are optionals, so an absent limit equals only an absent one: an empty text
        // read as 0 would fail here.
        EXPECT_EQ(l.lower, c.lower) << c.min;
        EXPECT_EQ(l.upper, c.upper) << c.max;
    }
}

// Builds one measured row. The minute sets both the time and the board name, so values given
// different minutes are on different boards and their order in time is known. The limits are 4 to
// 6 unless the caller changes them afterwards.
ComponentValue Value(int row, const QString &loc, std::optional<double> v, int minute, const QString &verdict = "OK")
{
    ComponentValue c;
    c.sheetRow = row;
    c.loc = loc;
    c.value = v;
    c.verdict = verdict;
    c.measuredAt = 1800000000000LL + minute * 60000LL;
    c.minValue = "4";
    c.maxValue = "6";
    c.unit = "V";
    c.board = QString::number(minute);
    return c;
}

TEST(Components, RowsAreInTimeOrderAndTheWorstCpkComesFirst)
{
    // The order follows from the figures. R2 has mean 4.8, moving ranges 1.6 and 1.4 and so a Cpk
    // near 0.2. R1 in time order has moving ranges of 0.1 and, with its lower limit at 4.5, a Cpk
    // near 1.88. R3 has no numbers and thus no Cpk, and goes last.
    std::vector<ComponentValue> values = {
        // R1: steady in the middle (capable); given out of time order.
        Value(2, "R1", 5.1, 3), Value(2, "R1", 4.9, 1), Value(2, "R1", 5.0, 2), Value(2, "R1", 5.0, 4),
        // R2: wide, one NG mark without a number.
        Value(3, "R2", 4.2, 1), Value(3, "R2", 5.8, 2), Value(3, "R2", 4.4, 3), Value(3, "R2", std::nullopt, 4, "NG"),
        // R3: judged by text: no numbers, one NG.
        Value(4, "R3", std::nullopt, 1, "NG"), Value(4, "R3", std::nullopt, 2),
    };
    values[3].minValue = "4.5";  // the latest board's row is the one shown
    const std::vector<ComponentStats> rows = AnalyseComponents(values);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].loc, "R2");
    EXPECT_EQ(rows[1].loc, "R1");
    EXPECT_EQ(rows[2].loc, "R3");
    // A row without a number is left out of the figures but still counts as a board and, if marked
    // so, as NG: R2 has 3 numbers on 4 boards.
    EXPECT_EQ(rows[0].summary.n, 3);
    EXPECT_EQ(rows[0].ng, 1);
    EXPECT_EQ(rows[0].boards, 4);
    EXPECT_EQ(NumbersOf(rows[1]), (std::vector<double>{4.9, 5.0, 5.1, 5.0}));
    EXPECT_EQ(rows[1].minValue, "4.5");
    EXPECT_EQ(rows[1].limits.lower, 4.5);
    EXPECT_EQ(rows[2].summary.n, 0);
    // R1 has no NG and does not appear. The entries are pointers, so rows stays alive in a named
    // variable while they are read.
    const std::vector<const ComponentStats *> pareto = NgPareto(rows);
    ASSERT_EQ(pareto.size(), 2u);
    EXPECT_EQ(pareto[0]->loc, "R2");  // equal counts: in sheet order
    EXPECT_EQ(pareto[1]->loc, "R3");
}

TEST(Html, EveryTextIsEscaped)
{
    // The last case shows that escaping twice changes the text: an ampersand already escaped is
    // escaped again. Each text must therefore pass through Escape exactly once on its way to a
    // page.
    const struct {
        const char *text, *escaped;
    } cases[] = {
        {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"a & b", "a &amp; b"},
        {"\"R1\" 'x'", "&quot;R1&quot; &#39;x&#39;"},
        {"R1 中文", "R1 中文"},
        {"&amp;", "&amp;amp;"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Html::Escape(QString::fromUtf8(c.text)), QString::fromUtf8(c.escaped));
}

// A location, a station, a workbook name, an operator, a comment and a value's source that are
// markup: on every page they are text, and no tag of theirs is in the page.
TEST(Html, NoPageLetsATextFromTheServerBeMarkup)
{
    // Holds a script tag, an image tag with an event handler and both kinds of quote, for text and
    // attribute positions alike. It ends in the place marker of QString::arg, which a later arg
    // call would fill in if texts were inserted one call after another.
    const QString evil = "<script>x()</script><img src=x onerror=y()>\"'%1";
    StationStatus s;
    s.station = evil;
    s.workbookName = evil;
    s.workbookSha256 = evil;
    s.board = evil;
    BoardStatus b;
    b.serial = evil;
    b.station = evil;
    b.workbookName = evil;
    b.workbookSha256 = evil;
    b.operatorName = evil;
    b.signedBy = evil;
    b.decision = evil;
    b.comment = evil;
    std::vector<ComponentValue> values = {Value(2, evil, 5.0, 1, evil), Value(2, evil, 5.2, 2)};
    for (ComponentValue &v : values) {
        v.stdValue = v.minValue = v.maxValue = v.unit = v.station = v.board = v.source = evil;
        v.imageName = v.imageSha256 = evil;
    }
    // A second copy whose last row has a changed picture, so that BoardBody is also run with that
    // picture state. The first copy keeps the default state.
    std::vector<ComponentValue> looked = values;
    looked[1].picture = PictureState::Changed;
    const std::vector<ComponentStats> rows = AnalyseComponents(values);
    const Pages::Workbook workbook{evil, evil, 2};
    // Titles go through Page as well as bodies, since a title also carries names that come from
    // outside.
    const QString pages[] = {
        Html::Page(evil, Pages::StationsBody({s})),
        Html::Page(evil, Pages::BoardsBody({b}, evil, evil)),
        Html::Page(Pages::ComponentsTitle(workbook), Pages::ComponentsBody(workbook, rows)),
        Html::Page(Pages::ComponentTitle(workbook, evil), Pages::ComponentBody(workbook, evil, &rows.front())),
        Html::Page(evil, Pages::ProblemBody(evil)),
        Html::Page(evil, Pages::BoardBody(b, values)),
        Html::Page(evil, Pages::BoardBody(b, looked)),
    };
    for (const QString &page : pages) {
        EXPECT_FALSE(page.contains("<script>x()")) << page.toStdString();
        EXPECT_FALSE(page.contains("<img")) << page.toStdString();
        EXPECT_FALSE(page.contains("onerror=y()>")) << page.toStdString();
        // The escaped form must be present as well. Without this check a page that simply dropped
        // the text would pass the ones above.
        EXPECT_TRUE(page.contains("&lt;script&gt;x()&lt;/script&gt;")) << page.toStdString();
        // The only script is the page's own.
        EXPECT_EQ(page.count("<script"), 1);
        EXPECT_TRUE(page.contains("<script src=\"/live.js\"></script>"));
        // No attribute value is left open by a quote of the text.
        EXPECT_FALSE(page.contains(QRegularExpression("=\"[^\"]*\"'"))) << page.toStdString();
    }
}

TEST(Access, ATokenIsNeededWhenThereIsOne)
{
    using D = Access::Decision;
    // The time is handed in, not read from a clock, so a cookie made for 60 past now gives the
    // same decision on each run.
    const Access::CookieKey key{"k3y", 12 * 3600};
    const qint64 now = 1798761600;
    const QByteArray good = QByteArray(Access::kCookieName) + '=' + Access::CookieValue("s3cret", key.key, now + 60);
    // With no token configured everything is allowed. Otherwise a token in the query is judged
    // first and settles the matter: a wrong one is refused even beside a good cookie, and the
    // right one asks for a cookie to be set. Without a query token, either a cookie made from the
    // configured token or the exact Bearer header is enough. The cookie is also found among others
    // in its header.
    const struct {
        const char *token;
        const char *query;  // nullptr: no token in the query
        QByteArray cookie;
        QByteArray authorization;
        D decision;
    } cases[] = {
        {"", nullptr, {}, {}, D::Allowed},
        {"", "anything", {}, {}, D::Allowed},
        {"s3cret", nullptr, {}, {}, D::Refused},
        {"s3cret", "s3cret", {}, {}, D::SetCookie},
        {"s3cret", "wrong", good, {}, D::Refused},
        {"s3cret", "", {}, {}, D::Refused},
        {"s3cret", nullptr, good, {}, D::Allowed},
        {"s3cret", nullptr, "a=1; " + good + "; b=2", {}, D::Allowed},
        {"s3cret", nullptr, QByteArray(Access::kCookieName) + "=s3cret", {}, D::Refused},  // the token itself is no cookie
        {"s3cret", nullptr, QByteArray(Access::kCookieName) + '=' + Access::CookieValue("other", key.key, now + 60), {}, D::Refused},
        {"s3cret", nullptr, {}, "Bearer s3cret", D::Allowed},
        {"s3cret", nullptr, {}, "Bearer s3cre", D::Refused},
        {"s3cret", nullptr, {}, "Basic s3cret", D::Refused},
    };
    for (const auto &c : cases) {
        Access::Request r;
        // A null string means the query had no token. fromUtf8 of "" gives an empty string that is
        // not null, so a token given but left empty can be told from one not given.
        r.queryToken = c.query ? QString::fromUtf8(c.query) : QString();
        r.cookieHeader = c.cookie;
        r.authorization = c.authorization;
        EXPECT_EQ(Access::Decide(QString::fromUtf8(c.token), key, now, r), c.decision)
            << c.token << " " << (c.query ? c.query : "-") << " " << c.cookie.toStdString() << " " << c.authorization.toStdString();
    }
    // The cookie must not carry the token in readable form. HttpOnly keeps it from page scripts,
    // and SameSite=Strict has the browser leave it out of requests that start on other sites.
    EXPECT_FALSE(Access::SetCookieHeader("s3cret", key, now).contains("s3cret"));
    EXPECT_TRUE(Access::SetCookieHeader("s3cret", key, now).contains("HttpOnly"));
    EXPECT_TRUE(Access::SetCookieHeader("s3cret", key, now).contains("SameSite=Strict"));
    // The whole 127 range counts as loopback, not only 127.0.0.1.
    for (const char *loopback : {"127.0.0.1", "127.1.2.3", "::1", "localhost"})
        EXPECT_TRUE(Access::IsLoopback(loopback)) << loopback;
    // The two wildcard addresses belong here: a server bound to them listens on every interface,
    // so they reach beyond this machine.
    for (const char *beyond : {"0.0.0.0", "::", "192.168.1.5", "10.0.0.1"})
        EXPECT_FALSE(Access::IsLoopback(beyond)) << beyond;
}

TEST(Pictures, OnlyAPlainJpegNameIsLookedFor)
{
    // A plain name is a single path component with something before the .jpg ending. Dots inside
    // it are fine, as in "_...jpg", but a slash or backslash is not. The case with a trailing
    // newline matters because a regular expression's $ also matches just before a final newline.
    const struct {
        const char *name;
        bool plain;
    } cases[] = {
        {"R12.jpg", true},        {"_...jpg", true},       {".._U1.jpg", true},   {"R 1 中.jpg", true},
        {"", false},              {".jpg", false},         {"..", false},         {"../R1.jpg", false},
        {"a/R1.jpg", false},      {"/etc/R1.jpg", false},  {"..\\R1.jpg", false}, {"R1.jpg\n", false},
        {"R1.png", false},        {"R1.JPG.exe", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PictureFolder::PlainName(QString::fromUtf8(c.name)), c.plain) << c.name;
}

// The folder of a saved workbook as the station names it: the opened name's stem, the stamp,
// the serial as a file name holds it, the attempt from the second, a number where the name was
// taken.
TEST(Pictures, ABoardsFoldersAreThoseItsSavesAreNamed)
{
    // The stamp has 14 digits, and 13 are refused. A slash or star in the serial becomes an
    // underscore, while a dot stays and matches only a dot, so "AxB_" is not "A.B_"; the brackets
    // in "panel (v2)" are literal too. Attempt 1 has no mark and attempt 2 has "-a2", so neither
    // finds the other's folder. A plain "-3" is the number for a taken name.
    const struct {
        const char *workbook, *serial;
        std::optional<int> attempt;
        const char *folder;
        bool board;
    } cases[] = {
        {"panel.xls", "SN/7", 1, "panel20261231120000-SN_7.images", true},
        {"panel.xls", "SN/7", std::nullopt, "panel20261231120000-SN_7-3.images", true},
        {"panel.xls", "SN/7", 2, "panel20261231120000-SN_7-a2.images", true},
        {"panel.xls", "SN/7", 2, "panel20261231120000-SN_7.images", false},
        {"panel.xls", "SN/7", 1, "panel20261231120000-SN_7-a2.images", false},
        {"panel.xls", "SN/7", 1, "panel20261231120000-SN_70.images", false},
        {"panel.xls", "SN/7", 1, "panel2026123112000-SN_7.images", false},
        {"panel.xls", "SN/7", 1, "other20261231120000-SN_7.images", false},
        {"panel.xls", "SN/7", 1, "panel20261231120000-SN_7.xls", false},
        {"panel (v2).ods", "", std::nullopt, "panel (v2)20261231120000.images", true},
        {"panel (v2).ods", "", std::nullopt, "panel (v2)20261231120000-2.images", true},
        {"panel (v2).ods", "", std::nullopt, "panel (v2)20261231120000-SN_7.images", false},
        {"panel.xls", "A.B*", 1, "panel20261231120000-A.B_.images", true},
        {"panel.xls", "A.B*", 1, "panel20261231120000-AxB_.images", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.folder);
        const QRegularExpression pattern =
            PictureFolder::FolderPattern(QString::fromUtf8(c.workbook), QString::fromUtf8(c.serial), c.attempt);
        // match searches anywhere in the name, so the pattern has to carry its own anchors. They
        // are what keeps SN_7 from accepting the folder of SN_70.
        EXPECT_EQ(pattern.match(QString::fromUtf8(c.folder)).hasMatch(), c.board);
    }
}

// In a real folder: the board's saves a few levels down, newest first; a link to a folder
// outside is not one of them, nor is another board's; a board without a serial shares its
// pattern with its workbook's other such boards, so a name in two of them is not called changed.
TEST(Pictures, TheFoldersAreFoundInsideAndTheBytesProveThePicture)
{
    QTemporaryDir top;
    ASSERT_TRUE(top.isValid());
    // The share is a subfolder of the temporary one, which leaves room for a sibling that is
    // really outside it.
    const QString share = top.filePath("share");
    // Makes the folder if needed and writes the file, replacing an earlier one of that name; the
    // last step of the test relies on this. The file is closed when the lambda returns, so its
    // bytes are on disk before the next lookup.
    auto make = [](const QString &folder, const QString &name, const QByteArray &bytes) {
        QDir().mkpath(folder);
        QFile f(QDir(folder).filePath(name));
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    };
    const QByteArray kept = "kept bytes";
    const QString sha = QString::fromLatin1(QCryptographicHash::hash(kept, QCryptographicHash::Sha256).toHex());
    ASSERT_TRUE(make(share + "/a/panel20261231120000-SN_7.images", "R1.jpg", "older"));
    ASSERT_TRUE(make(share + "/panel20261231130000-SN_7-1.images", "R1.jpg", kept));
    ASSERT_TRUE(make(share + "/panel20261231120000-SN_8.images", "R1.jpg", kept));
    ASSERT_TRUE(make(share + "/a/b/c/panel20261231150000-SN_7.images", "R1.jpg", kept));  // too deep
    ASSERT_TRUE(make(top.filePath("outside/panel20261231140000-SN_7.images"), "R1.jpg", kept));
    // Two ways out of the share: a link that itself has a matching name, and a link to the parent
    // of such a folder. The stamp 140000 is newer than the others, so a followed link would come
    // first in the list.
    ASSERT_TRUE(QFile::link(top.filePath("outside/panel20261231140000-SN_7.images"), share + "/panel20261231140000-SN_7.images"));
    ASSERT_TRUE(QFile::link(top.filePath("outside"), share + "/outside"));
    const PictureFolder pictures(share);
    BoardStatus board;
    board.workbookName = "panel.xls";
    board.serial = "SN/7";
    board.attempt = 1;
    const QStringList folders = pictures.FoldersOf(board);
    // The expected paths start from the canonical root, because the temporary folder may itself
    // lie behind a link on some systems and the folders come back in resolved form.
    const QString root = QFileInfo(share).canonicalFilePath();
    // Newest first goes by the stamp in the folder name, not by path or depth: 130000 comes before
    // 120000.
    EXPECT_EQ(folders, (QStringList{root + "/panel20261231130000-SN_7-1.images", root + "/a/panel20261231120000-SN_7.images"}));
    // The hash is given in upper case though toHex produces lower case, so the comparison must
    // ignore case. The last argument is true here, where the picture's bytes are read back.
    const PictureFolder::Look found = pictures.Find(folders, true, "R1.jpg", sha.toUpper(), true);
    EXPECT_EQ(found.state, PictureState::Found);
    EXPECT_EQ(found.bytes, kept);
    // The four other outcomes: the name is there but its bytes differ, the name is in none of the
    // folders, the name is not plain, and the hash is not well formed. The last two are refused
    // even though R1.jpg exists.
    EXPECT_EQ(pictures.Find(folders, true, "R1.jpg", QString(64, QLatin1Char('0')), false).state, PictureState::Changed);
    EXPECT_EQ(pictures.Find(folders, true, "C2.jpg", sha, false).state, PictureState::Missing);
    EXPECT_EQ(pictures.Find(folders, true, "../R1.jpg", sha, false).state, PictureState::Refused);
    EXPECT_EQ(pictures.Find(folders, true, "R1.jpg", "not a hash", false).state, PictureState::Refused);
    // A folder that only a link leads out to is not looked in, even when named.
    EXPECT_EQ(pictures.Find({top.filePath("outside/panel20261231140000-SN_7.images")}, true, "R1.jpg", sha, true).state,
              PictureState::Missing);
    // Without a serial: changed only where one folder alone holds the name.
    ASSERT_TRUE(make(share + "/panel20261231160000.images", "U1.jpg", "other"));
    BoardStatus session;
    session.workbookName = "panel.xls";
    EXPECT_EQ(pictures.Find(pictures.FoldersOf(session), false, "U1.jpg", sha, false).state, PictureState::Changed);
    ASSERT_TRUE(make(share + "/panel20261231170000.images", "U1.jpg", "another"));
    // Two folders now hold U1.jpg with different bytes. Without a serial either could belong to
    // another board, so the mismatch says nothing about this one and the answer turns from Changed
    // to Missing.
    EXPECT_EQ(pictures.Find(pictures.FoldersOf(session), false, "U1.jpg", sha, false).state, PictureState::Missing);
    // A picture changed after it was hashed once is seen changed.
    ASSERT_TRUE(make(share + "/panel20261231130000-SN_7-1.images", "R1.jpg", "kept bytes, then edited"));
    // The same PictureFolder matched this very path before, so a hash it may have remembered must
    // not outlive the edit. The older folder holds other bytes and cannot supply a match either.
    EXPECT_EQ(pictures.Find(folders, true, "R1.jpg", sha, false).state, PictureState::Changed);
}

TEST(SupervisorCommandLineTest, OptionsDefaultsAndErrors)
{
    using A = SupervisorCommandLine::Action;
    // An option beats its fallback: --db over the environment, --token over the settings. A
    // database is required to run, and blanks do not count as one, but help and version work
    // without it. The address needs host and port, with IPv6 in brackets because "::1:80" could be
    // split in more than one way. Port 0 is accepted and 99999 is past the 16-bit range. The
    // picture folder must exist and be a directory, which /dev/null is not.
    const struct {
        QStringList args;
        const char *env;  // KETRIN_RESULTS_DB; nullptr unset
        const char *settingsToken;
        A action;
        const char *db, *address;
        int port;
        const char *token;
        // The default lets rows that do not concern pictures leave this column out, so it has to
        // stay the last member.
        const char *images = "";
    } cases[] = {
        {{}, "host=db", "", A::Run, "host=db", "127.0.0.1", 8080, ""},
        {{"--images", "/"}, "host=db", "", A::Run, "host=db", "127.0.0.1", 8080, "", "/"},
        {{"--images", "/dev/null"}, "host=db", "", A::Error, "", "", 0, ""},
        {{"--images", "/no/such/folder"}, "host=db", "", A::Error, "", "", 0, ""},
        {{"--db", "host=other"}, "host=db", "t1", A::Run, "host=other", "127.0.0.1", 8080, "t1"},
        {{"--listen", "0.0.0.0:9000", "--token", "t2"}, "host=db", "t1", A::Run, "host=db", "0.0.0.0", 9000, "t2"},
        {{"--listen", "[::1]:81"}, "host=db", "", A::Run, "host=db", "::1", 81, ""},
        {{"--listen", "localhost:0"}, "host=db", "", A::Run, "host=db", "localhost", 0, ""},
        {{}, nullptr, "", A::Error, "", "", 0, ""},
        {{}, "  ", "", A::Error, "", "", 0, ""},
        {{"--listen", "8080"}, "host=db", "", A::Error, "", "", 0, ""},
        {{"--listen", "::1:80"}, "host=db", "", A::Error, "", "", 0, ""},
        {{"--listen", "1.2.3.4:99999"}, "host=db", "", A::Error, "", "", 0, ""},
        {{"--listen", "nowhere:80"}, "host=db", "", A::Error, "", "", 0, ""},
        {{"--bogus"}, "host=db", "", A::Error, "", "", 0, ""},
        {{"extra"}, "host=db", "", A::Error, "", "", 0, ""},
        {{"--db"}, "host=db", "", A::Error, "", "", 0, ""},
        {{"--help"}, nullptr, "", A::Help, "", "", 0, ""},
        {{"--version"}, nullptr, "", A::Version, "", "", 0, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        // The parser expects the program's name as first argument, as in argv, so it is put in
        // front. Without it the first option of each row would be taken for the name.
        const SupervisorCommandLine line = ParseSupervisorCommandLine(QStringList{"ketrin-supervisor"} + c.args,
                                                                      c.env ? QString::fromUtf8(c.env) : QString(),
                                                                      QString::fromUtf8(c.settingsToken));
        EXPECT_EQ(line.action, c.action) << line.text.toStdString();
        if (c.action == A::Error) {
            // An error has to be one non-empty line.
            EXPECT_TRUE(!line.text.isEmpty() && !line.text.contains('\n')) << line.text.toStdString();
        }
        // Options are compared only for a run. The empty texts and port 0 in the other rows just
        // fill the columns.
        if (c.action != A::Run)
            continue;
        EXPECT_EQ(line.options.db, c.db);
        EXPECT_EQ(line.options.address, c.address);
        EXPECT_EQ(line.options.port, c.port);
        EXPECT_EQ(line.options.token, c.token);
        EXPECT_EQ(line.options.images, c.images);
    }
}

// Each rule on a sequence made to show its own pattern (centre 0, sigma 1): the rules it breaks
// under each set, and the point that completes it.
TEST(Rules, EachRuleFiresOnItsOwnPatternAndNotOnTheOthers)
{
    // Fifteen points within 1 sigma that cross the centre and change direction often enough to
    // complete no run, trend or alternation, so only the rule on hugging the centre can fire.
    std::vector<double> cycle15;
    const double cycle[] = {0.2, 0.4, -0.3, -0.1, 0.5, -0.4};
    for (int i = 0; i < 15; ++i)
        cycle15.push_back(cycle[i % 6]);
    // Both alternate, and their lengths keep the rules apart: fourteen points at 0.5 are one short
    // of fifteen within 1 sigma, and eight at 1.5 are too few for the alternating rule. With the
    // sides changing, at most three of five lie beyond 1 sigma on the same side.
    std::vector<double> alternate14, wide8;
    for (int i = 0; i < 14; ++i)
        alternate14.push_back(i % 2 ? -0.5 : 0.5);
    for (int i = 0; i < 8; ++i)
        wide8.push_back(i % 2 ? -1.5 : 1.5);
    // The same pattern has different numbers in the two sets: two of three beyond 2 sigma is rule
    // 2 in one and rule 5 in the other. An empty set means the pattern must pass unnoticed there,
    // as eight on one side does under Nelson. The index counts from 0: in "six rising" the rise
    // starts at index 1 and its sixth point is index 6.
    const struct {
        const char *name;
        std::vector<double> values;
        std::set<int> we, nelson;
        size_t at;  // the point that completes the pattern
    } cases[] = {
        {"beyond 3 sigma", {0.5, -0.5, 0.5, -0.5, 3.5}, {1}, {1}, 4},
        {"two of three beyond 2 sigma", {0.5, -0.5, 2.5, 0.5, 2.5}, {2}, {5}, 4},
        {"four of five beyond 1 sigma", {-0.5, 1.5, 1.5, 0.5, 1.5, 1.5}, {3}, {6}, 5},
        {"eight on one side", {-0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5}, {4}, {}, 8},
        {"nine on one side", {-0.5, 0.3, 0.6, 0.3, 0.6, 0.3, 0.6, 0.3, 0.6, 0.3}, {4}, {2}, 9},
        {"six rising", {0.5, -0.8, -0.5, -0.2, 0.1, 0.4, 0.7}, {}, {3}, 6},
        {"fourteen alternating", alternate14, {}, {4}, 13},
        {"fifteen within 1 sigma", cycle15, {}, {7}, 14},
        {"eight none within 1 sigma", wide8, {}, {8}, 7},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (const Stats::RuleSet set : {Stats::RuleSet::WesternElectric, Stats::RuleSet::Nelson}) {
            const std::set<int> &expected = set == Stats::RuleSet::Nelson ? c.nelson : c.we;
            const std::vector<Stats::Violation> found = Stats::Violations(c.values, 0, 1, set);
            std::set<int> rules;
            for (const Stats::Violation &v : found)
                rules.insert(v.rule);
            // The whole set is compared, so an extra rule that fires fails the case just as a
            // missing one does.
            EXPECT_EQ(rules, expected) << Stats::RuleSetName(set).toStdString();
            for (const Stats::Violation &v : found) {
                // In the nine-point row the eight-point rule is already complete at index 8, while
                // the row's index 9 is meant for the nine-point rule. The index of Western
                // Electric rule 4 is therefore checked only in the row made for it.
                if (expected.count(v.rule) && (v.rule != 4 || set == Stats::RuleSet::Nelson || c.at == 8)) {
                    EXPECT_EQ(v.index, c.at) << "rule " << v.rule;
                }
            }
        }
    }
    // The zones are the row's own: the same values over a wider sigma break nothing.
    EXPECT_TRUE(Stats::Violations({0.5, -0.5, 0.5, -0.5, 3.5}, 0, 2, Stats::RuleSet::WesternElectric).empty());
    // With sigma 0 there are no zones to judge by, so the result is empty.
    EXPECT_TRUE(Stats::Violations({1, 2, 3}, 0, 0, Stats::RuleSet::Nelson).empty());
    Stats::RuleSet rules{};
    // Names are matched exactly, in lower case only.
    EXPECT_TRUE(Stats::ParseRuleSet("nelson", &rules));
    EXPECT_EQ(rules, Stats::RuleSet::Nelson);
    EXPECT_FALSE(Stats::ParseRuleSet("NELSON", &rules));
}

// Montgomery, Introduction to Statistical Quality Control, 6th ed., Example 8.5: n = 20,
// Cp-hat 2.29, 95 % interval from chi-square 8.91 and 32.85 on 19 degrees of freedom: 1.57 to
// 3.01; Example 8.6: n = 20, Cpk-hat 1.33, Bissell's 95 % two-sided interval 0.88 to 1.78 (its
// lower end is the one-sided bound at 97.5 %).
TEST(Capability, TheIntervalsOfAWorkedExample)
{
    // The first argument is the probability below the quantile, so 0.025 gives the small figure
    // and 0.975 the large one. The case with 2 degrees of freedom has a closed form, -2 ln(1 - p),
    // which allows a much tighter tolerance than the table values.
    EXPECT_NEAR(Stats::ChiSquareQuantile(0.025, 19), 8.9065, 5e-4);
    EXPECT_NEAR(Stats::ChiSquareQuantile(0.975, 19), 32.8523, 5e-4);
    EXPECT_NEAR(Stats::ChiSquareQuantile(0.975, 100), 129.561, 5e-3);
    EXPECT_NEAR(Stats::ChiSquareQuantile(0.5, 2), 2 * std::log(2.0), 1e-9);
    // Past a thousand degrees of freedom the approximation joins the exact figure.
    EXPECT_NEAR(Stats::ChiSquareQuantile(0.025, 1001) / Stats::ChiSquareQuantile(0.025, 1000), 1.0, 1.2e-3);
    EXPECT_NEAR(Stats::NormalQuantile(0.95), 1.644853627, 1e-8);
    EXPECT_NEAR(Stats::NormalQuantile(0.975), 1.959963985, 1e-8);
    const auto cp = Stats::CpInterval(2.29, 20);
    ASSERT_TRUE(cp);
    // The ends are Cp times the root of chi-square over its degrees of freedom: 2.29 * sqrt(8.9065
    // / 19) is about 1.568 and 2.29 * sqrt(32.8523 / 19) about 3.011.
    EXPECT_NEAR(cp->low, 1.57, 0.005);
    EXPECT_NEAR(cp->high, 3.01, 0.005);
    EXPECT_NEAR(*Stats::CpkLowerBound(1.33, 20, 0.975), 0.88, 0.005);
    // Leaving out the confidence means 95 % one-sided, hence the quantile 1.6449. In the root, 180
    // is 9 * 20 and 38 is 2 * 19; the bound comes to about 0.955, above the 0.88 at 97.5 %.
    EXPECT_NEAR(*Stats::CpkLowerBound(1.33, 20), 1.33 - 1.644853627 * std::sqrt(1.0 / 180 + 1.33 * 1.33 / 38), 1e-9);
    // One value leaves zero degrees of freedom, so there is no interval.
    EXPECT_FALSE(Stats::CpInterval(1.0, 1));
    // The summary carries them, and says "too few" under 25 values.
    std::vector<double> values;
    // A sine gives scattered values that are the same on each run, all between 9.9 and 10.1 and so
    // well inside the limits.
    for (int i = 0; i < 30; ++i)
        values.push_back(10 + 0.1 * std::sin(i * 1.7));
    const Stats::Summary s = Summarize(values, {9.0, 11.0});
    ASSERT_TRUE(s.cp && s.cpLow && s.cpHigh && s.cpkLow);
    EXPECT_LT(*s.cpLow, *s.cp);
    EXPECT_GT(*s.cpHigh, *s.cp);
    EXPECT_NEAR(*s.cpkLow, *Stats::CpkLowerBound(*s.cpk, 30), 1e-12);
    EXPECT_FALSE(s.tooFew);
    EXPECT_TRUE(Summarize(std::vector<double>(values.begin(), values.begin() + 24), {9.0, 11.0}).tooFew);
}

// What the server keeps of a row gives the figures its values give.
TEST(Capability, TheKeptMomentsGiveTheFiguresOfTheValues)
{
    // Values around 4.7e-9 that vary by 1 %: small enough that a fixed threshold suited to
    // ordinary readings would take their spread for zero.
    std::vector<double> values;
    for (int i = 0; i < 200; ++i)
        values.push_back(4.7e-9 * (1 + 0.01 * std::sin(i * 12.9898)));
    const Limits limits{4.5e-9, 4.9e-9};
    const Stats::Summary direct = Summarize(values, limits);
    // MomentsOf fills the remaining members; the shift and both sums are then rebuilt here around
    // another value of the row, and the figures must not depend on which one was taken.
    Stats::Moments kept = Stats::MomentsOf(values);
    kept.shift = values[17];  // any value of the row
    kept.sum = 0;
    kept.sumSquares = 0;
    for (double x : values) {
        // Summing differences from a value of the row keeps the digits that matter. The sums then
        // give the mean as shift + sum / n and the squared deviations as sumSquares - sum * sum /
        // n.
        kept.sum += x - kept.shift;
        kept.sumSquares += (x - kept.shift) * (x - kept.shift);
    }
    const Stats::Summary fromKept = Summarize(kept, limits, values);
    ExpectFigure(fromKept.mean, *direct.mean, "mean");
    ExpectFigure(fromKept.sd, *direct.sd, "sd");
    ExpectFigure(fromKept.cpk, *direct.cpk, "cpk");
    ExpectFigure(fromKept.ppk, *direct.ppk, "ppk");
    // A check that does not rest on the direct figures: a sine sampled over many phases has an sd
    // of its amplitude over sqrt 2, here about 3.32e-11.
    EXPECT_NEAR(*fromKept.sd, 4.7e-11 * std::sqrt(0.5), 4.7e-12);
}

// The AIAG Measurement Systems Analysis Reference Manual, 4th ed. (2010): its gage study of 10
// parts, appraisers A, B and C, 3 trials each. The ANOVA figures as published for these data in
// Minitab's Gage R&R Study (Crossed) example (GageData; process tolerance 8): the interaction's
// p 0.974, pooled; variance components repeatability 0.03997, reproducibility 0.05146, total gage
// R&R 0.09143, between parts 1.08645; %study variation 27.86, %tolerance 22.68, 4 distinct
// categories; the manual's ANOVA table: SS of the parts 88.3619, appraiser 3.1673, interaction 0.3590,
// equipment 2.7589, total 94.6471.
TEST(Gage, TheAnovaMethodOnThePublishedStudy)
{
    // Indexed by operator, then trial, then part: each row is one operator's pass over the ten
    // parts. The loops below must nest the same way or readings would go to the wrong cell.
    const double data[3][3][10] = {
        {{0.29, -0.56, 1.34, 0.47, -0.80, 0.02, 0.59, -0.31, 2.26, -1.36},
         {0.41, -0.68, 1.17, 0.50, -0.92, -0.11, 0.75, -0.20, 1.99, -1.25},
         {0.64, -0.58, 1.27, 0.64, -0.84, -0.21, 0.66, -0.17, 2.01, -1.31}},
        {{0.08, -0.47, 1.19, 0.01, -0.56, -0.20, 0.47, -0.63, 1.80, -1.68},
         {0.25, -1.22, 0.94, 1.03, -1.20, 0.22, 0.55, 0.08, 2.12, -1.62},
         {0.07, -0.68, 1.34, 0.20, -1.28, 0.06, 0.83, -0.34, 2.19, -1.50}},
        {{0.04, -1.38, 0.88, 0.14, -1.46, -0.29, 0.02, -0.46, 1.77, -1.49},
         {-0.11, -1.13, 1.09, 0.20, -1.07, -0.67, 0.01, -0.56, 1.45, -1.77},
         {-0.15, -0.96, 0.67, 0.11, -1.45, -0.49, 0.21, -0.49, 1.87, -2.16}},
    };
    GageStudy study;
    study.parts = 10;
    study.operators = 3;
    study.trials = 3;
    std::vector<GageValue> values;
    // Parts and trials are numbered from 1 and operators lettered from A, while the array counts
    // from 0. The last value pushed is operator C, trial 3, part 10.
    for (int o = 0; o < 3; ++o)
        for (int t = 0; t < 3; ++t)
            for (int p = 0; p < 10; ++p)
                values.push_back({p + 1, QString(QChar('A' + o)), t + 1, data[o][t][p]});
    QStringList operators;
    // The table also hands back the operators in the order it used. It is empty unless each cell
    // of the study is filled, hence the check before it is dereferenced.
    const auto table = GageTable(study, values, &operators);
    ASSERT_TRUE(table);
    EXPECT_EQ(operators, (QStringList{"A", "B", "C"}));
    const auto g = Stats::AnalyseGage(*table);
    ASSERT_TRUE(g);
    // The four parts add up to the total: 88.3619 + 3.1673 + 0.3590 + 2.7589 = 94.6471.
    EXPECT_NEAR(g->ssPart, 88.3619, 5e-5);
    EXPECT_NEAR(g->ssOperator, 3.1673, 5e-5);
    EXPECT_NEAR(g->ssInteraction, 0.3590, 5e-5);
    EXPECT_NEAR(g->ssError, 2.7589, 5e-5);
    EXPECT_NEAR(g->ssTotal, 94.6471, 5e-5);
    EXPECT_NEAR(g->pInteraction, 0.974, 5e-4);
    // With so high a p the interaction is merged into the error: (2.7589 + 0.3590) / (60 + 18) =
    // 0.03997, the repeatability below. Its own component is then exactly 0, and the gage total is
    // 0.03997 + 0.05146 = 0.09143.
    EXPECT_TRUE(g->interactionPooled);
    EXPECT_NEAR(g->repeatability, 0.03997, 5e-6);
    EXPECT_NEAR(g->reproducibility, 0.05146, 5e-6);
    EXPECT_EQ(g->interaction, 0);
    EXPECT_NEAR(g->grr, 0.09143, 5e-6);
    EXPECT_NEAR(g->part, 1.08645, 5e-6);
    // The percentages are ratios of standard deviations, not of variances: sqrt(0.09143 / 1.17788)
    // is 27.86 %, and 6 * sqrt(0.09143) / 8 is 22.68 % of the tolerance. The categories are 1.41 *
    // sqrt(1.08645 / 0.09143), about 4.86, cut down to 4 and not rounded.
    EXPECT_NEAR(g->PercentOfStudy(), 27.86, 5e-3);
    EXPECT_NEAR(*g->PercentOfTolerance(8.0), 22.68, 5e-3);
    EXPECT_EQ(g->DistinctCategories(), 4);
    // The three verdicts by percentage of study variation: 9.9 is still acceptable, 27.86
    // conditional and 30.1 no longer acceptable.
    EXPECT_EQ(Stats::VerdictOf(g->PercentOfStudy()), Stats::GageVerdict::Conditional);
    EXPECT_EQ(Stats::VerdictOf(9.9), Stats::GageVerdict::Acceptable);
    EXPECT_EQ(Stats::VerdictOf(30.1), Stats::GageVerdict::Unacceptable);
    // A study with a cell missing is not analysed.
    values.pop_back();
    EXPECT_FALSE(GageTable(study, values, &operators));
}

// The CSV of a table: quoted where it must be, a text a spreadsheet would run written as text.
TEST(Pages, TheCsvOfATableIsSafeToOpen)
{
    BoardStatus b;
    // Begins with an equals sign and contains quotes, so it needs both treatments: an apostrophe
    // in front to make it text, and quoting with the inner quotes doubled.
    b.serial = "=HYPERLINK(\"http://x\")";
    b.station = "line, 1";
    b.operatorName = "-2+3";
    b.result = "pass";
    // A negative number also starts with a minus sign but must stay a number, so it is expected
    // without the apostrophe that the operator's "-2+3" gets.
    b.ng = -1;
    const QByteArray bytes = Pages::BoardsCsv({b});
    // The UTF-8 byte order mark lets a spreadsheet recognise the encoding. It is three bytes long,
    // which is why the split below starts at 3.
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split("\r\n");
    // ASSERT, because the checks below index the first two lines.
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("Board,Attempt,Station")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith("\"'=HYPERLINK(\"\"http://x\"\")\",,\"line, 1\",,'-2+3,")) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains(",pass,,,0,-1,")) << lines[1].toStdString();
}
}  // namespace
