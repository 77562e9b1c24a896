#include "meter/meterreader.h"

#include <QCoreApplication>

#include "meter/packetcodec.h"

QString InstrumentText(const QString &identity, const QString &model)
{
    const QString answer = identity.trimmed();
    if (answer.isEmpty())
        return model;
    QStringList fields = answer.split(u',');
    if (fields.size() != 4)
        return answer;
    for (QString &f : fields)
        f = f.trimmed();
    return QCoreApplication::translate("MeterReader", "%1 %2, serial %3, firmware %4")
        .arg(fields[0], fields[1], fields[2], fields[3]);
}

std::unique_ptr<MeterReader> MeterReader::Create(const MeterSettings &settings, QObject *parent)
{
    // A protocol name that no codec carries gets the polled line meter, so there is no failure for
    // an unknown name. The streaming meter keeps a reference to the codec, which must outlive it.
    if (const PacketCodec *codec = CodecByName(settings.protocol))
        return std::make_unique<PacketStreamMeter>(settings, *codec, parent);
    return std::make_unique<ScpiLineMeter>(settings, parent);
}

MeterReader::MeterReader(const MeterSettings &settings, QObject *parent)
    : QObject(parent), m_settings(settings)
{
    m_deadline.setSingleShot(true);
    m_deadline.setTimerType(Qt::PreciseTimer);  // a coarse timer may end a deadline early
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        if (!m_busy)
            return;
        // A window that was busy (an office starting again) may find the answer waiting when
        // the deadline is seen: what came is read first.
        if (m_port.isOpen()) {
            m_port.waitForReadyRead(0);
            ReadyRead();
        }
        // Reading what was waiting may have answered the request, and then there is no deadline
        // left to report.
        if (m_busy)
            Deadline();
    });
    connect(&m_port, &QSerialPort::readyRead, this, &MeterReader::ReadyRead);
    connect(&m_port, &QSerialPort::errorOccurred, this, &MeterReader::PortError);
}

MeterReader::~MeterReader() = default;

bool MeterReader::Request(std::optional<Quantity> quantity, const std::optional<TestConditions> &conditions)
{
    if (m_busy)
        return false;
    m_busy = true;
    // Counted before the port is opened, so a request that fails to open it uses up a number too.
    ++m_serial;
    QString why;
    if (!EnsureOpen(&why)) {
        // Told from the event loop, as every answer is: the caller is back from this call first.
        QTimer::singleShot(0, this, [this, why] {
            // Close() may have ended the request before the event loop got here; then nothing is
            // told.
            if (m_busy)
                Fail(Fault::PortUnavailable, why);
        });
        return true;
    }
    Begin(quantity, conditions);
    return true;
}

// Waits for no reply. When a line fails, those before it have already been written. The lines
// bypass the record of conditions sent, so a caller that changes conditions this way needs
// ForgetConditions() afterwards.
bool MeterReader::SendCommands(const QStringList &lines, QString *why)
{
    if (m_busy) {
        *why = QCoreApplication::translate("MeterReader", "The meter on %1 is being read.").arg(PortName());
        return false;
    }
    if (!EnsureOpen(why))
        return false;
    for (const QString &line : lines)
        if (!WriteLine(line, why))
            return false;
    return true;
}

void MeterReader::SetWatching(bool on) { m_watching = on; }

// Emits nothing, so whoever waits for the request must drop it too. Watching stays set: a
// streaming meter resumes it when the port is next opened.
void MeterReader::Close()
{
    m_deadline.stop();
    m_busy = false;
    if (m_port.isOpen())
        m_port.close();
    PortClosed();
}

bool MeterReader::EnsureOpen(QString *why)
{
    // Opened() is skipped for a port already open, so the set-up commands go out once per opening
    // and not with each request.
    if (m_port.isOpen())
        return true;
    m_port.setPortName(PortName());
    m_port.setBaudRate(m_settings.baud);
    m_port.setDataBits(static_cast<QSerialPort::DataBits>(m_settings.dataBits));
    m_port.setParity(m_settings.SerialParity());
    m_port.setStopBits(m_settings.stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    {
        const QSignalBlocker quiet(m_port);  // the failure is told once, below
        if (!m_port.open(QIODevice::ReadWrite)) {
            *why = QCoreApplication::translate("MeterReader", "The meter port %1 cannot be opened: %2.").arg(PortName(), m_port.errorString());
            m_port.clearError();
            return false;
        }
    }
    // Runs after the signal blocker is gone, so a port error during set-up can reach PortError.
    Opened();
    return true;
}

void MeterReader::Answer(const MeterReading &reading)
{
    m_deadline.stop();
    // Cleared before the signal, so a slot may make the next request from inside it. Code that
    // runs after Answer or Fail must therefore not assume that no request is in flight.
    m_busy = false;
    emit this->reading(reading);
}

void MeterReader::Fail(Fault fault, const QString &message)
{
    m_deadline.stop();
    m_busy = false;
    emit failed(fault, message);
}

bool MeterReader::WriteLine(const QString &command, QString *why)
{
    // QSerialPort buffers the write: true means the whole line was accepted, not that it has left
    // the port. A later failure comes through PortError.
    const QByteArray bytes = (command + m_settings.terminator).toLatin1();
    if (m_port.write(bytes) == bytes.size())
        return true;
    *why = QCoreApplication::translate("MeterReader", "The command \"%1\" could not be sent to the meter on %2: %3.")
               .arg(command, PortName(), m_port.errorString());
    return false;
}

// False means the request has already been failed and told, so callers just return and send
// nothing more.
bool MeterReader::Write(const QString &command)
{
    QString why;
    if (WriteLine(command, &why))
        return true;
    Fail(Fault::WriteFailed, why);
    return false;
}

void MeterReader::ReadyRead()
{
    const QByteArray bytes = m_port.readAll();
    // The deadline handler may call this after readyRead has already emptied the port, so no bytes
    // is a normal case.
    if (!bytes.isEmpty())
        Bytes(bytes);
}

void MeterReader::PortError(QSerialPort::SerialPortError error)
{
    switch (error) {
    case QSerialPort::ResourceError:
    case QSerialPort::ReadError:
    case QSerialPort::WriteError:
        break;
    default:
        return;  // modem lines a line cannot set and the like leave the port working
    }
    if (!m_port.isOpen())
        return;
    // Taken before the error is cleared and the port closed, as both can replace the text.
    const QString why = m_port.errorString();
    m_port.clearError();
    // Closed at once; the next request opens it again.
    m_port.close();
    m_deadline.stop();
    m_busy = false;
    // The protocol state is dropped before the signal, so a slot that requests again at once
    // starts clean. The failure is told even when no request was in flight.
    PortClosed();
    emit failed(Fault::PortGone, QCoreApplication::translate("MeterReader", "The meter on %1 is gone: %2. Connect it again; the next reading opens the port "
                                    "again.")
                                     .arg(PortName(), why));
}

// --- polled line meter

ScpiLineMeter::ScpiLineMeter(const MeterSettings &settings, QObject *parent)
    : MeterReader(settings, parent), m_layout(settings.Layout()), m_templates(settings.Templates()),
      m_sendsConditions(settings.SendsConditions())
{
    m_settle.setSingleShot(true);
    m_settle.setTimerType(Qt::PreciseTimer);  // the wait is never shorter than settle_ms
    connect(&m_settle, &QTimer::timeout, this, [this] {
        if (m_busy)
            Query();
    });
    m_again.setSingleShot(true);
    connect(&m_again, &QTimer::timeout, this, [this] {
        if (m_busy)
            SendQuery();
    });
    m_grace.setSingleShot(true);
    connect(&m_grace, &QTimer::timeout, this, [this] {
        // The wait for a late answer may end before the identity's own (both last the timeout,
        // this one's timer is coarse): a question of who it is still unanswered is told as not
        // answered, as its own timer would have.
        if (!m_owed.empty() && m_owed.front() == kIdentityAsk) {
            m_identify.stop();
            emit identified(QString());
        }
        m_owed.clear();
        m_lines.Clear();
        if (m_busy)
            Ask();
    });
    m_identify.setSingleShot(true);
    m_identify.setTimerType(Qt::PreciseTimer);
    connect(&m_identify, &QTimer::timeout, this, [this] {
        // Not answered in time: the meter keeps its model setting as the instrument. A line that
        // comes after this is one no question owns.
        if (m_owed.empty() || m_owed.front() != kIdentityAsk)
            return;
        m_owed.pop_front();
        m_lines.Clear();
        emit identified(QString());
        IdentityDone();
    });
}

void ScpiLineMeter::Opened()
{
    m_function.reset();
    m_sent.Forget();
    m_identity.clear();
    for (const QString &command : m_templates.setup + m_settings.SetupCommands())
        if (!Write(command))
            return;
    // Once per opening, not with every reading: a new connection may be another meter.
    m_port.clear(QSerialPort::Input);
    Discard(m_port.readAll().size());
    m_lines.Clear();
    m_owed.clear();
    QString why;
    if (!WriteLine(QStringLiteral("*IDN?"), &why))
        return;
    m_owed.push_back(kIdentityAsk);
    m_identify.start(m_settings.timeoutMs);
}

void ScpiLineMeter::IdentityDone()
{
    if (m_owed.empty() && m_grace.isActive()) {
        m_grace.stop();
        m_lines.Clear();
        if (m_busy)
            Ask();
    }
}

void ScpiLineMeter::PortClosed()
{
    m_again.stop();
    m_grace.stop();
    m_settle.stop();
    m_identify.stop();
    m_function.reset();
    // The meter may be set by hand while the port is closed: everything goes again.
    m_sent.Forget();
    m_lines.Clear();
    m_owed.clear();
}

void ScpiLineMeter::Begin(std::optional<Quantity> quantity, const std::optional<TestConditions> &conditions)
{
    m_retried = false;
    m_sawNotReady = false;
    m_staleSeen = false;
    m_quantity = quantity;
    m_conditions = conditions;
    // While an older answer is owed, the question waits and the request's own deadline has not
    // started. With timeoutMs at 1000, a request can thus take 1000 ms of grace and then 1000 ms
    // for its answer, besides any settling time.
    if (m_owed.empty())
        Ask();
    else
        m_grace.start(m_settings.timeoutMs);
}

void ScpiLineMeter::Ask()
{
    const std::optional<Quantity> quantity = m_quantity;
    // What the reply is taken to measure if it does not say so itself: the function set last,
    // unless a branch below knows better.
    m_asked = m_function;
    if (m_conditions && m_sendsConditions) {
        const QStringList changes = m_sent.Changes(*m_conditions, m_templates);
        for (const QString &line : changes)
            if (!Write(line))
                return;
        m_asked = FunctionQuantity(m_conditions->function);
        // The deadline starts in Query(), after this wait, so settling does not use up the time
        // allowed for the answer.
        if (!changes.isEmpty() && m_settings.settleMs > 0) {
            // The first reading after a change can be off; nothing waits meanwhile.
            m_settle.start(m_settings.settleMs);
            return;
        }
        Query();
        return;
    }
    if (quantity) {
        const QString command = m_settings.FunctionCommand(*quantity);
        // Sent only on a change: for two capacitance rows in a row, the second sends no function
        // command. A quantity without a command leaves m_asked at the function set last.
        if (!command.isEmpty() && m_function != quantity) {
            if (!Write(command))
                return;
            m_function = quantity;
        }
        if (!command.isEmpty())
            m_asked = quantity;
    }
    Query();
}

void ScpiLineMeter::Query()
{
    // One deadline covers the first query and all its repeats, since they go through SendQuery()
    // and do not restart it.
    StartDeadline(m_settings.timeoutMs);
    SendQuery();
}

void ScpiLineMeter::SendQuery()
{
    // With an answer still owed, the input may hold part of it, and clearing would break the match
    // between lines and questions.
    if (m_owed.empty()) {
        // A line left over from before belongs to no question.
        m_port.clear(QSerialPort::Input);
        const QByteArray stale = m_port.readAll();
        Discard(stale.size());
        m_lines.Clear();
    }
    // A trigger is answered by nothing; the query after it is.
    if (!m_templates.trigger.isEmpty() && !Write(m_templates.trigger))
        return;
    // Noted only once the query is written. A repeat adds the same request number again, one entry
    // for each reply expected.
    if (Write(m_settings.query))
        m_owed.push_back(m_serial);
}

void ScpiLineMeter::Bytes(const QByteArray &bytes)
{
    if (m_owed.empty()) {
        Discard(bytes.size());
        return;
    }
    m_lines.Append(bytes);
    while (!m_owed.empty()) {
        const auto line = m_lines.TakeLine();
        if (!line)
            return;
        const quint64 serial = m_owed.front();
        m_owed.pop_front();
        if (serial == kIdentityAsk) {
            m_identify.stop();
            m_identity = QString::fromLatin1(line->trimmed());
            emit identified(m_identity);
            if (m_owed.empty() && m_grace.isActive()) {
                IdentityDone();
                return;
            }
            continue;
        }
        if (m_busy && serial == m_serial) {
            Line(*line);
        } else {
            StaleLine(*line, serial);
            // The late answer has come: the question of the waiting request goes out now.
            if (m_owed.empty() && m_grace.isActive()) {
                m_grace.stop();
                m_lines.Clear();
                if (m_busy)
                    Ask();
                return;
            }
        }
    }
    m_lines.Clear();
}

void ScpiLineMeter::StaleLine(const QByteArray &line, quint64 serial)
{
    // Counts only when it holds up a present request. Begin() resets it, and Deadline() uses it to
    // decide whether m_owed can still be relied on.
    m_staleSeen = m_busy;
    const std::optional<MeterReading> r = ParseScpiReply(line, m_layout);
    if (r && r->state == MeterReading::State::Value)
        emit late(*r, serial);
    else
        Discard(line.size());
}

void ScpiLineMeter::Line(const QByteArray &line)
{
    // A repeat is already due, so a further line before it is ignored.
    if (m_again.isActive())
        return;
    std::optional<MeterReading> r = ParseScpiReply(line, m_layout);
    if (!r) {
        // One repeat per request: the first unreadable reply sends the query again, the second
        // fails it, even with "not ready" replies in between. The reply is escaped because its raw
        // bytes could hold markup.
        if (m_retried) {
            Fail(Fault::Garbled, QCoreApplication::translate("MeterReader", "The meter on %1 sent a reply that "
                                                             "cannot be read: \"%2\".")
                                     .arg(PortName(), ShownBytes(line).toHtmlEscaped()));
            return;
        }
        m_retried = true;
        SendQuery();
        return;
    }
    if (r->state == MeterReading::State::NotReady) {
        m_sawNotReady = true;
        m_again.start(20);  // asked again until the deadline
        return;
    }
    // A quantity named in the reply wins over the one assumed from the function or conditions set.
    if (!r->quantity)
        r->quantity = m_asked;
    Answer(*r);
}

void ScpiLineMeter::Deadline()
{
    m_again.stop();
    // The query may still be answered late, and that answer is then told as late. But when a late
    // line came during this request too, the meter may have lost a question: the count of what
    // it owes is not to be trusted, and starts again from nothing.
    if (m_staleSeen) {
        m_owed.clear();
        m_lines.Clear();
    }
    // Tells a meter that replied without having a value from one that stayed silent.
    if (m_sawNotReady)
        Fail(Fault::NotReady, QCoreApplication::translate("MeterReader", "The meter on %1 had no value ready within "
                                                          "%2 ms.")
                                  .arg(PortName())
                                  .arg(m_settings.timeoutMs));
    else
        Fail(Fault::NoAnswer, QCoreApplication::translate("MeterReader", "The meter on %1 did not answer within %2 ms.")
                                  .arg(PortName())
                                  .arg(m_settings.timeoutMs));
}

// --- streaming meter

PacketStreamMeter::PacketStreamMeter(const MeterSettings &settings, const PacketCodec &codec, QObject *parent)
    : MeterReader(settings, parent), m_codec(codec)
{
    m_silence.setSingleShot(true);
    m_silence.setTimerType(Qt::PreciseTimer);
    connect(&m_silence, &QTimer::timeout, this, [this] {
        // During a request the deadline reports silence, so it is not told twice. The timer is
        // single-shot and is started again by a packet, by an opening or by SetWatching(true).
        if (m_watching && !m_busy)
            emit failed(Fault::NoAnswer, QCoreApplication::translate("MeterReader", "The meter on %1 sends no readable data.").arg(PortName()));
    });
}

void PacketStreamMeter::Opened()
{
    // The cable's interface is powered from the modem lines. A line without them (a pty) keeps
    // working: only a warning.
    const QSignalBlocker quiet(m_port);
    // Compared by address: RTS is raised for this one codec object and lowered for the others, so
    // a copy of it would not match.
    const bool rts = &m_codec == &kEs51919Codec;
    if (!m_port.setDataTerminalReady(true) || !m_port.setRequestToSend(rts))
        qWarning("meter: the modem lines of %s cannot be set: %s", qPrintable(PortName()),
                 qPrintable(m_port.errorString()));
    m_port.clearError();
    m_buffer.clear();
    if (m_watching)
        m_silence.start(kSilenceMs);
}

void PacketStreamMeter::PortClosed()
{
    m_buffer.clear();
    m_silence.stop();
}

void PacketStreamMeter::SetWatching(bool on)
{
    // Set before the port is opened, because Opened() looks at it. It stays set if opening fails,
    // so a later request that opens the port resumes the samples. Turning it off leaves the port
    // open.
    MeterReader::SetWatching(on);
    if (!on) {
        m_silence.stop();
        return;
    }
    QString why;
    if (!EnsureOpen(&why)) {
        emit failed(Fault::PortUnavailable, why);
        return;
    }
    m_silence.start(kSilenceMs);
}

void PacketStreamMeter::Begin(std::optional<Quantity>, const std::optional<TestConditions> &)
{
    // Zero makes the next packet count as the first, so a reading from before the request does not
    // help it settle.
    m_same = 0;
    m_packets = 0;
    StartDeadline(kSilenceMs);
}

void PacketStreamMeter::Bytes(const QByteArray &bytes)
{
    if (!m_busy && !m_watching) {
        Discard(bytes.size());
        return;
    }
    m_buffer.append(bytes);
    while (const auto r = TakePacket(m_codec, m_buffer)) {
        if (m_watching) {
            m_silence.start(kSilenceMs);
            emit sample(*r);
        }
        if (!m_busy)
            continue;
        // Each packet extends the deadline, so a value that keeps changing is ended by the packet
        // limit below and not by time.
        StartDeadline(kSilenceMs);
        ++m_packets;
        // With settleCount 3, the readings A A B B B count 1, 2, 1, 2, 3, and the fifth is the
        // answer.
        m_same = (m_same > 0 && SameReading(m_last, *r)) ? m_same + 1 : 1;
        m_last = *r;
        // With settleCount 3 the limit is 12 packets: "not ready" is passed over in the first 11,
        // and from the 12th it is treated like any other reading. qMax keeps the limit at 4 or
        // more.
        if (r->state == MeterReading::State::NotReady && m_packets < 4 * qMax(1, m_settings.settleCount))
            continue;
        // Tested before the limit, so a reading that settles on the last permitted packet is still
        // taken. HOLD needs no repeats.
        if (m_same >= m_settings.settleCount || r->hold) {
            Answer(*r);
            // The loop goes on after an answer, so the remaining packets leave the buffer and
            // still reach whoever is watching.
            continue;
        }
        if (m_packets >= 4 * qMax(1, m_settings.settleCount)) {
            Fail(Fault::NotSettled, QCoreApplication::translate("MeterReader", "The reading of the meter on %1 did not settle.").arg(PortName()));
            continue;
        }
    }
    // A buffer that never frames a packet does not grow without end.
    if (m_buffer.size() > 4096)
        m_buffer = m_buffer.right(m_codec.size);
}

void PacketStreamMeter::Deadline()
{
    // Reached when no packet could be decoded for 3000 ms, shown as 3 s; bytes that form no packet
    // do not extend the time.
    Fail(Fault::NoAnswer, QCoreApplication::translate("MeterReader", "The meter on %1 sent no readable data within %2 s.")
                              .arg(PortName())
                              .arg(kSilenceMs / 1000));
}
