/*
 * Plays the instrument's end of a serial line from the Qt event loop. Readable cuts the incoming
 * bytes into lines, records them with their times and passes the replies to WritePieces, which the
 * streaming timer also feeds through Send. One queue paces all output. Open begins with Close,
 * which stops the stream, so StartStream belongs after Open.
 */
#include "fakemeter.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

FakeMeter::FakeMeter(QObject *parent) : QObject(parent)
{
    m_clock.start();
    connect(&m_stream, &QTimer::timeout, this, [this] {
        if (m_packets.isEmpty())
            return;
        Send(m_packets[m_next]);
        ++packetsSent;
        // Goes round the packets: with three, the indexes run 0, 1, 2, 0.
        m_next = (m_next + 1) % m_packets.size();
    });
}

FakeMeter::~FakeMeter() { Close(); }

bool FakeMeter::Open(const QString &peer)
{
    Close();
    // Non-blocking, as Readable reads until nothing is left and would otherwise hang there.
    m_fd = ::open(QFile::encodeName(peer).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0)
        return false;
    termios t{};
    // Raw mode keeps the terminal layer from echoing, translating CR and LF or holding bytes back
    // until a line is complete.
    if (::tcgetattr(m_fd, &t) == 0) {
        cfmakeraw(&t);
        ::tcsetattr(m_fd, TCSANOW, &t);
    }
    m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &FakeMeter::Readable);
    return true;
}

void FakeMeter::Close()
{
    m_stream.stop();
    // The notifier goes before the descriptor it watches is closed.
    m_notifier.reset();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_in.clear();
}

int FakeMeter::Queries(const QByteArray &query) const { return int(lines.count(query)); }

QList<QByteArray> FakeMeter::TakeLines()
{
    // Queries counts in lines, so it starts again from zero after this.
    QList<QByteArray> taken;
    taken.swap(lines);
    lineTimes.clear();
    return taken;
}

void FakeMeter::Readable()
{
    char buffer[256];
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        // A notifier left enabled would keep firing on the failed descriptor.
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            m_notifier->setEnabled(false);  // the other end hung up
        if (n <= 0)
            break;
        m_in.append(buffer, int(n));
    }
    // The line feed of a CR LF that came apart from its CR.
    if (m_skipLf && m_in.startsWith('\n')) {
        m_in.remove(0, 1);
        lastTerminator += '\n';
    }
    m_skipLf = false;
    for (;;) {
        qsizetype end = -1;
        for (qsizetype i = 0; i < m_in.size(); ++i)
            if (m_in[i] == '\n' || m_in[i] == '\r') {
                end = i;
                break;
            }
        if (end < 0)
            return;
        qsizetype after = end + 1;
        if (m_in[end] == '\r' && after < m_in.size() && m_in[after] == '\n')
            ++after;
        const QByteArray line = m_in.left(end);
        lastTerminator = m_in.mid(end, after - end);
        m_in.remove(0, after);
        // "A\r\nB\r" gives A, then B ended by a bare CR with nothing behind it. If the next read
        // starts with LF, that byte completes B's terminator instead of ending an empty line.
        m_skipLf = m_in.isEmpty() && lastTerminator == "\r";
        if (line.isEmpty())
            continue;
        lines << line;
        lineTimes << m_clock.elapsed();
        // An unset identity means silence; the query is recorded but not offered to answer.
        if (line == "*IDN?") {
            if (identity)
                WritePieces({*identity + "\n"}, 0);
        } else if (answer) {
            WritePieces(answer(line), pieceGapMs);
        }
    }
}

void FakeMeter::WritePieces(QList<QByteArray> pieces, int gapMs)
{
    // One queue: pieces of two writes never mix, as on a real line.
    for (const QByteArray &p : pieces)
        m_queue.append({p, gapMs});
    if (!m_draining)
        Drain();
}

void FakeMeter::Drain()
{
    m_draining = false;
    // If the port is closed when the timer fires, the remaining pieces are dropped.
    if (m_queue.isEmpty() || m_fd < 0) {
        m_queue.clear();
        return;
    }
    const auto [bytes, gap] = m_queue.takeFirst();
    if (::write(m_fd, bytes.constData(), size_t(bytes.size())) != bytes.size())
        qWarning("fake meter: a write fell short");
    if (m_queue.isEmpty())
        return;
    // While set, WritePieces only appends, so the gap after this piece is kept.
    m_draining = true;
    QTimer::singleShot(gap, this, [this] { Drain(); });
}

void FakeMeter::StartStream(const QList<QByteArray> &packets, int intervalMs)
{
    m_packets = packets;
    m_next = 0;
    // The first packet goes out after one interval, not at once.
    m_stream.start(intervalMs);
}

void FakeMeter::StopStream() { m_stream.stop(); }

void FakeMeter::Send(const QByteArray &bytes, int piece)
{
    if (piece <= 0 || piece >= bytes.size()) {
        WritePieces({bytes}, 0);
        return;
    }
    // Ten bytes with piece 4 go as 4, 4 and 2, about 5 ms apart.
    QList<QByteArray> pieces;
    for (qsizetype i = 0; i < bytes.size(); i += piece)
        pieces << bytes.mid(i, piece);
    WritePieces(pieces, 5);
}
