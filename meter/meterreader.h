#pragma once

#include <QObject>
#include <QSerialPort>
#include <QTimer>
#include <deque>
#include <memory>
#include <optional>

#include "meter/meterreading.h"
#include "meter/metersettings.h"

// Reads the meter over a serial line without blocking: the port is opened on first use and kept
// open, bytes come through readyRead, deadlines are single-shot timers, and at most one request
// is in flight. A port error closes the port; the next request opens it again.
class MeterReader : public QObject {
    Q_OBJECT
public:
    enum class Fault {
        PortUnavailable,  // the port cannot be opened
        PortGone,         // the port failed while open (a USB meter pulled out)
        NoAnswer,         // nothing readable came before the deadline
        NotReady,         // the meter answered, but had no value before the deadline
        Garbled,          // a reply that cannot be read, also after one retry
        NotSettled,       // a streaming meter's value kept changing
        WriteFailed,
    };
    Q_ENUM(Fault)

    // The reader for the settings' protocol.
    static std::unique_ptr<MeterReader> Create(const MeterSettings &settings, QObject *parent = nullptr);
    ~MeterReader() override;

    // Asks for one reading of the quantity the current row wants (none: not known). Answered by
    // exactly one reading() or failed(); false, and nothing happens, while a request is in flight.
    // With conditions, a polled meter whose model takes them is first set to those that differ
    // from the ones last sent on this port, and read `settle_ms` later.
    bool Request(std::optional<Quantity> quantity = std::nullopt,
                 const std::optional<TestConditions> &conditions = std::nullopt);
    // Sends command lines now (the port opens when it is not open); false, with *why, when the
    // port cannot be opened, a request is in flight or a line cannot be written.
    bool SendCommands(const QStringList &lines, QString *why);
    // The meter was set behind the reader's back (a correction): every condition goes again.
    virtual void ForgetConditions() {}
    bool Busy() const { return m_busy; }
    // The number of the last request made (1, 2, ...): a late answer names the request it answers.
    quint64 RequestSerial() const { return m_serial; }
    // Streaming meters: every packet decoded while watching comes as sample(); the port opens
    // now. Polled meters have nothing to watch.
    virtual void SetWatching(bool on);
    bool Watching() const { return m_watching; }
    // Ends a request in flight without an answer and closes the port.
    void Close();
    bool IsOpen() const { return m_port.isOpen(); }
    QString PortName() const { return m_settings.EffectivePort(); }
    const MeterSettings &Settings() const { return m_settings; }
    // Bytes that came while nothing was asked, dropped.
    qint64 DiscardedBytes() const { return m_discarded; }
    // What the meter answered to `*IDN?` on this port, trimmed; empty until it has answered, and
    // for a meter that does not answer it in time or is not asked (a streaming meter).
    const QString &Identity() const { return m_identity; }

signals:
    void reading(const MeterReading &reading);
    void sample(const MeterReading &reading);
    void failed(MeterReader::Fault fault, const QString &message);
    // The answer to an earlier request that had already failed (no answer in time), come late.
    void late(const MeterReading &reading, quint64 serial);
    // The meter answered `*IDN?` (asked once each time the port opens); empty: it did not answer
    // in time.
    void identified(const QString &identity);

protected:
    explicit MeterReader(const MeterSettings &settings, QObject *parent);
    bool EnsureOpen(QString *why);
    // After the port has opened: set-up commands, modem lines.
    virtual void Opened() {}
    virtual void Begin(std::optional<Quantity> quantity, const std::optional<TestConditions> &conditions) = 0;
    virtual void Bytes(const QByteArray &bytes) = 0;
    virtual void Deadline() = 0;
    virtual void PortClosed() {}
    void Answer(const MeterReading &reading);
    void Fail(Fault fault, const QString &message);
    void StartDeadline(int ms) { m_deadline.start(ms); }
    // One command line to the meter; a line that cannot be sent fails the reading.
    bool Write(const QString &command);
    // The same without failing anything: false with *why set.
    bool WriteLine(const QString &command, QString *why);
    void Discard(qint64 n) { m_discarded += n; }

    MeterSettings m_settings;
    QSerialPort m_port;
    bool m_busy = false;
    bool m_watching = false;
    quint64 m_serial = 0;
    QString m_identity;

private:
    void ReadyRead();
    void PortError(QSerialPort::SerialPortError error);

    QTimer m_deadline;
    qint64 m_discarded = 0;
};

// The instrument a board is measured with: the meter's `*IDN?` answer as "maker model, serial S,
// firmware F" (the whole answer when it is not four comma-separated fields), or the model setting
// when the meter has not told who it is.
QString InstrumentText(const QString &identity, const QString &model);

// A polled line meter: sends the query and reads one comma-separated reply line. Each time the
// port opens it asks `*IDN?` once, after the set-up commands; a request made meanwhile waits
// for that answer (at most the timeout) before it asks its own question.
class ScpiLineMeter : public MeterReader {
    Q_OBJECT
public:
    explicit ScpiLineMeter(const MeterSettings &settings, QObject *parent = nullptr);
    void ForgetConditions() override { m_sent.Forget(); }

protected:
    void Opened() override;
    void Begin(std::optional<Quantity> quantity, const std::optional<TestConditions> &conditions) override;
    void Bytes(const QByteArray &bytes) override;
    void Deadline() override;
    void PortClosed() override;

private:
    void Ask();
    void Query();
    void SendQuery();
    void Line(const QByteArray &line);
    void StaleLine(const QByteArray &line, quint64 serial);
    // The question of the meter's identity was answered, or given up (its timeout): a request
    // that waited for it asks its own question now.
    void IdentityDone();
    // Requests are numbered from 1: this marks the `*IDN?` among the questions owed.
    static constexpr quint64 kIdentityAsk = 0;

    // The request of every query sent whose reply line has not come yet, oldest first. A meter
    // answers in order: a line answers the oldest of them, so a late reply is never taken for
    // the answer to the question asked after it. A request made while an answer is owed first
    // gives it the time of one more timeout to come; after that the meter is taken to have lost
    // the question.
    std::deque<quint64> m_owed;
    QTimer m_grace;
    std::optional<Quantity> m_quantity;  // of the request waiting for its question
    std::optional<TestConditions> m_conditions;  // the same
    bool m_staleSeen = false;  // a late line came during the present request
    ScpiLineBuffer m_lines;
    ScpiLayout m_layout;
    std::optional<Quantity> m_function;  // the quantity of the function command sent last
    std::optional<Quantity> m_asked;
    bool m_retried = false;
    bool m_sawNotReady = false;
    QTimer m_again;  // asks again after a "no data" reply
    MeterTemplates m_templates;
    bool m_sendsConditions;  // the settings set the meter to each row's conditions
    SentConditions m_sent;
    QTimer m_settle;  // after a change of conditions, until the reading is asked for
    QTimer m_identify;  // the time `*IDN?` is given to be answered
};

struct PacketCodec;

// A meter that streams packets without being asked: a request takes the next settled reading
// (the same one `settle_count` times in a row, or one shown with HOLD).
class PacketStreamMeter : public MeterReader {
    Q_OBJECT
public:
    // No valid packet for this long: the meter is not sending.
    static constexpr int kSilenceMs = 3000;
    PacketStreamMeter(const MeterSettings &settings, const PacketCodec &codec, QObject *parent = nullptr);
    void SetWatching(bool on) override;

protected:
    void Opened() override;
    void Begin(std::optional<Quantity> quantity, const std::optional<TestConditions> &conditions) override;
    void Bytes(const QByteArray &bytes) override;
    void Deadline() override;
    void PortClosed() override;

private:
    const PacketCodec &m_codec;
    QByteArray m_buffer;
    MeterReading m_last;
    int m_same = 0;
    int m_packets = 0;
    QTimer m_silence;  // while watching: a meter gone quiet is reported once
};
