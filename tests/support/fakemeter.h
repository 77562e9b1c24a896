#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

// A meter on the far end of a pseudo-terminal. As a polled line meter it answers each line it
// receives with what `answer` gives (written as separate pieces `pieceGapMs` apart; nothing:
// silence); as a streaming meter it sends `stream` packets over and over, or bytes on request.
class FakeMeter : public QObject {
    Q_OBJECT
public:
    explicit FakeMeter(QObject *parent = nullptr);
    ~FakeMeter() override;

    // Opens the peer end; false when it cannot be opened.
    bool Open(const QString &peer);
    void Close();

    std::function<QList<QByteArray>(const QByteArray &line)> answer;
    // What the meter answers to `*IDN?` (a line of its own, not given to `answer`); none: it
    // stays silent to it.
    std::optional<QByteArray> identity = QByteArray("FAKE INSTRUMENTS,LCR-100,FK000001,1.0.0");
    int pieceGapMs = 50;
    // Every line received (each command), terminators dropped, in order; when each came (ms
    // since the fake meter was made); and the terminator of the last one.
    QList<QByteArray> lines;
    QList<qint64> lineTimes;
    // The lines received so far, which are then forgotten.
    QList<QByteArray> TakeLines();
    QByteArray lastTerminator;
    int Queries(const QByteArray &query) const;

    // Streaming: the packets sent in turn every intervalMs, again and again.
    void StartStream(const QList<QByteArray> &packets, int intervalMs = 20);
    void StopStream();
    int packetsSent = 0;
    // Bytes written now, in pieces of `piece` bytes (0: at once).
    void Send(const QByteArray &bytes, int piece = 0);

private:
    void Readable();
    void WritePieces(QList<QByteArray> pieces, int gapMs);
    void Drain();
    QList<QPair<QByteArray, int>> m_queue;
    bool m_draining = false;

    QElapsedTimer m_clock;
    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QByteArray m_in;
    QTimer m_stream;
    QList<QByteArray> m_packets;
    int m_next = 0;
    bool m_skipLf = false;
};
