#pragma once

#include <QObject>
#include <QString>

class QTimer;

// Hears the results server's notice of committed measurements, on a thread of its own (opening a
// connection to a server that is away can take seconds, which no page waits for). The notice's
// payload is never read: any login may send one, so it only ever says "look again". A lost
// connection is seen at once (the server closed it) or at the next check (a query), and a new
// one is tried every fraction of a second until the server is back. A hot standby hears no
// notices (LISTEN cannot run during recovery): there a look every kPollMs at the newest rows'
// arrival says "look again" instead, until the standby is promoted and listens.
class ChangeListener : public QObject {
    Q_OBJECT
public:
    // connectOptions: prepared for the driver (PrepareServerConnection).
    ChangeListener(QString connectOptions, QString channel);
    ~ChangeListener() override;

    static constexpr int kLookMs = 200;     // whether the server closed the connection; a new try while away
    static constexpr int kCheckMs = 5000;   // a query on the connection
    static constexpr int kPollMs = 500;     // the newest arrivals, on a standby
    static constexpr const char *kPollOverlap = "30 seconds";

public slots:
    // In the listener's thread.
    void Start();
    void Stop();

signals:
    // A commit was notified, or the connection is new (what came while nobody listened shows).
    void Heard();

private:
    void Look();
    bool Lost();
    void Connect();
    void Close();
    bool Poll();

    QString m_connectOptions;
    QString m_channel;
    QString m_name;
    QTimer *m_look = nullptr;
    qint64 m_lastCheck = 0;
    bool m_listening = false;
    bool m_standby = false;   // polled, not listening
    qint64 m_lastPoll = 0;
    QString m_watermark;      // the newest arrival seen
    QString m_seen;           // the count and newest arrival of the last look
};
