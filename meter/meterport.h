#pragma once

#include <QByteArray>
#include <QSerialPort>
#include <QString>

// The frame that sets the meter going: DC1, the digits 00101, ETX.
inline const QByteArray kMeterCommand("\x11" "00101" "\x03", 7);
// A write that has not gone out by then has failed.
inline constexpr int kMeterWriteTimeoutMs = 3000;

// The meter's port: the first serial port, or the device KETRIN_METER_PORT names.
QString MeterPortName();

// The meter's serial line, opened and closed within one command.
class MeterPort {
public:
    // Exclusively, for reading and writing; false when the port is missing or busy.
    bool Open(const QString &device);
    // 115200 baud, 8 data bits, no parity, 1 stop bit.
    bool Configure();
    // Drops whatever waits in either direction.
    bool Purge();
    void ClearError();
    // One write, waited for at most timeoutMs in all; false when it failed or timed out.
    bool Write(const QByteArray &bytes, int timeoutMs = kMeterWriteTimeoutMs);
    void Close();
    bool IsOpen() const { return m_port.isOpen(); }

private:
    QSerialPort m_port;
};
