/*
 * Serves the supervisor's pages over HTTP and tells open pages when to fetch themselves again.
 * Handle answers the simple cases itself, copies the rest into a Request and runs Respond on the
 * pool; the finished response comes back to this object's thread to be sent. Respond checks
 * access, parses the query, reads the results through m_store and turns them into HTML, JSON or
 * CSV with the Pages functions. A notification goes from the listener's thread to Heard, which
 * arms a timer, then to Changed, which broadcasts to the streams opened by Events. Stop must run
 * before the members are destroyed, because it ends the threads that use them.
 */
#include "supervisor/supervisorserver.h"

#include <QCoreApplication>
#include <QDate>
#include <QJsonDocument>
#include <QSemaphore>
#include <QSqlDatabase>
#include <QUrlQuery>
#include <QUuid>
#include <functional>
#include <QtConcurrent>
#include <cstdio>

#include "results/serverschema.h"
#include "supervisor/changelistener.h"
#include "supervisor/html.h"
#include "supervisor/pages.h"
#include "supervisor/parameters.h"

namespace {
// Gives the free functions and lambdas here a tr() of their own. The class name is the translation
// context, so renaming it loses the texts already translated.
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

// Takes the response by value and hands it back with the common headers, so calls can be wrapped
// round a constructor. A caller that needs another value for one of them, as Picture does for
// Cache-Control, sets it afterwards.
Http::Response WithHeaders(Http::Response response)
{
    response.setHeader("Cache-Control", "no-store");
    response.setHeader("X-Content-Type-Options", "nosniff");
    response.setHeader("Referrer-Policy", "no-referrer");
    response.setHeader("Content-Security-Policy", kSecurityPolicy);
    return response;
}

Http::Response HtmlResponse(const QString &html, Http::Status status = Http::Status::Ok)
{
    return WithHeaders(Http::Response("text/html; charset=utf-8", html.toUtf8(), status));
}

Http::Response JsonResponse(const QJsonObject &json, Http::Status status = Http::Status::Ok)
{
    return WithHeaders(Http::Response("application/json", QJsonDocument(json).toJson(QJsonDocument::Compact), status));
}

// What the results server said goes to the log, never to a page: it may quote the statement.
// Control characters are shown as '?' there, so that a parameter cannot write the log's lines.
void LogServerError(const QString &page, const QString &error)
{
    QString text = error;
    // The loop changes the copy in place. A line feed or carriage return counts as Other_Control
    // too, so an error of several lines becomes one line in the log.
    for (QChar &c : text) {
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char('?');
    }
    // Both values go into one arg() call, which fills the places in a single pass: a "%1" or "%2"
    // inside the page or the error text is left as it stands.
    const QByteArray line = QStringLiteral("ketrin-supervisor: %1: the results server cannot be read: %2\n")
                                .arg(page, text)
                                .toLocal8Bit();
    std::fputs(line.constData(), stderr);
    std::fflush(stderr);
}
}

// What Respond needs from an Http::Request, copied out so that the pool's task owns its data and
// holds no reference to the request Handle was given. The time is taken once, so the access
// decision and a cookie made from it agree.
struct SupervisorServer::Request {
    QString path;
    QUrlQuery query;
    QByteArray part;  // X-Ketrin-Part: "main" for the main part only
    Access::Request access;
    qint64 now = 0;   // seconds since the epoch
};

// The parameters are moved from, so the later initialisers read m_options and m_connectOptions
// instead. This relies on those two being declared first in the class.
SupervisorServer::SupervisorServer(SupervisorOptions options, QString connectOptions, QObject *parent)
    : QObject(parent),
      m_options(std::move(options)),
      m_connectOptions(std::move(connectOptions)),
      m_http(m_options.limits),
      m_store(std::make_unique<ResultsStore>(m_connectOptions)),
      m_pictures(m_options.images)
{
    // Without a configured key a random one is made once, here, and kept for this object's life:
    // the checks and SetCookieHeader must work with the same key.
    m_cookieKey.key = m_options.cookieKey.isEmpty() ? Access::RandomKey() : m_options.cookieKey;
    // Hours become whole seconds, at least 1: 12 hours give 43200, and 0 or a negative number
    // gives 1.
    m_cookieKey.lifetimeSeconds = std::max<qint64>(1, static_cast<qint64>(m_options.cookieHours * 3600));
    m_pool.setMaxThreadCount(4);
    m_pool.setExpiryTimeout(-1);  // each thread keeps its connection
    m_coalesce.setSingleShot(true);
    // The timer is single-shot, so one burst of notifications ends in one call of Changed. Heard
    // starts it again for the next.
    connect(&m_coalesce, &QTimer::timeout, this, &SupervisorServer::Changed);
    m_heartbeat.setInterval(kHeartbeatMs);
    // A line that begins with a colon is a comment in Server-Sent Events: it keeps bytes moving on
    // an idle connection without firing onmessage, so no page is fetched for it.
    connect(&m_heartbeat, &QTimer::timeout, this, [this] { m_http.Broadcast(": still here\n\n"); });
    m_http.handler = [this](HttpFront::Ticket ticket, const Http::Request &request) { Handle(ticket, request); };
    // SetCookie counts here as well as Allowed, so a browser that brings the token in the address
    // for the first time is not treated as refused.
    m_http.trusted = [this](const Http::Request &request) {
        return Access::Decide(m_options.token, m_cookieKey, QDateTime::currentSecsSinceEpoch(), AccessOf(request))
            != Access::Decision::Refused;
    };
}

// Covers an owner that never called Stop; after an explicit Stop the second call returns at once.
// A QThread must not be destroyed while it runs, so this has to come before the members go.
SupervisorServer::~SupervisorServer()
{
    Stop();
}

// The order matters: first the timers, so that nothing more is broadcast, then the browsers'
// connections, then the listener and its thread, and last the pool with its database connections.
// A stopped server is not meant to start again, as m_stopped is not reset.
void SupervisorServer::Stop()
{
    if (m_stopped)
        return;
    m_stopped = true;
    m_heartbeat.stop();
    m_coalesce.stop();
    m_http.CloseAll();
    // The listener is null when Start was not called or could not listen; then there is no thread
    // to end.
    if (m_listener) {
        // Runs the listener's Stop on its own thread and waits for it, so that thread's event loop
        // must still be running: quit() comes after. Calling this from the listener's thread would
        // deadlock.
        QMetaObject::invokeMethod(m_listener, &ChangeListener::Stop, Qt::BlockingQueuedConnection);
        m_listenThread.quit();
        m_listenThread.wait();
        // Deleted only after wait() has returned, when no code can be running in the listener on
        // its own thread any more.
        delete m_listener;
        m_listener = nullptr;
    }
    // Each of the pool's threads closes its own connection: as many tasks as threads, each held
    // until all have begun, so that every thread takes one.
    m_pool.waitForDone(5000);
    const int threads = m_pool.maxThreadCount();
    QSemaphore begun;
    for (int i = 0; i < threads; ++i) {
        m_pool.start([this, &begun, threads] {
            // With 4 threads each task adds 1 and waits for 4. The fourth to begin makes up the 4,
            // and the tasks then take and give back 4 in turn. A task that waits 2 seconds in vain
            // goes on, and its release lets the others go on too.
            begun.release();
            begun.tryAcquire(threads, 2000);
            begun.release(threads);
            // A Qt SQL connection belongs to the thread that opened it, so it has to be closed
            // from there and not from the thread that calls Stop.
            m_store->Disconnect();
        });
    }
    // The tasks hold begun by reference, so they are waited for before it goes out of scope.
    m_pool.waitForDone(5000);
}

// Gathers the three places a caller can show the token or its cookie: the query, the Cookie header
// and the Authorization header. It decides nothing; a token missing from the query gives a null
// string.
Access::Request SupervisorServer::AccessOf(const Http::Request &r) const
{
    Access::Request access;
    access.queryToken =
        r.query.hasQueryItem(QStringLiteral("token")) ? r.query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded) : QString();
    access.cookieHeader = r.Value("cookie");
    access.authorization = r.Value("authorization");
    return access;
}

// The port is opened first, so a failure returns before the listener exists and Stop has nothing
// to undo for it. On success m_port holds the port that Listen reported.
bool SupervisorServer::Start(QString *error)
{
    // QHostAddress reads numeric addresses and does not look up names, so "localhost" is turned
    // into the IPv4 loopback address by hand.
    const QHostAddress address = m_options.address == QLatin1String("localhost") ? QHostAddress(QHostAddress::LocalHost)
                                                                                  : QHostAddress(m_options.address);
    m_port = m_http.Listen(address, m_options.port);
    if (!m_port) {
        *error = SupervisorServerText::tr("Cannot listen on %1:%2.").arg(m_options.address).arg(m_options.port);
        return false;
    }
    // Made without a parent, because Qt does not move an object with a parent to another thread.
    // Stop therefore deletes it.
    m_listener = new ChangeListener(m_connectOptions, QLatin1String(ServerSchema::kNotifyChannel));
    m_listener->moveToThread(&m_listenThread);
    // The listener lives on m_listenThread by now, so its Start runs there, once the thread is up.
    connect(&m_listenThread, &QThread::started, m_listener, &ChangeListener::Start);
    // Queued, so that Heard runs on this object's thread: m_coalesce and m_lastEvent are used
    // there without a lock.
    connect(m_listener, &ChangeListener::Heard, this, &SupervisorServer::Heard, Qt::QueuedConnection);
    m_listenThread.start();
    m_heartbeat.start();
    return true;
}

// Answers wrong methods, unknown paths and the live channel directly, and leaves the rest to the
// pool. Each ticket gets one Reply, or becomes a stream in Events.
void SupervisorServer::Handle(HttpFront::Ticket ticket, const Http::Request &r)
{
    // Respond treats whatever it does not recognise as the component page, so this list is what
    // keeps other paths out. A new page needs an entry here, a second one for its JSON, and its
    // own branch in Respond.
    static const QStringList pages = {QStringLiteral("/"),           QStringLiteral("/api/stations"),
                                      QStringLiteral("/boards"),     QStringLiteral("/api/boards"),
                                      QStringLiteral("/components"), QStringLiteral("/api/components"),
                                      QStringLiteral("/component"),  QStringLiteral("/api/component"),
                                      QStringLiteral("/board"),      QStringLiteral("/api/board"),
                                      QStringLiteral("/gage"),       QStringLiteral("/api/gage"),
                                      QStringLiteral("/picture"),    QStringLiteral("/live.js")};
    if (r.method != "GET") {
        Http::Response response = WithHeaders(Http::Response(
            "text/plain; charset=utf-8", SupervisorServerText::tr("The pages are only read (GET).").toUtf8() + '\n',
            Http::Status::MethodNotAllowed));
        response.setHeader("Allow", "GET");
        m_http.Reply(ticket, response);
        return;
    }
    if (r.path == QLatin1String("/events")) {
        Events(ticket, r);
        return;
    }
    if (!pages.contains(r.path)) {
        m_http.Reply(ticket, HtmlResponse(Html::Page(SupervisorServerText::tr("Ketrin supervisor"),
                                                     Pages::ProblemBody(SupervisorServerText::tr("There is no such page."))),
                                          Http::Status::NotFound));
        return;
    }
    Request request;
    request.path = r.path;
    request.query = r.query;
    request.part = r.Value("x-ketrin-part");
    request.access = AccessOf(r);
    request.now = QDateTime::currentSecsSinceEpoch();
    // Respond runs on a pool thread; with this as the context, the continuation runs on this
    // object's thread, so m_http is not used from the pool.
    QtConcurrent::run(&m_pool, [this, request] { return Respond(request); }).then(this, [this, ticket](const Http::Response &response) {
        m_http.Reply(ticket, response);
    });
}

void SupervisorServer::Heard()
{
    // Gathered a moment, and never more often than once a second: a login that notifies in a
    // loop does not make every open page rebuild.
    if (m_coalesce.isActive())
        return;
    // Before the first event the gap counts as already over, so the wait is 150 ms. If the last
    // event was 300 ms ago, the wait is 1000 - 300 = 700 ms; if it was 5 seconds ago, 150 ms
    // again.
    const qint64 since = m_lastEvent.isValid() ? m_lastEvent.elapsed() : kMinEventGapMs;
    m_coalesce.start(static_cast<int>(std::max<qint64>(kCoalesceMs, kMinEventGapMs - since)));
}

void SupervisorServer::Changed()
{
    // The gap is measured from the broadcast, not from the notification that led to it.
    m_lastEvent.start();
    // The event has no name, so it reaches the script's onmessage. The script does not read the
    // word "changed"; the empty line after it is what ends the event.
    m_http.Broadcast("data: changed\n\n");
}

void SupervisorServer::Events(HttpFront::Ticket ticket, const Http::Request &r)
{
    Access::Request access = AccessOf(r);
    access.queryToken = QString();  // the channel opens with the cookie or the header only
    // Only Allowed opens the stream; SetCookie is not enough, since this answer cannot send the
    // browser on to another address.
    if (Access::Decide(m_options.token, m_cookieKey, QDateTime::currentSecsSinceEpoch(), access) != Access::Decision::Allowed) {
        m_http.Reply(ticket, WithHeaders(Http::Response("text/plain; charset=utf-8", QByteArray(), Http::Status::Forbidden)));
        return;
    }
    // The first bytes tell the browser to reconnect after 1000 ms when the connection drops. On
    // success the ticket stays open as a stream and gets no Reply; on false it is still
    // unanswered, so the 503 below goes out on it.
    if (!m_http.Stream(ticket,
                       {{"Content-Type", "text/event-stream"}, {"Cache-Control", "no-store"}, {"X-Content-Type-Options", "nosniff"}},
                       "retry: 1000\n: live\n\n")) {
        Http::Response busy = WithHeaders(Http::Response(
            "text/plain; charset=utf-8", SupervisorServerText::tr("Too many pages are live at once.").toUtf8() + '\n',
            Http::Status::ServiceUnavailable));
        busy.setHeader("Retry-After", "60");
        m_http.Reply(ticket, busy);
    }
}

// Runs on the pool's threads, several requests at a time. The options and the cookie key it reads
// are not changed after the constructor. Access is decided before anything else, then the
// parameters are checked, and the store is asked last, so a bad request costs no query.
Http::Response SupervisorServer::Respond(const Request &request)
{
    using Status = Http::Status;
    switch (Access::Decide(m_options.token, m_cookieKey, request.now, request.access)) {
    case Access::Decision::Allowed:
        break;
    case Access::Decision::SetCookie: {
        // The token leaves the address: the page is asked again without it.
        QUrlQuery rest = request.query;
        // The other parameters are kept: /boards?token=X&lot=7 is sent on to /boards?lot=7, and
        // /?token=X to plain /. The 303 makes the browser ask with GET, now with the cookie.
        rest.removeAllQueryItems(QStringLiteral("token"));
        const QString target = request.path + (rest.isEmpty() ? QString() : QLatin1Char('?') + rest.toString(QUrl::FullyEncoded));
        Http::Response response = HtmlResponse(QString(), Status::SeeOther);
        response.setHeader("Location", target.toUtf8());
        response.setHeader("Set-Cookie", Access::SetCookieHeader(m_options.token, m_cookieKey, request.now));
        return response;
    }
    case Access::Decision::Refused:
        // A program that reads /api/ gets its refusal as JSON with a fixed, untranslated text; a
        // browser gets a page that tells how to give the token.
        if (request.path.startsWith(QLatin1String("/api/")))
            return JsonResponse(QJsonObject{{QStringLiteral("error"), QStringLiteral("token required")}}, Status::Unauthorized);
        return HtmlResponse(Html::Page(SupervisorServerText::tr("Token required"),
                                       Pages::ProblemBody(SupervisorServerText::tr(
                                           "This supervisor needs its token: open /?token=... once in this browser."))),
                            Status::Unauthorized);
    }

    // Comes after the access check, so the script needs the cookie or token like the pages, but
    // before the parameters, which mean nothing to it.
    if (request.path == QLatin1String("/live.js"))
        return WithHeaders(Http::Response("text/javascript; charset=utf-8", QByteArray(kLiveScript)));

    const bool json = request.path.startsWith(QLatin1String("/api/"));
    // /api/stations is the JSON of /, /api/boards of /boards and so on.
    QString page = json ? request.path.mid(4) : request.path;
    if (page == QLatin1String("/stations"))
        page = QStringLiteral("/");
    // format=csv: the page's table as CSV, to open in a spreadsheet.
    const bool csv = request.query.queryItemValue(QStringLiteral("format")) == QLatin1String("csv");
    QUrlQuery csvQuery = request.query;
    // Removed and added again, so that format stands there once, whatever the request held. On
    // /boards?lot=7 the link leads to /boards with lot=7 and format=csv, so the table downloaded
    // has the same filter as the page.
    csvQuery.removeAllQueryItems(QStringLiteral("format"));
    csvQuery.addQueryItem(QStringLiteral("format"), QStringLiteral("csv"));
    const QString csvHref = Html::Escape(request.path + QLatin1Char('?') + csvQuery.toString(QUrl::FullyEncoded));
    // Chooses the form of a good answer. CSV goes first, so /api/boards?format=csv gives CSV and
    // not JSON; table is a function so that the CSV is built only when asked for. In HTML the
    // body's plain CSV link gets the full address, and a request for the "main" part gets the body
    // without the page around it, which is what the live script puts in place.
    auto reply = [&](const QString &title, const QString &body, const QJsonObject &object,
                     const std::function<QByteArray()> &table = {}) {
        if (csv && table) {
            Http::Response response = WithHeaders(Http::Response("text/csv; charset=utf-8", table()));
            response.setHeader("Content-Disposition", "attachment; filename=\"ketrin.csv\"");
            return response;
        }
        if (json)
            return JsonResponse(object);
        const QString withCsv = QString(body).replace(QLatin1String("href=\"?format=csv\""),
                                                      QStringLiteral("href=\"%1\"").arg(csvHref));
        return HtmlResponse(request.part == "main" ? withCsv : Html::Page(title, withCsv));
    };
    // The same choice for an error, but without CSV: a request with format=csv gets its error as
    // HTML or JSON, with the status telling that it failed.
    auto problem = [&](const QString &message, Status status) {
        if (json)
            return JsonResponse(QJsonObject{{QStringLiteral("error"), message}}, status);
        const QString body = Pages::ProblemBody(message);
        return HtmlResponse(request.part == "main" ? body : Html::Page(SupervisorServerText::tr("Ketrin supervisor"), body),
                            status);
    };
    // The configured rules hold unless the query names others. This is checked for every page, so
    // a wrong rules value is a 400 even where no rules are used.
    Stats::RuleSet rules = m_options.rules;
    const QString rulesText = request.query.queryItemValue(QStringLiteral("rules"));
    if (!rulesText.isEmpty() && !Stats::ParseRuleSet(rulesText, &rules))
        return problem(SupervisorServerText::tr("rules must be we or nelson."), Status::BadRequest);
    // The server's own words go to the log; the page says only that it cannot be read, or the
    // store's own plain reason.
    auto unreadable = [&](const QString &error) {
        // Compared by its text, so the store has to report this case with exactly what
        // NoTableText() returns; any other wording ends in the log.
        if (error == ResultsStore::NoTableText())
            return problem(error, Status::ServiceUnavailable);
        LogServerError(request.path, error);
        return problem(SupervisorServerText::tr("The results server cannot be read now; the supervisor's log says why."),
                       Status::ServiceUnavailable);
    };
    // Returns nothing when the value may go to the results server, else the finished 400 response,
    // which the caller must return.
    auto sendable = [&](const char *name, const QString &value) {
        return Parameters::Sendable(value) ? std::optional<Http::Response>()
                                           : std::optional<Http::Response>(problem(
                                               SupervisorServerText::tr("%1 must not hold a NUL character.").arg(QLatin1String(name)),
                                               Status::BadRequest));
    };
    QString error;
    if (page == QLatin1String("/")) {
        std::vector<StationStatus> stations;
        // The start of today in this machine's time zone, worked out for each request, so it moves
        // on at midnight without a restart.
        if (!m_store->Stations(QDate::currentDate().startOfDay(), &stations, &error))
            return unreadable(error);
        return reply(Pages::StationsTitle(), Pages::StationsBody(stations), Pages::StationsJson(stations),
                     [&] { return Pages::StationsCsv(stations); });
    }
    if (page == QLatin1String("/boards")) {
        auto item = [&](const char *name) { return request.query.queryItemValue(QLatin1String(name), QUrl::FullyDecoded); };
        // The form keeps the text as typed, to be shown again on the page; the filter below takes
        // the checked and parsed values.
        Pages::BoardsForm form;
        form.station = item("station");
        form.operatorName = item("operator");
        form.lot = item("lot");
        form.result = item("result");
        form.since = item("since");
        form.until = item("until");
        // Only the free texts are checked here. The days are parsed and result is compared with a
        // fixed list, so they need no such check.
        for (const auto &[name, value] : {std::pair<const char *, const QString &>{"station", form.station},
                                          {"operator", form.operatorName},
                                          {"lot", form.lot}}) {
            if (auto refused = sendable(name, value))
                return std::move(*refused);
        }
        // Without a day, the last week: a server of years is not read whole for one page.
        if (form.since.isEmpty())
            form.since = QDate::currentDate().addDays(-kDefaultBoardDays).toString(Qt::ISODate);
        BoardFilter filter;
        filter.station = form.station;
        filter.operatorName = form.operatorName;
        filter.lot = form.lot;
        filter.result = form.result;
        filter.since = Parameters::Since(form.since);
        if (!filter.since.isValid())
            return problem(SupervisorServerText::tr("since must be a day (2026-12-24) or a time in ISO 8601."), Status::BadRequest);
        if (!form.until.isEmpty()) {
            // A day given is the whole of that day.
            const QDate day = QDate::fromString(form.until, Qt::ISODate);
            filter.until = day.isValid() ? day.addDays(1).startOfDay() : Parameters::Since(form.until);
            if (!filter.until.isValid())
                return problem(SupervisorServerText::tr("until must be a day (2026-12-24) or a time in ISO 8601."),
                               Status::BadRequest);
        }
        // Empty means boards of any result. The four words must match exactly, in lower case.
        if (!filter.result.isEmpty()
            && !QStringList{"pass", "fail", "incomplete", "abandoned"}.contains(filter.result))
            return problem(SupervisorServerText::tr("result must be pass, fail, incomplete or abandoned."), Status::BadRequest);
        std::vector<BoardStatus> boards;
        if (!m_store->Boards(filter, &boards, &error))
            return unreadable(error);
        QSqlDatabase db;
        ResultsStore::Features features;
        QString ignored;
        // Asks whether the database knows lots. A failure is ignored, since the boards are already
        // read: the form is then made with lots false. features is looked at only after Connect
        // has succeeded.
        form.lots = m_store->Connect(&db, &features, &ignored) && features.boardLot;
        return reply(Pages::BoardsTitle(), Pages::BoardsBody(boards, form), Pages::BoardsJson(boards),
                     [&] { return Pages::BoardsCsv(boards); });
    }
    // A picture is found through its board, so both addresses share the checks and the lookup and
    // part only after the board is read.
    if (page == QLatin1String("/board") || page == QLatin1String("/picture")) {
        const bool picture = page == QLatin1String("/picture");
        if (picture && (json || !m_pictures.Enabled()))
            return problem(SupervisorServerText::tr("No pictures are served: the supervisor was started without --images."),
                           Status::NotFound);
        auto item = [&](const char *name) { return request.query.queryItemValue(QLatin1String(name), QUrl::FullyDecoded); };
        const QString session = item("session");
        const QString station = item("station"), serial = item("serial"), attemptText = item("attempt");
        for (const auto &[name, value] : {std::pair<const char *, const QString &>{"station", station}, {"serial", serial}}) {
            if (auto refused = sendable(name, value))
                return std::move(*refused);
        }
        // Stays unset when no attempt is given, which the store can tell from attempt 0. Text such
        // as "2a" is refused, not read as 2.
        std::optional<int> attempt;
        if (!attemptText.isEmpty()) {
            bool ok = false;
            attempt = attemptText.toInt(&ok);
            if (!ok)
                return problem(SupervisorServerText::tr("attempt must be a whole number."), Status::BadRequest);
        }
        // A serial or a well-formed session is needed; a station or an attempt alone does not name
        // a board.
        if (serial.isEmpty() && QUuid::fromString(session).isNull())
            return problem(SupervisorServerText::tr("A board is its station, serial and attempt, or its session."),
                           Status::BadRequest);
        BoardStatus board;
        std::vector<ComponentValue> results;
        if (!m_store->Board(QUuid::fromString(session).toString(QUuid::WithoutBraces), station, serial, attempt, &board, &results,
                            &error))
            return unreadable(error);
        // Before the test for empty results: without results Picture finds no match and gives its
        // own 404.
        if (picture)
            return Picture(board, results, item("name"), item("sha"));
        // An unknown board is a 404 in JSON, while the page is still made, with the serial and
        // session that were asked for.
        if (results.empty()) {
            board.serial = serial;
            board.session = session;
            if (json)
                return problem(SupervisorServerText::tr("No such board."), Status::NotFound);
        }
        // Mark is given the results by pointer, so it has to run before the page, the JSON and the
        // CSV are made from them.
        m_pictures.Mark(board, &results);
        return reply(Pages::BoardTitle(board), Pages::BoardBody(board, results), Pages::BoardJson(board, results),
                     [&] { return Pages::BoardCsv(board, results); });
    }
    if (page == QLatin1String("/gage")) {
        const QString study = request.query.queryItemValue(QStringLiteral("study"), QUrl::FullyDecoded);
        // Without a study the page lists the studies there are; with one it shows that study.
        if (study.isEmpty()) {
            std::vector<GageStudy> studies;
            if (!m_store->GageStudies(&studies, &error))
                return unreadable(error);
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
    // What is left is /components and /component, and both need a workbook. The hash is put in
    // lower case first, so either case finds the same workbook.
    const QString sha = request.query.queryItemValue(QStringLiteral("workbook"), QUrl::FullyDecoded).toLower();
    if (!Parameters::IsSha256(sha))
        return problem(SupervisorServerText::tr("workbook must be the SHA-256 of a workbook (64 hexadecimal digits)."),
                       Status::BadRequest);
    Pages::Workbook workbook;
    std::vector<ComponentValue> values;
    if (page == QLatin1String("/components")) {
        std::vector<KeptRow> kept;
        if (!m_store->Components(sha, &workbook, &values, &error, &kept))
            return unreadable(error);
        // Rows kept for the workbook go into the analysis when there are any; null stands for
        // none.
        const std::vector<ComponentStats> rows = AnalyseComponents(values, rules, kept.empty() ? nullptr : &kept);
        return reply(Pages::ComponentsTitle(workbook), Pages::ComponentsBody(workbook, rows, rules),
                     Pages::ComponentsJson(workbook, rows, rules), [&] { return Pages::ComponentsCsv(rows); });
    }
    const QString loc = request.query.queryItemValue(QStringLiteral("loc"), QUrl::FullyDecoded);
    const QString station = request.query.queryItemValue(QStringLiteral("station"), QUrl::FullyDecoded);
    for (const auto &[name, value] : {std::pair<const char *, const QString &>{"loc", loc}, {"station", station}}) {
        if (auto refused = sendable(name, value))
            return std::move(*refused);
    }
    if (!m_store->Component(sha, loc, &workbook, &values, &error))
        return unreadable(error);
    // The stations of the row's boards, each its colour; one of them asked: only its boards count.
    QStringList stations;
    // Collected before the values of other stations are dropped and then sorted, so the list is
    // the same whichever station is asked. Values from B, A, B give A, B; with station=A only A's
    // values are analysed, but both names stay on the page.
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

// Sends the picture's bytes, or a whole HTML page with status 404 that says why not. It has no
// JSON form.
Http::Response SupervisorServer::Picture(const BoardStatus &board, const std::vector<ComponentValue> &results,
                                         const QString &name, const QString &sha256)
{
    auto refused = [](const QString &message) {
        return HtmlResponse(Html::Page(SupervisorServerText::tr("Ketrin supervisor"), Pages::ProblemBody(message)),
                            Http::Status::NotFound);
    };
    // Only a picture the server holds for one of this board's results, by its name and its hash.
    const auto result = std::find_if(results.begin(), results.end(), [&](const ComponentValue &v) {
        // A result without a picture never matches, even when the name asked is empty. The name
        // must match exactly; the hash may be in either letter case.
        return !v.imageName.isEmpty() && v.imageName == name && v.imageSha256.compare(sha256, Qt::CaseInsensitive) == 0;
    });
    if (result == results.end())
        return refused(SupervisorServerText::tr("This board has no such picture."));
    // The name and hash passed on are those of the stored result, not the text from the address.
    const PictureFolder::Look look =
        m_pictures.Find(m_pictures.FoldersOf(board), !board.serial.isEmpty(), result->imageName, result->imageSha256, true);
    if (look.state != PictureState::Found)
        return refused(Pages::PictureText(look.state));
    Http::Response response = WithHeaders(Http::Response("image/jpeg", look.bytes));
    // The address names the bytes by their hash: the browser may keep them.
    response.setHeader("Cache-Control", "private, max-age=3600");
    return response;
}
