/*
 * Starts a browser process, finds the WebSocket address of its page and drives that page with JSON
 * commands. The constructor goes step by step: process, port file, list of targets, socket, first
 * command; a step that fails up to the open socket leaves its reason in m_problem and returns.
 * Later requests pass through Call(), which numbers a command and waits until the socket's handler
 * has filed the reply under that number in m_replies. Evaluate() builds on Call(); WaitFor(),
 * Text() and Navigate() build on Evaluate(). Waiting turns the Qt event loop, so other events are
 * handled during a call.
 */
#pragma once

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebSocket>
#include <unistd.h>

// A real headless Chromium driven over its DevTools protocol: started with a profile of its own
// in a temporary folder, on a debugging port it picks itself (loopback only), gone with the
// object. Ok() is false when no browser can be started here; Problem() says why.
class Browser {
public:
    Browser()
    {
        // Port 0 and a separate profile let several browsers run side by side without meeting on a
        // port or a profile lock.
        QStringList args = {QStringLiteral("--headless"), QStringLiteral("--disable-gpu"), QStringLiteral("--disable-quic"),
                            QStringLiteral("--no-first-run"), QStringLiteral("--disable-background-networking"),
                            QStringLiteral("--disable-component-update"), QStringLiteral("--disable-sync"),
                            QStringLiteral("--disable-dev-shm-usage"), QStringLiteral("--remote-debugging-port=0"),
                            QStringLiteral("--remote-debugging-address=127.0.0.1"),
                            QStringLiteral("--user-data-dir=") + m_profile.path()};
        if (::geteuid() == 0)
            args << QStringLiteral("--no-sandbox");  // the sandbox refuses root
        args << QStringLiteral("about:blank");
        // Errors go to the same channel as normal output, so readAll() below can put both into
        // m_problem.
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral("chromium"), args);
        if (!m_process.waitForStarted(10000)) {
            m_problem = QStringLiteral("chromium cannot be started: ") + m_process.errorString();
            return;
        }
        // The port it chose is written into the profile.
        QString port;
        QElapsedTimer t;
        t.start();
        // The file appears some time after the start, so it is polled; a missing or still empty
        // one leaves port empty for the next try. qWait() also lets QProcess notice that the
        // browser has ended, which stops the loop early.
        while (port.isEmpty() && t.elapsed() < 60000 && m_process.state() == QProcess::Running) {
            QFile f(m_profile.filePath(QStringLiteral("DevToolsActivePort")));
            if (f.open(QIODevice::ReadOnly))
                port = QString::fromLatin1(f.readLine()).trimmed();
            if (port.isEmpty())
                QTest::qWait(50);
        }
        if (port.isEmpty()) {
            m_problem = QStringLiteral("chromium gave no debugging port: ") + QString::fromLocal8Bit(m_process.readAll());
            return;
        }
        // A failed request gives an empty body, which parses to an empty array and ends at "lists
        // no page".
        const QJsonArray targets = QJsonDocument::fromJson(Get(QStringLiteral("http://127.0.0.1:%1/json/list").arg(port))).array();
        QString socketUrl;
        for (const QJsonValue &target : targets) {
            if (target[QStringLiteral("type")].toString() == QLatin1String("page"))
                socketUrl = target[QStringLiteral("webSocketDebuggerUrl")].toString();
        }
        if (socketUrl.isEmpty()) {
            m_problem = QStringLiteral("chromium lists no page");
            return;
        }
        // Replies carry the id of their command; events of the protocol have none and are dropped.
        // Connected before open(), so that no message is missed.
        QObject::connect(&m_socket, &QWebSocket::textMessageReceived, [this](const QString &text) {
            const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
            if (message.contains(QStringLiteral("id")))
                m_replies.insert(message[QStringLiteral("id")].toInt(), message);
        });
        // Ends on connected or after 20 seconds, whichever comes first; the socket's state then
        // tells which it was.
        QEventLoop loop;
        QObject::connect(&m_socket, &QWebSocket::connected, &loop, &QEventLoop::quit);
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        m_socket.open(QUrl(socketUrl));
        loop.exec();
        if (m_socket.state() != QAbstractSocket::ConnectedState) {
            m_problem = QStringLiteral("the DevTools socket does not open: ") + m_socket.errorString();
            return;
        }
        // A refused command has an error in place of the result, and a timed out one gives an
        // empty object; both leave m_ok false.
        m_ok = Call(QStringLiteral("Page.enable"), {}).contains(QStringLiteral("result"));
    }
    ~Browser()
    {
        m_socket.close();
        if (m_process.state() != QProcess::NotRunning) {
            // A polite end first, then a hard one: the process should be gone before its profile
            // is removed.
            m_process.terminate();
            if (!m_process.waitForFinished(10000)) {
                m_process.kill();
                m_process.waitForFinished(5000);
            }
        }
        // Its helpers may still write a file or two into the profile as they end.
        m_profile.setAutoRemove(false);
        // removeRecursively() returns false while something is left, for example a file written
        // during the removal, so it is tried again for up to 5 seconds.
        QElapsedTimer t;
        t.start();
        while (!QDir(m_profile.path()).removeRecursively() && t.elapsed() < 5000)
            QTest::qWait(50);
    }
    // The socket's handler holds this, so the object must stay where it was made.
    Browser(const Browser &) = delete;
    Browser &operator=(const Browser &) = delete;

    bool Ok() const { return m_ok; }
    QString Problem() const { return m_problem; }

    // Loads url and waits until the new document is complete (its own script has run).
    bool Navigate(const QString &url, int timeoutMs = 30000)
    {
        // The mark lives on the old window and is gone with it. Without it the wait below could
        // succeed at once on the old page, which is usually complete already. The url must bring a
        // new document: a jump to a fragment of the same page keeps the window, and the wait runs
        // out.
        Evaluate(QStringLiteral("window.__ketrinOldDocument = true"));
        if (!Call(QStringLiteral("Page.navigate"), {{QStringLiteral("url"), url}}).contains(QStringLiteral("result")))
            return false;
        return WaitFor(QStringLiteral("!window.__ketrinOldDocument && document.readyState === 'complete'"), timeoutMs);
    }

    // The value of a JavaScript expression in the page (a promise is awaited); undefined on an error.
    QJsonValue Evaluate(const QString &expression, int timeoutMs = 30000)
    {
        const QJsonObject reply = Call(QStringLiteral("Runtime.evaluate"),
                                       {{QStringLiteral("expression"), expression},
                                        {QStringLiteral("returnByValue"), true},
                                        {QStringLiteral("awaitPromise"), true}},
                                       timeoutMs);
        // Two results are nested, the command's and the expression's:
        // {"id":7,"result":{"result":{"type":"number","value":3}}} gives 3.
        const QJsonObject result = reply[QStringLiteral("result")].toObject();
        if (result.contains(QStringLiteral("exceptionDetails")))
            return QJsonValue(QJsonValue::Undefined);
        return result[QStringLiteral("result")].toObject()[QStringLiteral("value")];
    }

    // Waits until the expression is true in the page.
    bool WaitFor(const QString &expression, int timeoutMs = 30000)
    {
        QElapsedTimer t;
        t.start();
        do {
            // Only a real boolean true counts: toBool() makes false of 1 or "x", and of a missing
            // reply. A try gets the time that is left but at least 1000 ms, so with 200 ms left
            // the wait may run past timeoutMs.
            if (Evaluate(expression, std::max<qint64>(timeoutMs - t.elapsed(), 1000)).toBool())
                return true;
            QTest::qWait(20);
        } while (t.elapsed() < timeoutMs);
        return false;
    }

    // The rendered text of the first element that matches; no match reads as an empty string.
    QString Text(const QString &selector = QStringLiteral("body"))
    {
        return Evaluate(QStringLiteral("(document.querySelector(%1) || {innerText: ''}).innerText").arg(Literal(selector)))
            .toString();
    }

    // A text as a JavaScript string literal.
    static QString Literal(const QString &text)
    {
        // JSON escapes the text inside an array, then the brackets are cut off: a"b becomes
        // ["a\"b"] and then "a\"b".
        return QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact)).mid(1).chopped(1);
    }

private:
    // Sends one command and returns its whole reply, or an empty object on a timeout or a lost
    // connection. Ids are not reused, so a late reply cannot pass for that of a later command.
    QJsonObject Call(const QString &method, const QJsonObject &params, int timeoutMs = 30000)
    {
        const int id = ++m_id;
        m_socket.sendTextMessage(QString::fromUtf8(
            QJsonDocument(QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("method"), method},
                                      {QStringLiteral("params"), params}})
                .toJson(QJsonDocument::Compact)));
        QElapsedTimer t;
        t.start();
        // The handler that fills m_replies runs inside qWait(); a plain sleep here would never see
        // the reply.
        while (!m_replies.contains(id) && t.elapsed() < timeoutMs && m_socket.state() == QAbstractSocket::ConnectedState)
            QTest::qWait(5);
        return m_replies.take(id);
    }
    // A blocking GET. The body is copied out before the return, because the manager takes its
    // reply with it.
    static QByteArray Get(const QString &url)
    {
        QNetworkAccessManager manager;
        QNetworkReply *reply = manager.get(QNetworkRequest(QUrl(url)));
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        loop.exec();
        const QByteArray body = reply->readAll();
        reply->deleteLater();
        return body;
    }

    QTemporaryDir m_profile;
    QProcess m_process;
    QWebSocket m_socket;
    QHash<int, QJsonObject> m_replies;
    int m_id = 0;
    bool m_ok = false;
    QString m_problem;
};
