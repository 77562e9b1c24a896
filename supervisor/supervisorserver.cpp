#include "supervisor/supervisorserver.h"

#include <QCoreApplication>
#include <QDate>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QHttpServerResponse>
#include <QJsonDocument>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QUuid>
#include <functional>
#include <QtConcurrent>

#include "results/serverschema.h"
#include "supervisor/access.h"
#include "supervisor/html.h"
#include "supervisor/pages.h"

namespace {
class SupervisorServerText {
    Q_DECLARE_TR_FUNCTIONS(SupervisorServerText)
};

// The page's own script: on every event of the live channel it fetches the page's main part
// again and puts it in place. A fetch under way is followed by one more, never by a pile, and
// a page that takes long to make is asked again only after twice its time: a large workbook's
// page does not keep the server busy while the stations measure.
const char kLiveScript[] =
    "(function () {\n"
    "  var main = document.getElementById('main');\n"
    "  if (!main || !window.EventSource) return;\n"
    "  var busy = false, again = false, pause = 0;\n"
    "  function refresh() {\n"
    "    if (busy) { again = true; return; }\n"
    "    busy = true;\n"
    "    var began = Date.now();\n"
    "    fetch(location.href, {headers: {'X-Ketrin-Part': 'main'}, credentials: 'same-origin', cache: 'no-store'})\n"
    "      .then(function (r) { return r.ok ? r.text() : null; })\n"
    "      .then(function (t) { if (t !== null) { main.innerHTML = t; document.body.dataset.updated = Date.now(); } })\n"
    "      .catch(function () {})\n"
    "      .finally(function () {\n"
    "        var took = Date.now() - began;\n"
    "        pause = took > 500 ? 2 * took : 0;\n"
    "        setTimeout(function () { busy = false; if (again) { again = false; refresh(); } }, pause);\n"
    "      });\n"
    "  }\n"
    "  var events = new EventSource('/events');\n"
    "  events.onmessage = refresh;\n"
    "  events.onopen = function () { document.body.dataset.live = 'yes'; };\n"
    "})();\n";

// Nothing but the page itself: no script from elsewhere, no inline script, no frames.
const QByteArray kSecurityPolicy = "default-src 'none'; script-src 'self'; connect-src 'self'; style-src 'unsafe-inline'; "
                                   "img-src 'self' data:; frame-ancestors 'none'; base-uri 'none'; form-action 'self'";

QHttpServerResponse WithHeaders(QHttpServerResponse response)
{
    response.setHeader("Cache-Control", "no-store");
    response.setHeader("X-Content-Type-Options", "nosniff");
    response.setHeader("Referrer-Policy", "no-referrer");
    response.setHeader("Content-Security-Policy", kSecurityPolicy);
    return response;
}

QHttpServerResponse HtmlResponse(const QString &html, QHttpServerResponse::StatusCode status = QHttpServerResponse::StatusCode::Ok)
{
    return WithHeaders(QHttpServerResponse("text/html; charset=utf-8", html.toUtf8(), status));
}

QHttpServerResponse JsonResponse(const QJsonObject &json,
                                 QHttpServerResponse::StatusCode status = QHttpServerResponse::StatusCode::Ok)
{
    return WithHeaders(
        QHttpServerResponse("application/json", QJsonDocument(json).toJson(QJsonDocument::Compact), status));
}

// A day given as yyyy-MM-dd (local midnight) or a time in ISO 8601; invalid otherwise.
QDateTime Since(const QString &text)
{
    const QDate day = QDate::fromString(text, Qt::ISODate);
    if (day.isValid())
        return day.startOfDay();
    return QDateTime::fromString(text, Qt::ISODateWithMs);
}

bool IsSha256(const QString &text)
{
    if (text.size() != 64)
        return false;
    for (const QChar c : text) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
              || (c >= QLatin1Char('A') && c <= QLatin1Char('F'))))
            return false;
    }
    return true;
}
}

struct SupervisorServer::Request {
    QString path;
    QUrlQuery query;
    QByteArray part;  // X-Ketrin-Part: "main" for the main part only
    Access::Request access;
};

SupervisorServer::SupervisorServer(SupervisorOptions options, QString connectOptions, QObject *parent)
    : QObject(parent),
      m_options(std::move(options)),
      m_connectOptions(std::move(connectOptions)),
      m_listenName(QStringLiteral("ketrin-supervisor-listen-%1").arg(reinterpret_cast<quintptr>(this), 0, 16)),
      m_store(std::make_unique<ResultsStore>(m_connectOptions))
{
    m_pool.setMaxThreadCount(4);
    m_pool.setExpiryTimeout(-1);  // each thread keeps its connection
    m_coalesce.setSingleShot(true);
    m_coalesce.setInterval(kCoalesceMs);
    connect(&m_coalesce, &QTimer::timeout, this, [this] { Broadcast("data: changed\n\n"); });
    m_heartbeat.setInterval(kHeartbeatMs);
    connect(&m_heartbeat, &QTimer::timeout, this, [this] { Broadcast(": still here\n\n"); });
    m_listenCheck.setInterval(kListenCheckMs);
    connect(&m_listenCheck, &QTimer::timeout, this, &SupervisorServer::Listen);
}

SupervisorServer::~SupervisorServer()
{
    m_pool.waitForDone(5000);
    if (QSqlDatabase::contains(m_listenName)) {
        QSqlDatabase::database(m_listenName, false).close();
        QSqlDatabase::removeDatabase(m_listenName);
    }
}

int SupervisorServer::Listeners() const
{
    int n = 0;
    for (const QPointer<QTcpSocket> &s : m_listeners)
        n += !s.isNull();
    return n;
}

bool SupervisorServer::Start(QString *error)
{
    const QStringList pages = {QStringLiteral("/"),           QStringLiteral("/api/stations"),
                               QStringLiteral("/boards"),     QStringLiteral("/api/boards"),
                               QStringLiteral("/components"), QStringLiteral("/api/components"),
                               QStringLiteral("/component"),  QStringLiteral("/api/component"),
                               QStringLiteral("/board"),      QStringLiteral("/api/board"),
                               QStringLiteral("/gage"),       QStringLiteral("/api/gage"),
                               QStringLiteral("/live.js")};
    for (const QString &path : pages) {
        m_http.route(path, QHttpServerRequest::Method::Get, [this, path](const QHttpServerRequest &r) {
            Request request;
            request.path = path;
            request.query = r.query();
            request.part = r.value("X-Ketrin-Part");
            request.access.queryToken = request.query.hasQueryItem(QStringLiteral("token"))
                ? request.query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded)
                : QString();
            request.access.cookieHeader = r.value("Cookie");
            request.access.authorization = r.value("Authorization");
            return QtConcurrent::run(&m_pool, [this, request] { return Respond(request); });
        });
    }
    m_http.route(QStringLiteral("/events"), QHttpServerRequest::Method::Get,
                 [this](const QHttpServerRequest &r, QHttpServerResponder &&responder) { Events(r, std::move(responder)); });

    const QHostAddress address = m_options.address == QLatin1String("localhost") ? QHostAddress(QHostAddress::LocalHost)
                                                                                  : QHostAddress(m_options.address);
    m_port = m_http.listen(address, m_options.port);
    if (!m_port) {
        *error = SupervisorServerText::tr("Cannot listen on %1:%2.").arg(m_options.address).arg(m_options.port);
        return false;
    }
    Listen();
    m_heartbeat.start();
    m_listenCheck.start();
    return true;
}

void SupervisorServer::Listen()
{
    if (!QSqlDatabase::contains(m_listenName)) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_listenName);
        db.setConnectOptions(m_connectOptions);
    }
    QSqlDatabase db = QSqlDatabase::database(m_listenName, false);
    if (m_listening && db.isOpen() && QSqlQuery(db).exec(QStringLiteral("SELECT 1")))
        return;
    if (m_listening) {
        m_listening = false;
        db.close();
    }
    if (!db.open())
        return;  // tried again at the next check
    QSqlQuery(db).exec(QStringLiteral("SET default_transaction_read_only = on"));
    if (!db.driver()->subscribeToNotification(QLatin1String(ServerSchema::kNotifyChannel))) {
        db.close();
        return;
    }
    connect(db.driver(), qOverload<const QString &, QSqlDriver::NotificationSource, const QVariant &>(&QSqlDriver::notification),
            this, &SupervisorServer::Heard, Qt::UniqueConnection);
    m_listening = true;
    // What was committed while nobody listened is shown now.
    Heard();
}

void SupervisorServer::Heard()
{
    if (!m_coalesce.isActive())
        m_coalesce.start();
}

void SupervisorServer::Broadcast(const QByteArray &event)
{
    QList<QPointer<QTcpSocket>> alive;
    for (const QPointer<QTcpSocket> &s : std::as_const(m_listeners)) {
        if (s.isNull() || s->state() != QAbstractSocket::ConnectedState)
            continue;
        s->write(event);
        s->flush();
        alive << s;
    }
    m_listeners = alive;
}

void SupervisorServer::Events(const QHttpServerRequest &r, QHttpServerResponder &&responder)
{
    Access::Request access;
    access.cookieHeader = r.value("Cookie");
    access.authorization = r.value("Authorization");
    if (Access::Decide(m_options.token, access) != Access::Decision::Allowed) {
        responder.write(QHttpServerResponder::StatusCode::Forbidden);
        return;
    }
    QTcpSocket *socket = responder.socket();
    responder.writeStatusLine(QHttpServerResponder::StatusCode::Ok);
    responder.writeHeaders({{"Content-Type", "text/event-stream"},
                            {"Cache-Control", "no-store"},
                            {"X-Content-Type-Options", "nosniff"}});
    // The stream has no length: it ends when either side closes.
    responder.writeBody("retry: 1000\n: live\n\n");
    m_listeners << QPointer<QTcpSocket>(socket);
}

QHttpServerResponse SupervisorServer::Respond(const Request &request)
{
    using Status = QHttpServerResponse::StatusCode;
    switch (Access::Decide(m_options.token, request.access)) {
    case Access::Decision::Allowed:
        break;
    case Access::Decision::SetCookie: {
        // The token leaves the address: the page is asked again without it.
        QUrlQuery rest = request.query;
        rest.removeAllQueryItems(QStringLiteral("token"));
        const QString target = request.path + (rest.isEmpty() ? QString() : QLatin1Char('?') + rest.toString(QUrl::FullyEncoded));
        QHttpServerResponse response = HtmlResponse(QString(), Status::SeeOther);
        response.setHeader("Location", target.toUtf8());
        response.setHeader("Set-Cookie", Access::SetCookieHeader(m_options.token));
        return response;
    }
    case Access::Decision::Refused:
        if (request.path.startsWith(QLatin1String("/api/")))
            return JsonResponse(QJsonObject{{QStringLiteral("error"), QStringLiteral("token required")}}, Status::Unauthorized);
        return HtmlResponse(Html::Page(SupervisorServerText::tr("Token required"),
                                       Pages::ProblemBody(SupervisorServerText::tr(
                                           "This supervisor needs its token: open /?token=... once in this browser."))),
                            Status::Unauthorized);
    }

    if (request.path == QLatin1String("/live.js"))
        return WithHeaders(QHttpServerResponse("text/javascript; charset=utf-8", QByteArray(kLiveScript)));

    const bool json = request.path.startsWith(QLatin1String("/api/"));
    // /api/stations is the JSON of /, /api/boards of /boards and so on.
    QString page = json ? request.path.mid(4) : request.path;
    if (page == QLatin1String("/stations"))
        page = QStringLiteral("/");
    // format=csv: the page's table as CSV, to open in a spreadsheet.
    const bool csv = request.query.queryItemValue(QStringLiteral("format")) == QLatin1String("csv");
    QUrlQuery csvQuery = request.query;
    csvQuery.removeAllQueryItems(QStringLiteral("format"));
    csvQuery.addQueryItem(QStringLiteral("format"), QStringLiteral("csv"));
    const QString csvHref = Html::Escape(request.path + QLatin1Char('?') + csvQuery.toString(QUrl::FullyEncoded));
    auto reply = [&](const QString &title, const QString &body, const QJsonObject &object,
                     const std::function<QByteArray()> &table = {}) {
        if (csv && table) {
            QHttpServerResponse response = WithHeaders(QHttpServerResponse("text/csv; charset=utf-8", table()));
            response.setHeader("Content-Disposition", "attachment; filename=\"ketrin.csv\"");
            return response;
        }
        if (json)
            return JsonResponse(object);
        const QString withCsv = QString(body).replace(QLatin1String("href=\"?format=csv\""),
                                                      QStringLiteral("href=\"%1\"").arg(csvHref));
        return HtmlResponse(request.part == "main" ? withCsv : Html::Page(title, withCsv));
    };
    auto problem = [&](const QString &message, Status status) {
        if (json)
            return JsonResponse(QJsonObject{{QStringLiteral("error"), message}}, status);
        const QString body = Pages::ProblemBody(message);
        return HtmlResponse(request.part == "main" ? body : Html::Page(SupervisorServerText::tr("Ketrin supervisor"), body),
                            status);
    };
    Stats::RuleSet rules = m_options.rules;
    const QString rulesText = request.query.queryItemValue(QStringLiteral("rules"));
    if (!rulesText.isEmpty() && !Stats::ParseRuleSet(rulesText, &rules))
        return problem(SupervisorServerText::tr("rules must be we or nelson."), Status::BadRequest);
    QString error;
    if (page == QLatin1String("/")) {
        std::vector<StationStatus> stations;
        if (!m_store->Stations(QDate::currentDate().startOfDay(), &stations, &error))
            return problem(SupervisorServerText::tr("The results server cannot be read: %1").arg(error), Status::ServiceUnavailable);
        return reply(Pages::StationsTitle(), Pages::StationsBody(stations), Pages::StationsJson(stations),
                     [&] { return Pages::StationsCsv(stations); });
    }
    if (page == QLatin1String("/boards")) {
        auto item = [&](const char *name) { return request.query.queryItemValue(QLatin1String(name), QUrl::FullyDecoded); };
        Pages::BoardsForm form;
        form.station = item("station");
        form.operatorName = item("operator");
        form.lot = item("lot");
        form.result = item("result");
        form.since = item("since");
        form.until = item("until");
        // Without a day, the last week: a server of years is not read whole for one page.
        if (form.since.isEmpty())
            form.since = QDate::currentDate().addDays(-kDefaultBoardDays).toString(Qt::ISODate);
        BoardFilter filter;
        filter.station = form.station;
        filter.operatorName = form.operatorName;
        filter.lot = form.lot;
        filter.result = form.result;
        filter.since = Since(form.since);
        if (!filter.since.isValid())
            return problem(SupervisorServerText::tr("since must be a day (2026-12-24) or a time in ISO 8601."), Status::BadRequest);
        if (!form.until.isEmpty()) {
            // A day given is the whole of that day.
            const QDate day = QDate::fromString(form.until, Qt::ISODate);
            filter.until = day.isValid() ? day.addDays(1).startOfDay() : Since(form.until);
            if (!filter.until.isValid())
                return problem(SupervisorServerText::tr("until must be a day (2026-12-24) or a time in ISO 8601."),
                               Status::BadRequest);
        }
        if (!filter.result.isEmpty()
            && !QStringList{"pass", "fail", "incomplete", "abandoned"}.contains(filter.result))
            return problem(SupervisorServerText::tr("result must be pass, fail, incomplete or abandoned."), Status::BadRequest);
        std::vector<BoardStatus> boards;
        if (!m_store->Boards(filter, &boards, &error))
            return problem(SupervisorServerText::tr("The results server cannot be read: %1").arg(error), Status::ServiceUnavailable);
        QSqlDatabase db;
        ResultsStore::Features features;
        QString ignored;
        form.lots = m_store->Connect(&db, &features, &ignored) && features.boardLot;
        return reply(Pages::BoardsTitle(), Pages::BoardsBody(boards, form), Pages::BoardsJson(boards),
                     [&] { return Pages::BoardsCsv(boards); });
    }
    if (page == QLatin1String("/board")) {
        auto item = [&](const char *name) { return request.query.queryItemValue(QLatin1String(name), QUrl::FullyDecoded); };
        const QString session = item("session");
        const QString station = item("station"), serial = item("serial"), attemptText = item("attempt");
        std::optional<int> attempt;
        if (!attemptText.isEmpty()) {
            bool ok = false;
            attempt = attemptText.toInt(&ok);
            if (!ok)
                return problem(SupervisorServerText::tr("attempt must be a whole number."), Status::BadRequest);
        }
        if (serial.isEmpty() && QUuid::fromString(session).isNull())
            return problem(SupervisorServerText::tr("A board is its station, serial and attempt, or its session."),
                           Status::BadRequest);
        BoardStatus board;
        std::vector<ComponentValue> results;
        if (!m_store->Board(QUuid::fromString(session).toString(QUuid::WithoutBraces), station, serial, attempt, &board, &results,
                            &error))
            return problem(SupervisorServerText::tr("The results server cannot be read: %1").arg(error), Status::ServiceUnavailable);
        if (results.empty()) {
            board.serial = serial;
            board.session = session;
            if (json)
                return problem(SupervisorServerText::tr("No such board."), Status::NotFound);
        }
        return reply(Pages::BoardTitle(board), Pages::BoardBody(board, results), Pages::BoardJson(board, results),
                     [&] { return Pages::BoardCsv(board, results); });
    }
    if (page == QLatin1String("/gage")) {
        const QString study = request.query.queryItemValue(QStringLiteral("study"), QUrl::FullyDecoded);
        if (study.isEmpty()) {
            std::vector<GageStudy> studies;
            if (!m_store->GageStudies(&studies, &error))
                return problem(SupervisorServerText::tr("The results server cannot be read: %1").arg(error),
                               Status::ServiceUnavailable);
            return reply(Pages::GageTitle(), Pages::GageListBody(studies), Pages::GageListJson(studies),
                         [&] { return Pages::GageListCsv(studies); });
        }
        if (QUuid::fromString(study).isNull())
            return problem(SupervisorServerText::tr("study must be a study's identifier."), Status::BadRequest);
        GageStudy g;
        std::vector<GageValue> values;
        if (!m_store->Gage(QUuid::fromString(study).toString(QUuid::WithoutBraces), &g, &values, &error))
            return problem(error, Status::NotFound);
        return reply(Pages::GageStudyTitle(g), Pages::GageBody(g, values), Pages::GageJson(g, values),
                     [&] { return Pages::GageCsv(g, values); });
    }
    const QString sha = request.query.queryItemValue(QStringLiteral("workbook"), QUrl::FullyDecoded).toLower();
    if (!IsSha256(sha))
        return problem(SupervisorServerText::tr("workbook must be the SHA-256 of a workbook (64 hexadecimal digits)."),
                       Status::BadRequest);
    Pages::Workbook workbook;
    std::vector<ComponentValue> values;
    if (page == QLatin1String("/components")) {
        std::vector<KeptRow> kept;
        if (!m_store->Components(sha, &workbook, &values, &error, &kept))
            return problem(SupervisorServerText::tr("The results server cannot be read: %1").arg(error), Status::ServiceUnavailable);
        const std::vector<ComponentStats> rows = AnalyseComponents(values, rules, kept.empty() ? nullptr : &kept);
        return reply(Pages::ComponentsTitle(workbook), Pages::ComponentsBody(workbook, rows, rules),
                     Pages::ComponentsJson(workbook, rows, rules), [&] { return Pages::ComponentsCsv(rows); });
    }
    const QString loc = request.query.queryItemValue(QStringLiteral("loc"), QUrl::FullyDecoded);
    const QString station = request.query.queryItemValue(QStringLiteral("station"), QUrl::FullyDecoded);
    if (!m_store->Component(sha, loc, &workbook, &values, &error))
        return problem(SupervisorServerText::tr("The results server cannot be read: %1").arg(error), Status::ServiceUnavailable);
    // The stations of the row's boards, each its colour; one of them asked: only its boards count.
    QStringList stations;
    for (const ComponentValue &v : values) {
        if (!stations.contains(v.station))
            stations << v.station;
    }
    stations.sort();
    if (!station.isEmpty())
        values.erase(std::remove_if(values.begin(), values.end(), [&](const ComponentValue &v) { return v.station != station; }),
                     values.end());
    const std::vector<ComponentStats> rows = AnalyseComponents(values, rules);
    // One location may stand on two rows of a list: the first is shown.
    const ComponentStats *row = rows.empty() ? nullptr : &rows.front();
    if (json && !row)
        return problem(SupervisorServerText::tr("No results for this location."), Status::NotFound);
    return reply(Pages::ComponentTitle(workbook, loc), Pages::ComponentBody(workbook, loc, row, rules, stations, station),
                 row ? Pages::ComponentJson(workbook, *row, rules) : QJsonObject(),
                 [&] { return row ? Pages::ComponentCsv(*row) : QByteArray(); });
}
