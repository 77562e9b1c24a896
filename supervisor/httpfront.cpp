#include "supervisor/httpfront.h"

#include <QCoreApplication>
#include <QTcpSocket>
#include <QTimer>
#include <sys/socket.h>

namespace {
class HttpFrontText {
    Q_DECLARE_TR_FUNCTIONS(HttpFrontText)
};

// What a refused connection may still send while its refusal reaches it, before it is cut.
constexpr qint64 kLingerBytes = 1 << 20;
constexpr int kLingerMs = 2000;

QString AddressKey(const QHostAddress &address)
{
    bool v4 = false;
    const quint32 ip4 = address.toIPv4Address(&v4);
    return v4 ? QHostAddress(ip4).toString() : address.toString();
}
}

struct HttpFront::Connection {
    enum class State {
        Head,     // waiting for a request's head (an idle connection too)
        Body,     // a small body being read and dropped
        Busy,     // the request is being answered
        Writing,  // the answer is on its way out
        Stream,   // the live channel
        Closing,  // refused: its answer goes out, what comes is dropped, then it is cut
    };
    QTcpSocket *socket = nullptr;
    QTimer *timer = nullptr;
    Ticket ticket = 0;
    QString address;
    State state = State::Head;
    bool trusted = false;
    bool keepAlive = true;
    bool heardAny = false;  // of the head now awaited
    qint64 since = 0;       // when it began to wait, for who gives way first
    qint64 bodyLeft = 0;
    qint64 lingerLeft = 0;
    Http::Request request;
};

HttpFront::HttpFront(Limits limits, QObject *parent) : QObject(parent), m_limits(limits)
{
    m_clock.start();
    connect(&m_tcp, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_tcp.nextPendingConnection())
            Admit(socket);
    });
}

HttpFront::~HttpFront()
{
    const QList<Connection *> all = m_connections.values();
    for (Connection *c : all)
        Drop(c);
}

quint16 HttpFront::Listen(const QHostAddress &address, quint16 port)
{
    if (!m_tcp.listen(address, port))
        return 0;
    return m_tcp.serverPort();
}

HttpFront::Connection *HttpFront::Find(Ticket ticket) const
{
    return m_connections.value(ticket, nullptr);
}

void HttpFront::Admit(QTcpSocket *socket)
{
    const QString address = AddressKey(socket->peerAddress());
    if (m_perAddress.value(address) >= m_limits.connectionsPerAddress && !Evict(address)) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    if (m_connections.size() >= m_limits.connections && !Evict(QString())) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    auto *c = new Connection;
    c->socket = socket;
    c->ticket = m_next++;
    c->address = address;
    c->request.peer = socket->peerAddress();
    c->timer = new QTimer(socket);
    c->timer->setSingleShot(true);
    // Qt reads no more from the network while this much waits: what one connection holds stays
    // bounded whatever its client sends.
    socket->setReadBufferSize(m_limits.head + m_limits.body);
    m_connections.insert(c->ticket, c);
    ++m_perAddress[address];
    connect(socket, &QTcpSocket::readyRead, this, [this, c] { Readable(c); });
    connect(socket, &QTcpSocket::bytesWritten, this, [this, c] { Written(c); });
    connect(socket, &QTcpSocket::disconnected, this, [this, c] { Drop(c); });
    connect(socket, &QTcpSocket::errorOccurred, this, [this, c] { Drop(c); });
    connect(c->timer, &QTimer::timeout, this, [this, c] { Expired(c); });
    Wait(c);
}

bool HttpFront::Evict(const QString &address)
{
    // The one that gives way: refused ones first, then those that wait for a request, those
    // without the token before those with it, the one that has waited longest first.
    Connection *chosen = nullptr;
    auto rank = [](const Connection *c) { return std::make_pair(c->state == Connection::State::Closing ? 0 : 1, c->trusted ? 1 : 0); };
    for (Connection *c : std::as_const(m_connections)) {
        if (!address.isEmpty() && c->address != address)
            continue;
        if (c->state != Connection::State::Head && c->state != Connection::State::Body && c->state != Connection::State::Closing)
            continue;
        if (!chosen || rank(c) < rank(chosen) || (rank(c) == rank(chosen) && c->since < chosen->since))
            chosen = c;
    }
    if (!chosen)
        return false;
    Drop(chosen);
    return true;
}

void HttpFront::Wait(Connection *c)
{
    c->state = Connection::State::Head;
    c->heardAny = false;
    c->since = m_clock.elapsed();
    c->request = Http::Request{};
    c->request.peer = c->socket->peerAddress();
    c->timer->start(m_limits.requestMs);
    // A request that came behind the last one is read now, not at the next bytes.
    if (c->socket->bytesAvailable() > 0) {
        const Ticket ticket = c->ticket;
        QTimer::singleShot(0, this, [this, ticket] {
            if (Connection *c = Find(ticket))
                Readable(c);
        });
    }
}

void HttpFront::Readable(Connection *c)
{
    QTcpSocket *socket = c->socket;
    switch (c->state) {
    case Connection::State::Head: {
        if (socket->bytesAvailable() <= 0)
            return;
        c->heardAny = true;
        const Http::Head head = Http::ParseHead(socket->peek(m_limits.head), m_limits.head);
        switch (head.result) {
        case Http::Head::Result::Incomplete:
            return;
        case Http::Head::Result::TooLarge:
            Refuse(c, Http::Status::HeaderFieldsTooLarge, HttpFrontText::tr("The request's head is too large."));
            return;
        case Http::Head::Result::Bad:
            Refuse(c, head.status, HttpFrontText::tr("This is not a request the supervisor understands."));
            return;
        case Http::Head::Result::Complete:
            break;
        }
        socket->skip(head.length);
        if (head.chunked || head.contentLength > m_limits.body) {
            // No page takes a body: refused before it is read.
            Refuse(c, Http::Status::PayloadTooLarge, HttpFrontText::tr("No page of the supervisor takes a body."));
            return;
        }
        c->request = head.request;
        c->request.peer = socket->peerAddress();
        c->keepAlive = head.keepAlive;
        c->bodyLeft = head.contentLength;
        c->state = Connection::State::Body;
        [[fallthrough]];
    }
    case Connection::State::Body: {
        if (c->bodyLeft > 0)
            c->bodyLeft -= socket->skip(std::min(c->bodyLeft, socket->bytesAvailable()));
        if (c->bodyLeft > 0)
            return;
        c->state = Connection::State::Busy;
        c->timer->stop();
        c->trusted = c->trusted || (trusted && trusted(c->request));
        if (handler)
            handler(c->ticket, c->request);
        else
            Reply(c->ticket, Http::Response("text/plain; charset=utf-8", QByteArray(), Http::Status::NotFound));
        return;
    }
    case Connection::State::Busy:
    case Connection::State::Writing:
        return;  // it waits in the buffer, which is bounded
    case Connection::State::Stream:
        socket->skip(socket->bytesAvailable());
        return;
    case Connection::State::Closing:
        c->lingerLeft -= socket->skip(socket->bytesAvailable());
        if (c->lingerLeft <= 0)
            Drop(c);
        return;
    }
}

void HttpFront::Reply(Ticket ticket, const Http::Response &response)
{
    Connection *c = Find(ticket);
    if (!c || c->state != Connection::State::Busy)
        return;
    c->state = Connection::State::Writing;
    c->timer->start(m_limits.writeMs);
    c->socket->write(Http::Serialize(response, c->keepAlive));
}

void HttpFront::Written(Connection *c)
{
    if (c->socket->bytesToWrite() > 0)
        return;
    if (c->state == Connection::State::Writing) {
        if (c->keepAlive) {
            Wait(c);
        } else {
            c->timer->stop();
            c->socket->disconnectFromHost();
        }
    } else if (c->state == Connection::State::Closing) {
        // The refusal is out: the client reads it while what it still sends is dropped.
        ::shutdown(static_cast<int>(c->socket->socketDescriptor()), SHUT_WR);
    }
}

void HttpFront::Expired(Connection *c)
{
    switch (c->state) {
    case Connection::State::Head:
        if (!c->heardAny && c->socket->bytesAvailable() == 0) {
            Drop(c);  // idle
            return;
        }
        [[fallthrough]];
    case Connection::State::Body:
        Refuse(c, Http::Status::RequestTimeout, HttpFrontText::tr("The request did not arrive whole in time."));
        return;
    case Connection::State::Writing:
    case Connection::State::Closing:
        Drop(c);  // a client that takes nothing
        return;
    case Connection::State::Busy:
    case Connection::State::Stream:
        return;
    }
}

void HttpFront::Refuse(Connection *c, Http::Status status, const QString &message)
{
    c->state = Connection::State::Closing;
    c->keepAlive = false;
    c->lingerLeft = kLingerBytes;
    c->timer->start(kLingerMs);
    c->socket->write(Http::Serialize(Http::Response("text/plain; charset=utf-8", message.toUtf8() + '\n', status), false));
    c->socket->skip(c->socket->bytesAvailable());
}

bool HttpFront::Stream(Ticket ticket, const Http::Headers &headers, const QByteArray &first)
{
    Connection *c = Find(ticket);
    if (!c || c->state != Connection::State::Busy)
        return false;
    if (m_streams >= m_limits.streams || m_streamsPerAddress.value(c->address) >= m_limits.streamsPerAddress)
        return false;
    c->state = Connection::State::Stream;
    c->keepAlive = false;
    c->timer->stop();
    ++m_streams;
    ++m_streamsPerAddress[c->address];
    QByteArray head = "HTTP/1.1 200 OK\r\n";
    for (const auto &[name, value] : headers)
        head += name + ": " + value + "\r\n";
    // The stream has no length: it ends when either side closes.
    head += "Connection: close\r\n\r\n";
    c->socket->write(head + first);
    return true;
}

void HttpFront::Broadcast(const QByteArray &bytes)
{
    const QList<Connection *> all = m_connections.values();
    for (Connection *c : all) {
        if (c->state != Connection::State::Stream)
            continue;
        if (c->socket->bytesToWrite() > m_limits.streamBacklog)
            Drop(c);  // its client reads nothing
        else
            c->socket->write(bytes);
    }
}

void HttpFront::CloseAll()
{
    m_tcp.close();
    const QList<Connection *> all = m_connections.values();
    for (Connection *c : all) {
        // Closing may end it at once (and drop it): only its ticket is asked after.
        const Ticket ticket = c->ticket;
        c->socket->flush();
        c->socket->disconnectFromHost();
        if (Connection *still = Find(ticket))
            Drop(still);
    }
}

void HttpFront::Drop(Connection *c)
{
    if (!m_connections.remove(c->ticket))
        return;
    if (--m_perAddress[c->address] <= 0)
        m_perAddress.remove(c->address);
    if (c->state == Connection::State::Stream) {
        --m_streams;
        if (--m_streamsPerAddress[c->address] <= 0)
            m_streamsPerAddress.remove(c->address);
    }
    QTcpSocket *socket = c->socket;
    socket->disconnect(this);
    c->timer->disconnect(this);
    c->timer->stop();
    if (socket->state() != QAbstractSocket::UnconnectedState && socket->bytesToWrite() == 0)
        socket->abort();
    socket->deleteLater();
    delete c;
}
