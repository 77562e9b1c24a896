#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <memory>

#include "supervisor/access.h"
#include "supervisor/httpfront.h"
#include "supervisor/options.h"
#include "supervisor/pictures.h"
#include "supervisor/store.h"

class ChangeListener;

// The HTTP side: routes to the pages, the token, and the live channel. Pages are made on a pool
// of threads (each with its own connection to the results server), so a long page never holds
// up the live channel. The live channel is Server-Sent Events at /events: one event whenever the
// server notifies a commit of measurements (LISTEN on the stations' channel, on a thread of its
// own), gathered for kCoalesceMs and never more often than once per kMinEventGapMs whatever is
// notified; the page's script then fetches its main part again.
class SupervisorServer : public QObject {
    Q_OBJECT
public:
    // connectOptions: prepared for the driver (PrepareServerConnection).
    SupervisorServer(SupervisorOptions options, QString connectOptions, QObject *parent = nullptr);
    ~SupervisorServer() override;

    // Listens and starts hearing the server; false with the reason.
    bool Start(QString *error);
    // Every connection closed, to the browsers and to the results server.
    void Stop();
    quint16 Port() const { return m_port; }

    static constexpr int kCoalesceMs = 150;
    static constexpr int kMinEventGapMs = 1000;
    static constexpr int kHeartbeatMs = 15000;
    static constexpr int kDefaultBoardDays = 7;

private:
    struct Request;
    Http::Response Respond(const Request &request);
    // A result's picture from the shared folder, or why it is not served.
    Http::Response Picture(const BoardStatus &board, const std::vector<ComponentValue> &results, const QString &name,
                           const QString &sha256);
    void Handle(HttpFront::Ticket ticket, const Http::Request &request);
    void Events(HttpFront::Ticket ticket, const Http::Request &request);
    void Heard();
    void Changed();
    Access::Request AccessOf(const Http::Request &request) const;

    SupervisorOptions m_options;
    QString m_connectOptions;
    Access::CookieKey m_cookieKey;
    HttpFront m_http;
    QThreadPool m_pool;
    std::unique_ptr<ResultsStore> m_store;
    PictureFolder m_pictures;
    QThread m_listenThread;
    ChangeListener *m_listener = nullptr;
    QTimer m_coalesce;
    QTimer m_heartbeat;
    QElapsedTimer m_lastEvent;
    bool m_stopped = false;
    quint16 m_port = 0;
};
